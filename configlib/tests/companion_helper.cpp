// Stands in for a companion program in the companion tests: records where it was started from
// (the last two components of its path, "Oskel/zepsupp.exe") in HKLM "Test" value "started",
// then sets the event "companion.started".
#include <filesystem>
#include <string>

#include "configlib/config_store.h"
#include "platform/kernel_objects.h"

int main(int, char** argv) {
  const std::filesystem::path self = argv[0];
  const std::string where = self.parent_path().filename().string() + "/" + self.filename().string();
  WriteRegString("Test", "started", where.c_str());
  HANDLE started = OpenEventW(EVENT_ALL_ACCESS, 0, u"companion.started");
  if (started) SetEvent(started);
  return 0;
}
