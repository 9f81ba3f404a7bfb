// Threads of the system's libraries: started through the platform, so a start can fail on purpose
// in tests (see fault_points.h).
#pragma once

#include <functional>

#include "platform/win_types.h"

namespace zep::platform {

// Runs `body` on a new detached thread. ERROR_SUCCESS when it was started; ERROR_NOT_ENOUGH_MEMORY
// (and `body` is not run) when the system cannot start a thread or the ThreadStart fault point
// fires; ERROR_INVALID_PARAMETER for an empty `body`.
LONG startThread(std::function<void()> body);

}  // namespace zep::platform
