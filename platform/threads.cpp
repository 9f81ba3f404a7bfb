/*
 * Starts detached threads, returning ERROR_NOT_ENOUGH_MEMORY when the ThreadStart fault point
 * fires or std::thread throws, so callers' start-failure paths can be tested.
 */
#include "platform/threads.h"

#include <system_error>
#include <thread>

#include "platform/fault_points.h"

namespace zep::platform {

LONG startThread(std::function<void()> body) {
  if (!body) return ERROR_INVALID_PARAMETER;
  if (faults::hit(FaultPoint::ThreadStart)) return ERROR_NOT_ENOUGH_MEMORY;
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  return ERROR_SUCCESS;
}

}  // namespace zep::platform
