// Stands in for a companion program in the companion tests: records where it was started from
// (its path below the device's fs/ folder, "Oskel/zepsupp.exe") in HKLM "Test" value "started",
// then sets the event "companion.started".
#include <filesystem>
#include <string>

#include "configlib/config_store.h"
#include "platform/kernel_objects.h"

int main(int, char** argv) {
  const std::string self = argv[0];
  const size_t fs = self.rfind("/fs/");
  const std::string where = fs == std::string::npos ? self : self.substr(fs + 4);
  WriteRegString("Test", "started", where.c_str());
  HANDLE started = OpenEventW(EVENT_ALL_ACCESS, 0, u"companion.started");
  if (started) SetEvent(started);
  return 0;
}
