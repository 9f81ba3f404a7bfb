// A test device in which the kernel-object helper can be started as \Windows\kobj_helper.exe;
// every process started from the test is ended when the fixture goes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/device.h"
#include "platform/kernel_objects.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace zep::platform::testing {

class KobjDevice : public ::testing::Test {
 protected:
  KobjDevice() {
    char pattern[] = "/tmp/zep-kobj-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    std::string error;
    makeDeviceLayout(dir_, error);
    setDeviceDir(dir_);
    const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::filesystem::create_symlink(bin / "kobj_helper",
                                    dir_ / "fs" / "Windows" / "kobj_helper.exe");
  }
  ~KobjDevice() override {
    terminateStartedProcesses();
    closeRegistry();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts the helper with `args`; the process handle (closed by the caller) or null.
  HANDLE start(const std::string& args) {
    std::u16string line = toUtf16(args);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(u"kobj_helper.exe", line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                        nullptr, &pi))
      return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
  }

  // Waits (real time, at most 20 s) for a process and returns its exit code; -1 when it did not
  // end in time.
  static int exitCodeOf(HANDLE process, DWORD timeoutMs = 20000) {
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
  }

  std::filesystem::path dir_;
};

}  // namespace zep::platform::testing
