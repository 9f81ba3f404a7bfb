// The registry within one process: names, sizes, enumeration, deletion, transactions, handles.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "platform/text.h"

#include "test_support/registry_test_support.h"

namespace zep::platform::testing {
namespace {

using Names = std::vector<std::u16string>;

// Runs one SQL query returning a single integer against the device's registry file directly.
int64_t sqlInt(const std::filesystem::path& dir, const char* sql) {
  // Opens `registry.db` with SQLite directly, bypassing the registry code, and returns column 0 of
  // the first row; -1 stands for an open failure, a bad statement or no row.
  sqlite3* db = nullptr;
  int64_t result = -1;
  if (sqlite3_open((dir / "registry.db").c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      result = sqlite3_column_int64(s, 0);
    }
    // `sqlite3_finalize` and `sqlite3_close` accept null, so these run on every path, including
    // when open or prepare failed.
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return result;
}

// Paths and value names match regardless of case, while enumeration returns the spelling used when
// the key or value was first created.
TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
  Key created, opened, again;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Software\\kavTray", created), ERROR_SUCCESS);
  ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KAVTRAY", opened), ERROR_SUCCESS);
  DWORD disposition = 0;
  // 0 is `ERROR_SUCCESS`; the disposition shows that a third spelling found the existing key
  // instead of creating one.
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"software\\KAVtray", again, &disposition), 0);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  Key software;
  ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"software", software), ERROR_SUCCESS);
  EXPECT_EQ(subkeyNames(software), Names{u"kavTray"});

  // A value written under one spelling is read and replaced under another; its name keeps the
  // first spelling.
  ASSERT_EQ(setDword(created, u"RoamPeriodms", 5), ERROR_SUCCESS);
  // Replaces the value found through another handle and another case rather than adding a second
  // value; the name keeps `RoamPeriodms`.
  ASSERT_EQ(setDword(opened, u"ROAMPERIODMS", 7), ERROR_SUCCESS);
  DWORD value = 0;
  ASSERT_EQ(queryDword(again, u"roamperiodMS", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(valueNames(created), Names{u"RoamPeriodms"});

  // Latin-1 letters fold too; other keys stay apart.
  Key latin, latinUpper;
  // Case folding covers Latin-1 letters such as ä and Ä; the same name under `HKEY_LOCAL_MACHINE`
  // is not found, since each root holds its own tree.
  ASSERT_EQ(createKey(HKEY_CURRENT_USER, u"\u00e4rger", latin), ERROR_SUCCESS);
  EXPECT_EQ(openKey(HKEY_CURRENT_USER, u"\u00c4RGER", latinUpper), ERROR_SUCCESS);
  Key other;
  EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"\u00e4rger", other), ERROR_FILE_NOT_FOUND);
}

// `REG_SZ` data reads back as (`text.size()`+1)*2 bytes, the UTF-16 units plus the NUL. Example:
// "Hello" is 5 units, so 12 bytes.
TEST_F(RegistryTest, StringValuesKeepTheirExactBytes) {
  Key key;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Strings", key), ERROR_SUCCESS);
  // The last string holds Ä, € and an emoji stored as a surrogate pair: 4 units, so 10 bytes with
  // the NUL. The trace narrows each unit to char, so it is readable only for ASCII.
  for (std::u16string text : {std::u16string(), std::u16string(u"a"), std::u16string(u"Hello"),
                              std::u16string(u"\u00c4\u20ac\U0001F600")}) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    ASSERT_EQ(setSz(key, u"Text", text), ERROR_SUCCESS);
    RawValue v = queryRaw(key, u"Text");
    ASSERT_EQ(v.error, ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_SZ);
    ASSERT_EQ(v.data.size(), (text.size() + 1) * 2);
    EXPECT_EQ(std::memcmp(v.data.data(), text.c_str(), v.data.size()), 0);
  }
  // The stored bytes are the caller's, even without a NUL or with an odd length.
  const BYTE odd[] = {'a', 0, 'b'};
  // Three bytes, odd in length and without NUL, must come back as exactly those three bytes;
  // nothing is appended.
  ASSERT_EQ(RegSetValueExW(key, u"Odd", 0, REG_SZ, odd, 3), ERROR_SUCCESS);
  EXPECT_EQ(queryRaw(key, u"Odd").data, std::vector<BYTE>(odd, odd + 3));
  // A null data pointer is accepted when the size is 0 and stores an empty value.
  ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  RawValue empty = queryRaw(key, u"Empty");
  EXPECT_EQ(empty.error, ERROR_SUCCESS);
  EXPECT_EQ(empty.type, REG_BINARY);
  EXPECT_TRUE(empty.data.empty());
}

TEST_F(RegistryTest, QueryHonoursTheSizeLimit) {
  Key key;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Sized", key), ERROR_SUCCESS);
  const BYTE data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, data, 10), ERROR_SUCCESS);

  struct Case {
    DWORD capacity;
    LONG error;
  };
  // Capacities 0 and 9 fail with `ERROR_MORE_DATA`, and 10 and 64 succeed; in every case `cb`
  // returns the needed 10 and the type is filled in.
  for (Case c : {Case{0, ERROR_MORE_DATA}, Case{9, ERROR_MORE_DATA}, Case{10, ERROR_SUCCESS},
                 Case{64, ERROR_SUCCESS}}) {
    SCOPED_TRACE(c.capacity);
    BYTE buf[64];
    // The 0xEE fill shows what was written: on success only the first 10 bytes change, on failure
    // none do.
    std::memset(buf, 0xEE, sizeof buf);
    DWORD cb = c.capacity, type = 0;
    // Queries as "BLOB" while the value was stored as "Blob", so lookups also fold case.
    EXPECT_EQ(RegQueryValueExW(key, u"BLOB", nullptr, &type, buf, &cb), c.error);
    EXPECT_EQ(cb, 10u);
    EXPECT_EQ(type, REG_BINARY);
    if (c.error == ERROR_SUCCESS) {
      EXPECT_EQ(std::memcmp(buf, data, 10), 0);
      EXPECT_EQ(buf[10], 0xEE);
    } else {
      EXPECT_EQ(buf[0], 0xEE);
    }
  }
  // No buffer: size and type only.
  DWORD cb = 0, type = 0;
  // With no data buffer the call succeeds whatever `cb` held, and reports only size and type.
  EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 10u);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &cb), ERROR_FILE_NOT_FOUND);

  // The default value answers to a null and an empty name alike.
  ASSERT_EQ(setDword(key, nullptr, 42), ERROR_SUCCESS);
  DWORD value = 0;
  ASSERT_EQ(queryDword(key, u"", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 42u);
}

// `REG_DWORD` data must be exactly 4 bytes; sizes 0, 3, 5 and 8 are refused and store nothing, as
// the following query shows.
TEST_F(RegistryTest, DwordNeedsExactlyFourBytes) {
  Key key;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Dw", key), ERROR_SUCCESS);
  const BYTE bytes[8] = {};
  for (DWORD size : {0u, 3u, 5u, 8u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, bytes, size), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(queryRaw(key, u"V").error, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, bytes, 4), ERROR_SUCCESS);
}

// Subkeys come back sorted by case-folded name as plain strings, so c10 sorts before C2; the
// grandchild is not listed.
TEST_F(RegistryTest, EnumeratesSubkeysInNameOrder) {
  Key parent;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Configs", parent), ERROR_SUCCESS);
  // `b\Grandchild` is created under b, so Configs keeps four direct children.
  for (const char16_t* name : {u"b", u"C2", u"A", u"c10", u"b\\Grandchild"}) {
    Key k;
    ASSERT_EQ(createKey(parent, name, k), ERROR_SUCCESS);
  }
  EXPECT_EQ(subkeyNames(parent), (Names{u"A", u"b", u"c10", u"C2"}));

  char16_t buf[8];
  std::memset(buf, 0xEE, sizeof buf);
  // `cch` counts characters and must include room for the NUL. With 3 the call fails and leaves
  // `buf` untouched (`buf[0]` stays 0xEEEE); with 4 it succeeds and sets `cch` to 3, without the
  // NUL.
  DWORD cch = 3;  // "c10" needs room for its NUL
  EXPECT_EQ(RegEnumKeyExW(parent, 2, buf, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  EXPECT_EQ(buf[0], 0xEEEE);
  cch = 4;
  ASSERT_EQ(RegEnumKeyExW(parent, 2, buf, &cch, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(cch, 3u);
  EXPECT_EQ(std::u16string(buf), u"c10");
  cch = 8;
  // Index 4 is one past the last of the four subkeys.
  EXPECT_EQ(RegEnumKeyExW(parent, 4, buf, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  // A key created meanwhile shows up in its place.
  Key late;
  // Every call enumerates the current set, so B1 sorts in between b and c10.
  ASSERT_EQ(createKey(parent, u"B1", late), ERROR_SUCCESS);
  EXPECT_EQ(subkeyNames(parent), (Names{u"A", u"b", u"B1", u"c10", u"C2"}));
}

// Values come back in case-folded name order, with the default value's empty name first.
TEST_F(RegistryTest, EnumeratesValuesWithTheirData) {
  Key key;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Vals", key), ERROR_SUCCESS);
  ASSERT_EQ(setSz(key, u"Zeta", u"last"), ERROR_SUCCESS);
  ASSERT_EQ(setDword(key, u"alpha", 1), ERROR_SUCCESS);
  ASSERT_EQ(setSz(key, nullptr, u"default"), ERROR_SUCCESS);
  ASSERT_EQ(setDword(key, u"Beta", 2), ERROR_SUCCESS);
  EXPECT_EQ(valueNames(key), (Names{u"", u"alpha", u"Beta", u"Zeta"}));

  char16_t name[8];
  BYTE data[16];
  // In the order "", alpha, Beta, Zeta, index 2 is Beta and index 3 is Zeta.
  DWORD cch = 4, cb = sizeof data, type = 0;
  // "Beta" does not fit in 4 characters with its NUL.
  EXPECT_EQ(RegEnumValueW(key, 2, name, &cch, nullptr, &type, data, &cb), ERROR_MORE_DATA);
  cch = 8;
  ASSERT_EQ(RegEnumValueW(key, 2, name, &cch, nullptr, &type, data, &cb), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Beta");
  EXPECT_EQ(cch, 4u);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(cb, 4u);
  DWORD dw;
  std::memcpy(&dw, data, 4);
  EXPECT_EQ(dw, 2u);

  // "last" with NUL is 10 bytes: too small a data buffer reports the size and copies nothing.
  cch = 8;
  cb = 9;
  std::memset(data, 0xEE, sizeof data);
  // Zeta holds "last": 5 units with the NUL, 10 bytes. With `cb` at 9 the call sets `cb` to 10 and
  // copies no data, though the name is still read.
  EXPECT_EQ(RegEnumValueW(key, 3, name, &cch, nullptr, &type, data, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 10u);
  EXPECT_EQ(data[0], 0xEE);
  cch = 8;
  cb = 0;
  // With no data buffer the call succeeds and reports only the size.
  EXPECT_EQ(RegEnumValueW(key, 3, name, &cch, nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 10u);
  cch = 8;
  EXPECT_EQ(RegEnumValueW(key, 4, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  // Deleting under another case removes the value; a second delete finds nothing.
  ASSERT_EQ(RegDeleteValueW(key, u"ALPHA"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"alpha"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(valueNames(key), (Names{u"", u"Beta", u"Zeta"}));
}

// The siblings share the prefix Config1 or sort right beside the separator (`!` before `\`, `]`
// after it), so the delete must take exactly the Config1 subtree and leave all of them.
TEST_F(RegistryTest, DeleteKeyTakesTheSubtreeAndSparesSiblings) {
  const char16_t* siblings[] = {u"Config10", u"Config1!", u"Config1]", u"Config"};
  {
    Key deep, parms;
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Parms\\Config1\\Sub\\Deep", deep), ERROR_SUCCESS);
    ASSERT_EQ(setDword(deep, u"x", 1), ERROR_SUCCESS);
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Parms", parms), ERROR_SUCCESS);
    Key config1;
    ASSERT_EQ(openKey(parms, u"Config1", config1), ERROR_SUCCESS);
    ASSERT_EQ(setDword(config1, u"y", 2), ERROR_SUCCESS);
    for (const char16_t* name : siblings) {
      Key k;
      ASSERT_EQ(createKey(parms, name, k), ERROR_SUCCESS);
      ASSERT_EQ(setDword(k, u"kept", 3), ERROR_SUCCESS);
    }
  }
  Key parms;
  ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Parms", parms), ERROR_SUCCESS);
  // Removes Config1 together with Sub and Deep under it; the name matches regardless of case.
  EXPECT_EQ(RegDeleteKeyW(parms, u"CONFIG1"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(parms, u"Config1"), ERROR_FILE_NOT_FOUND);

  Key gone;
  EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Parms\\Config1", gone), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Parms\\Config1\\Sub\\Deep", gone), ERROR_FILE_NOT_FOUND);
  // Sorted as strings: `Config`, then `Config1!`, then `Config10`, then `Config1]`.
  EXPECT_EQ(subkeyNames(parms), (Names{u"Config", u"Config1!", u"Config10", u"Config1]"}));
  for (const char16_t* name : siblings) {
    Key k;
    ASSERT_EQ(openKey(parms, name, k), ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_EQ(queryDword(k, u"kept", v), ERROR_SUCCESS);
  }
  // The deleted keys' values are gone from the file, not just out of reach.
  closeRegistry();
  // Four rows remain, one kept value per sibling; x under Deep and y under Config1 are among them
  // no more.
  EXPECT_EQ(sqlInt(device_.dir(), "SELECT count(*) FROM vals"), 4);

  // Recreating the key starts empty.
  Key fresh;
  // The registry was closed above and is opened again by this call.
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Parms\\Config1", fresh), ERROR_SUCCESS);
  EXPECT_TRUE(valueNames(fresh).empty());
  EXPECT_TRUE(subkeyNames(fresh).empty());
}

// `REG_CREATED_NEW_KEY` is reported only when the final component did not exist; creating `A\B\C`
// also makes A and B.
TEST_F(RegistryTest, CreateReportsWhetherTheKeyIsNew) {
  DWORD disposition = 0;
  {
    Key k;
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"A\\B\\C", k, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  }
  // Same path in another case, and its ancestors, all exist already.
  for (const char16_t* path : {u"a\\b\\c", u"A\\B", u"A"}) {
    Key k;
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, path, k, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  }
  {
    Key b, d;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"A\\B", b), ERROR_SUCCESS);
    ASSERT_EQ(createKey(b, u"D", d, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(subkeyNames(b), (Names{u"C", u"D"}));
  }
  // Null, empty, a doubled separator, a leading separator and a trailing separator each give
  // `ERROR_INVALID_PARAMETER`, return no handle and create nothing, as the final listing of A
  // shows.
  for (const char16_t* path :
       {static_cast<const char16_t*>(nullptr), u"", u"A\\\\B", u"\\A", u"A\\"}) {
    Key k;
    EXPECT_EQ(createKey(HKEY_LOCAL_MACHINE, path, k), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(k.get(), nullptr);
  }
  Key a;
  ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"A", a), ERROR_SUCCESS);
  EXPECT_EQ(subkeyNames(a), Names{u"B"});
}

// The handle caches v, then the key is deleted through the root under another case; every call
// through the handle must report `ERROR_KEY_DELETED`, for cached and uncached values and for its
// child path alike.
TEST_F(RegistryTest, HandleToDeletedKeyStaysDeleted) {
  Key handle;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Victim", handle), ERROR_SUCCESS);
  {
    Key sub;
    ASSERT_EQ(createKey(handle, u"Sub", sub), ERROR_SUCCESS);
  }
  ASSERT_EQ(setDword(handle, u"v", 1), ERROR_SUCCESS);
  DWORD value = 0;
  ASSERT_EQ(queryDword(handle, u"v", value), ERROR_SUCCESS);  // now cached
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"victim"), ERROR_SUCCESS);

  // Run a second time after a new Victim exists, to show the old handle is not rebound to the new
  // key.
  auto expectDeleted = [&] {
    EXPECT_EQ(queryDword(handle, u"v", value), ERROR_KEY_DELETED);
    EXPECT_EQ(queryDword(handle, u"other", value), ERROR_KEY_DELETED);
    EXPECT_EQ(setDword(handle, u"v", 2), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteValueW(handle, u"v"), ERROR_KEY_DELETED);
    char16_t name[16];
    DWORD cch = 16;
    EXPECT_EQ(RegEnumKeyExW(handle, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumValueW(handle, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    Key sub;
    EXPECT_EQ(openKey(handle, u"Sub", sub), ERROR_KEY_DELETED);
    // `createKey` under a deleted key must not bring it back.
    EXPECT_EQ(createKey(handle, u"Sub", sub), ERROR_KEY_DELETED);
  };
  expectDeleted();
  // A new key at the same path is another key.
  Key fresh;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Victim", fresh), ERROR_SUCCESS);
  expectDeleted();
  EXPECT_EQ(queryDword(fresh, u"v", value), ERROR_FILE_NOT_FOUND);
}

// The bad handles are null, a closed handle, a pointer to memory that is not a key, and a raw
// number; every call must return `ERROR_INVALID_HANDLE` and leave `out` null.
TEST_F(RegistryTest, RefusesBadHandlesAndParameters) {
  Key key;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"K", key), ERROR_SUCCESS);
  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"K", 0, KEY_READ, &closed), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  int notAKey = 0;
  const HKEY bad[] = {nullptr, closed, reinterpret_cast<HKEY>(&notAKey),
                      reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u))};
  for (HKEY h : bad) {
    HKEY out = nullptr;
    DWORD cb = 4, cch = 8, value = 1;
    char16_t name[8];
    EXPECT_EQ(RegOpenKeyExW(h, u"K", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyExW(h, u"K", 0, nullptr, 0, 0, nullptr, &out, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(h, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &cb),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(setDword(h, u"v", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValueW(h, u"v"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteKeyW(h, u"K"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyExW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumValueW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(h), ERROR_INVALID_HANDLE);
    // Closing an invalid or already closed handle fails too.
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(out, nullptr);
  }
  // Closing a predefined root is accepted, and the root stays usable, as the later `openKey`
  // through `HKEY_LOCAL_MACHINE` shows.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

  char16_t name[8];
  DWORD cch = 8;
  BYTE data[4];
  // A missing result pointer or size pointer, null data with a nonzero size, and a null or empty
  // subkey for delete each give `ERROR_INVALID_PARAMETER`.
  EXPECT_EQ(RegOpenKeyExW(key, u"x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyExW(key, u"x", 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(key, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(key, u""), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumKeyExW(key, 0, nullptr, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumValueW(key, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  // A data buffer passed without a size pointer is refused.
  EXPECT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, nullptr, data, nullptr),
            ERROR_INVALID_PARAMETER);
  // Empty components name no key.
  Key none;
  // On open, an empty path component yields not found, whereas `createKey` refuses it as a bad
  // parameter.
  EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"K\\\\x", none), ERROR_FILE_NOT_FOUND);
  // An empty sub key opens the key itself again.
  Key self;
  // A null subkey opens a second handle to `key` itself; a write through it is visible through
  // `key`.
  ASSERT_EQ(openKey(key, nullptr, self), ERROR_SUCCESS);
  ASSERT_EQ(setDword(self, u"v", 9), ERROR_SUCCESS);
  DWORD v = 0;
  EXPECT_EQ(queryDword(key, u"v", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 9u);
}

// Leaving the scope without a commit rolls back everything, including keys and values that were
// read, and so cached, inside.
TEST_F(RegistryTest, WriteTransactionKeepsNothingUnlessCommitted) {
  {
    RegistryTransaction txn(RegistryTransaction::Mode::Write);
    ASSERT_TRUE(txn.ok());
    Key k;
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Txn\\Inner", k), ERROR_SUCCESS);
    ASSERT_EQ(setDword(k, u"v", 1), ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_EQ(queryDword(k, u"v", v), ERROR_SUCCESS);  // seen inside, and cached
  }
  Key k;
  EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Txn", k), ERROR_FILE_NOT_FOUND);
  // The root has no subkeys at all, so not even an empty Txn parent remains.
  EXPECT_TRUE(subkeyNames(HKEY_LOCAL_MACHINE).empty());

  {
    RegistryTransaction txn(RegistryTransaction::Mode::Write);
    Key inner;
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Txn\\Inner", inner), ERROR_SUCCESS);
    ASSERT_EQ(setDword(inner, u"v", 2), ERROR_SUCCESS);
    {
      // A nested write transaction runs inside the outer one: its commit succeeds, but w becomes
      // durable only through the outer commit, as the check after `closeRegistry` shows.
      RegistryTransaction nested(RegistryTransaction::Mode::Write);
      ASSERT_EQ(setDword(inner, u"w", 3), ERROR_SUCCESS);
      EXPECT_EQ(nested.commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(txn.commit(), ERROR_SUCCESS);
  }
  closeRegistry();  // committed means on disk, not only in this process
  Key inner;
  ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"txn\\inner", inner), ERROR_SUCCESS);
  EXPECT_EQ(valueNames(inner), (Names{u"v", u"w"}));
}

// A nested writer that ends without a commit makes the outer commit fail with `ERROR_CANTWRITE`,
// and both outer and inner are discarded.
TEST_F(RegistryTest, NestedWriterThatGivesUpRollsBackTheWhole) {
  {
    RegistryTransaction txn(RegistryTransaction::Mode::Write);
    ASSERT_EQ(setDword(HKEY_LOCAL_MACHINE, u"outer", 1), ERROR_SUCCESS);
    {
      RegistryTransaction nested(RegistryTransaction::Mode::Write);
      ASSERT_EQ(setDword(HKEY_LOCAL_MACHINE, u"inner", 2), ERROR_SUCCESS);
    }
    EXPECT_EQ(txn.commit(), ERROR_CANTWRITE);
  }
  EXPECT_TRUE(valueNames(HKEY_LOCAL_MACHINE).empty());
}

// Inside a read transaction, even a nested write transaction gets `ERROR_ACCESS_DENIED` for every
// change, and both commits still succeed; once the block ends, writes work again.
TEST_F(RegistryTest, ReadTransactionRefusesWrites) {
  Key k;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"R", k), ERROR_SUCCESS);
  {
    RegistryTransaction txn(RegistryTransaction::Mode::Read);
    ASSERT_TRUE(txn.ok());
    RegistryTransaction nested(RegistryTransaction::Mode::Write);
    Key sub;
    EXPECT_EQ(setDword(k, u"v", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(createKey(k, u"Sub", sub), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(k, u"v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"R"), ERROR_ACCESS_DENIED);
    // R is still listed, so the refused delete removed nothing.
    EXPECT_TRUE(subkeyNames(HKEY_LOCAL_MACHINE) == Names{u"R"});
    EXPECT_EQ(nested.commit(), ERROR_SUCCESS);
    EXPECT_EQ(txn.commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(setDword(k, u"v", 1), ERROR_SUCCESS);
}

// Two threads each run 40 read-add-write rounds in write transactions; the total must be 80, which
// needs the transaction to hold other threads off from the read until the commit.
TEST_F(RegistryTest, TransactionsOfThreadsDoNotInterleave) {
  Key k;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Counter", k), ERROR_SUCCESS);
  ASSERT_EQ(setDword(k, u"n", 0), ERROR_SUCCESS);
  constexpr int kRounds = 40;
  auto bump = [&] {
    for (int i = 0; i < kRounds; ++i) {
      RegistryTransaction txn(RegistryTransaction::Mode::Write);
      DWORD n = 0;
      // On failure the lambda returns instead of asserting, and the missing increments show up in
      // the final count.
      if (queryDword(k, u"n", n) != ERROR_SUCCESS) return;
      std::this_thread::yield();  // invites the other thread in, if the lock let it
      if (setDword(k, u"n", n + 1) != ERROR_SUCCESS || txn.commit() != ERROR_SUCCESS) return;
    }
  };
  std::thread a(bump), b(bump);
  a.join();
  b.join();
  DWORD n = 0;
  ASSERT_EQ(queryDword(k, u"n", n), ERROR_SUCCESS);
  EXPECT_EQ(n, 2u * kRounds);
}

TEST_F(RegistryTest, LivesInAWalDatabaseOfTheDevice) {
  ASSERT_EQ(setDword(HKEY_CURRENT_USER, u"persist", 5), ERROR_SUCCESS);
  // The flush must succeed; after `closeRegistry` the value is read from the file, and it is
  // stored under `HKEY_CURRENT_USER` only.
  ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  closeRegistry();
  DWORD v = 0;
  EXPECT_EQ(queryDword(HKEY_CURRENT_USER, u"persist", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(queryDword(HKEY_LOCAL_MACHINE, u"persist", v), ERROR_FILE_NOT_FOUND);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((device_.dir() / "registry.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// Once another `TempDevice` exists, a handle from the first device gives `ERROR_INVALID_HANDLE`,
// and the first device's key is not found.
TEST_F(RegistryTest, HandlesDoNotFollowToAnotherDevice) {
  Key k;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Mine", k), ERROR_SUCCESS);
  ASSERT_EQ(setDword(k, u"v", 1), ERROR_SUCCESS);
  TempDevice other;
  DWORD v = 0;
  EXPECT_EQ(queryDword(k, u"v", v), ERROR_INVALID_HANDLE);
  Key mine;
  EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Mine", mine), ERROR_FILE_NOT_FOUND);
}

// One character over `kMaxValueNameChars` or `kMaxKeyNameChars` is refused; a refused path also
// leaves no "ok" parent behind.
TEST_F(RegistryTest, NamesBeyondTheLimitsAreRefusedAndNothingIsStored) {
  const std::u16string longValue(kMaxValueNameChars + 1, u'v');
  const std::u16string longKey(kMaxKeyNameChars + 1, u'k');
  Key k;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Limits", k), ERROR_SUCCESS);
  EXPECT_EQ(setDword(k, longValue.c_str(), 1), ERROR_INVALID_PARAMETER);
  Key sub;
  EXPECT_EQ(createKey(k, (u"ok\\" + longKey).c_str(), sub), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(valueNames(k), Names{});
  EXPECT_EQ(subkeyNames(k), Names{}) << "no parent is left behind either";

  // Names of exactly the limit are stored and read back whole into a buffer of that size.
  const std::u16string fullValue(kMaxValueNameChars, u'v');
  const std::u16string fullKey(kMaxKeyNameChars, u'k');
  ASSERT_EQ(setDword(k, fullValue.c_str(), 1), ERROR_SUCCESS);
  ASSERT_EQ(createKey(k, fullKey.c_str(), sub), ERROR_SUCCESS);
  // The buffer holds the limit plus one unit for the NUL; `cch` comes back without the NUL.
  std::vector<char16_t> name(kMaxValueNameChars + 1);
  DWORD cch = static_cast<DWORD>(name.size());
  ASSERT_EQ(RegEnumValueW(k, 0, name.data(), &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name.data(), cch), fullValue);
  cch = kMaxKeyNameChars + 1;
  ASSERT_EQ(RegEnumKeyExW(k, 0, name.data(), &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name.data(), cch), fullKey);
}

// The registry file of another kind of damage each: random bytes, a real registry cut short, an
// empty file, a database without the registry's tables, a folder; and random bytes beside the
// log of a registry that was never closed (the log alone must not pass for the registry).
TEST_F(RegistryTest, ADamagedRegistryIsReportedAndNeverWritten) {
  // The log is the registry file's path with "-wal" appended.
  const auto file = device_.dir() / "registry.db";
  const std::filesystem::path log = file.string() + "-wal";
  struct Damage {
    const char* what;
    void (*make)(const std::filesystem::path& file);
    // When set, the log from a committed registry is put back beside the damaged file.
    bool keepLog = false;
  };
  auto randomBytes = [](const std::filesystem::path& f) {
    std::string bytes(64 * 1024, '\0');
    uint32_t state = 12345;
    // A fixed seed makes every run write the same 64 KiB; each byte takes the high bits of the
    // next state.
    for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
  };
  const Damage cases[] = {
      {"random bytes", randomBytes},
      {"random bytes beside a log", randomBytes, true},
      {"cut short",
       [](const std::filesystem::path& f) {
         // Halves a real, checkpointed registry, so the file starts valid but its later pages are
         // gone.
         std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
       }},
      {"empty", [](const std::filesystem::path& f) { std::ofstream(f, std::ios::trunc); }},
      {"another database",
       [](const std::filesystem::path& f) {
         std::filesystem::remove(f);
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE other(x)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      {"a folder",
       [](const std::filesystem::path& f) {
         std::filesystem::remove(f);
         std::filesystem::create_directory(f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A registry with enough keys to span many pages, checkpointed into the file and closed.
    std::error_code ec;
    // `remove_all` also clears a folder left by the previous case; `ec` absorbs the error when
    // nothing is there.
    std::filesystem::remove_all(file, ec);
    {
      RegistryTransaction tx(RegistryTransaction::Mode::Write);
      // 400 keys with a 40-character string each fill many pages, so cutting the file in half cuts
      // into the data.
      for (int i = 0; i < 400; ++i) {
        Key k;
        ASSERT_EQ(
            createKey(HKEY_LOCAL_MACHINE, (u"Comm\\Key" + toUtf16(std::to_string(i))).c_str(), k),
            ERROR_SUCCESS);
        ASSERT_EQ(setSz(k, u"text", std::u16string(40, u'x')), ERROR_SUCCESS);
      }
      ASSERT_EQ(tx.commit(), ERROR_SUCCESS);
    }
    const std::filesystem::path savedLog = device_.dir() / "saved-log";
    if (c.keepLog) {
      // The log is copied while the registry is still open, because after `closeRegistry` it no
      // longer exists, as the later check on the log shows for the other cases.
      ASSERT_TRUE(std::filesystem::copy_file(log, savedLog));
    }
    closeRegistry();
    c.make(file);
    // The saved log returns beside the damaged file, as if the registry had never been closed.
    if (c.keepLog) std::filesystem::rename(savedLog, log);
    // Size before any registry call, used to show that the calls below write nothing; 0 stands for
    // no regular file.
    const auto before =
        std::filesystem::is_regular_file(file) ? std::filesystem::file_size(file) : 0;

    // The check and every call report `ERROR_BADDB` instead of building a new registry over the
    // damaged file.
    EXPECT_EQ(checkRegistry(), ERROR_BADDB);
    Key k;
    EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Comm\\Key7", k), ERROR_BADDB);
    EXPECT_EQ(setDword(HKEY_LOCAL_MACHINE, u"n", 1), ERROR_BADDB);
    EXPECT_EQ(createKey(HKEY_LOCAL_MACHINE, u"New", k), ERROR_BADDB);
    DWORD v = 0;
    EXPECT_EQ(queryDword(HKEY_LOCAL_MACHINE, u"n", v), ERROR_BADDB);
    if (std::filesystem::is_regular_file(file)) {
      EXPECT_EQ(std::filesystem::file_size(file), before);
    }
    // A restored log stays where it is, and no log is created in the other cases.
    EXPECT_EQ(std::filesystem::exists(log), c.keepLog);
    // Closing and removing the log lets the next case start from an empty device.
    closeRegistry();
    std::filesystem::remove(log, ec);
  }
}

}  // namespace
}  // namespace zep::platform::testing
