// Child program of the kernel-object and process tests, started in a test device.
//   kobj_helper wait-event NAME MS      exit 0 signalled, 1 timed out, 3 cannot open
//   kobj_helper create-event NAME       exit 0 new, 183 already there, 4 failed
//   kobj_helper open-event NAME         exit 0 opened, else the last error (low byte)
//   kobj_helper hold NAME READY         hold event NAME, set READY, wait for ever
//   kobj_helper own-mutex NAME READY    own mutex NAME, set READY, wait for ever
//   kobj_helper report FILE ARGS...     write ZEP_DEVICE and ARGS to FILE, exit 7
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/kernel_objects.h"
#include "platform/text.h"

namespace {

std::u16string wide(const char* s) { return zep::platform::toUtf16(s); }

void setReady(const char* name) {
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, 0, wide(name).c_str());
  if (ready) SetEvent(ready);
}

[[noreturn]] void waitForever() {
  HANDLE never = CreateEventW(nullptr, 1, 0, nullptr);
  WaitForSingleObject(never, INFINITE);
  std::exit(9);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  const std::string cmd = argv[1];
  if (cmd == "wait-event" && argc == 4) {
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, 0, wide(argv[2]).c_str());
    if (!h) return 3;
    const DWORD r = WaitForSingleObject(h, static_cast<DWORD>(std::atoll(argv[3])));
    return r == WAIT_OBJECT_0 ? 0 : r == WAIT_TIMEOUT ? 1 : 2;
  }
  if (cmd == "create-event") {
    HANDLE h = CreateEventW(nullptr, 0, 0, wide(argv[2]).c_str());
    if (!h) return 4;
    return GetLastError() == ERROR_ALREADY_EXISTS ? 183 : 0;
  }
  if (cmd == "open-event") {
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, 0, wide(argv[2]).c_str());
    return h ? 0 : static_cast<int>(GetLastError() & 0xFF);
  }
  if (cmd == "hold" && argc == 4) {
    if (!CreateEventW(nullptr, 1, 0, wide(argv[2]).c_str())) return 4;
    setReady(argv[3]);
    waitForever();
  }
  if (cmd == "own-mutex" && argc == 4) {
    if (!CreateMutexW(nullptr, 1, wide(argv[2]).c_str())) return 4;
    setReady(argv[3]);
    waitForever();
  }
  if (cmd == "report") {
    std::ofstream out(argv[2]);
    const char* device = std::getenv("ZEP_DEVICE");
    out << (device ? device : "") << '\n';
    for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
    return 7;
  }
  return 64;
}
