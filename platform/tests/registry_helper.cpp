// A second process on the device (ZEP_DEVICE) for the cross-process registry tests. Paths are
// below HKEY_LOCAL_MACHINE; exits 0 when the action worked.
//   registry_helper set KEY NAME DWORD      creates KEY and sets a DWORD value
//   registry_helper delete-key KEY
//   registry_helper recreate-key KEY        deletes KEY and creates it empty
//   registry_helper bump KEY NAME ROUNDS    adds 1 to a DWORD value ROUNDS times, each in a
//                                           write transaction
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry.h"
#include "platform/text.h"

namespace {

using zep::platform::RegistryTransaction;

int fail(const char* what, LONG e) {
  std::fprintf(stderr, "registry_helper: %s failed: %d\n", what, static_cast<int>(e));
  return 1;
}

int run(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string action = argv[1];
  std::u16string key = zep::platform::toUtf16(argv[2]);
  if (action == "delete-key" || action == "recreate-key") {
    if (LONG e = RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str())) return fail("delete", e);
    if (action == "delete-key") return 0;
  }
  HKEY h = nullptr;
  if (LONG e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                               nullptr, &h, nullptr)) {
    return fail("create", e);
  }
  int rc = 0;
  if (action == "set" && argc == 5) {
    std::u16string name = zep::platform::toUtf16(argv[3]);
    DWORD value = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0));
    LONG e = RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
    if (e) rc = fail("set", e);
  } else if (action == "bump" && argc == 5) {
    std::u16string name = zep::platform::toUtf16(argv[3]);
    for (int i = std::atoi(argv[4]); i > 0 && rc == 0; --i) {
      RegistryTransaction txn(RegistryTransaction::Mode::Write);
      DWORD n = 0, cb = 4;
      auto* bytes = reinterpret_cast<BYTE*>(&n);
      LONG e = RegQueryValueExW(h, name.c_str(), nullptr, nullptr, bytes, &cb);
      if (e && e != ERROR_FILE_NOT_FOUND) rc = fail("query", e);
      ++n;
      if (!rc && (e = RegSetValueExW(h, name.c_str(), 0, REG_DWORD, bytes, 4))) rc = fail("set", e);
      if (!rc && (e = txn.commit())) rc = fail("commit", e);
    }
  } else if (action != "recreate-key") {
    rc = 2;
  }
  RegCloseKey(h);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  int rc = run(argc, argv);
  zep::platform::closeRegistry();
  return rc;
}
