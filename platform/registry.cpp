// The device registry over SQLite. One connection per process, guarded by one recursive mutex.
//
// Keys live in `keys` with their folded full path (`lpath`, e.g. "hklm\comm\zepmx20r1"), so opening
// a deep key is one indexed lookup and deleting a key with its subkeys is one range on lpath.
// Values live in `vals`, keyed by (key id, folded name).
//
// Reads go through an in-process cache that holds answers (including "not found") for one state
// of the database. PRAGMA data_version tells when another connection has committed since; our own
// writes update or drop the entries they touch. Handles carry the key id; ids are never reused
// (AUTOINCREMENT), so a handle to a deleted key stays deleted even if the path is created again.
//
// Durability: synchronous=FULL, so each commit is on storage when the call returns (a handheld
// loses power without warning); RegFlushKey then only moves the log into the main file.
#include "platform/registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/device.h"
#include "platform/fault_points.h"
#include "platform/text.h"

struct RegKeyHandle {
  uint64_t epoch;     // connection epoch it was opened in; closeRegistry() starts a new one
  int64_t id;         // row id in `keys`
  std::string lpath;  // folded full path in UTF-8
};

namespace zep::platform {
namespace {

constexpr int64_t kLocalMachineId = 1;
constexpr int64_t kCurrentUserId = 2;
constexpr size_t kMaxCacheEntries = 50000;
constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER,
  name TEXT NOT NULL,
  lname TEXT NOT NULL,
  lpath TEXT NOT NULL UNIQUE);
CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, lname);
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL,
  lname TEXT NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, lname)) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, name, lname, lpath) VALUES
  (1, NULL, 'HKEY_LOCAL_MACHINE', 'hklm', 'hklm'),
  (2, NULL, 'HKEY_CURRENT_USER', 'hkcu', 'hkcu');
)sql";

enum Stmt {
  kDataVersion,
  kKeyByPath,
  kKeyAlive,
  kValue,
  kChildren,
  kValueList,
  kInsertKey,
  kUpsertValue,
  kDeleteValue,
  kDeleteTreeValues,
  kDeleteTreeKeys,
  kBeginDeferred,
  kBeginImmediate,
  kCommit,
  kRollback,
  kSavepoint,
  kRelease,
  kRollbackTo,
  kCheckpoint,
  kStmtCount
};

constexpr const char* kSql[kStmtCount] = {
    "PRAGMA data_version",
    "SELECT id FROM keys WHERE lpath = ?1",
    "SELECT 1 FROM keys WHERE id = ?1",
    "SELECT type, data FROM vals WHERE key = ?1 AND lname = ?2",
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY lname",
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY lname",
    "INSERT INTO keys(parent, name, lname, lpath) VALUES(?1, ?2, ?3, ?4)",
    "INSERT INTO vals(key, lname, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, lname) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM vals WHERE key = ?1 AND lname = ?2",
    "DELETE FROM vals WHERE key IN "
    "(SELECT id FROM keys WHERE lpath = ?1 OR (lpath >= ?2 AND lpath < ?3))",
    "DELETE FROM keys WHERE lpath = ?1 OR (lpath >= ?2 AND lpath < ?3)",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT regcall",
    "RELEASE regcall",
    "ROLLBACK TO regcall",
    "PRAGMA wal_checkpoint(PASSIVE)",
};

struct CachedValue {
  bool present = false;
  DWORD type = 0;
  std::string data;
};

struct ValueEntry {
  std::u16string name;
  DWORD type = 0;
  std::string data;
};

// Answers read from one state of the database (the one data_version names).
struct Cache {
  int64_t dataVersion = -1;
  std::unordered_map<std::string, int64_t> keyByPath;  // 0: no such key
  std::unordered_map<int64_t, bool> keyAlive;
  std::unordered_map<std::string, CachedValue> values;  // valueKey(id, lname)
  std::unordered_map<int64_t, std::vector<std::u16string>> children;
  std::unordered_map<int64_t, std::vector<ValueEntry>> valueLists;

  size_t size() const {
    return keyByPath.size() + keyAlive.size() + values.size() + children.size() + valueLists.size();
  }
  void clearKeys() {
    keyByPath.clear();
    children.clear();
  }
  void clear() {
    clearKeys();
    keyAlive.clear();
    values.clear();
    valueLists.clear();
  }
  void trim() {
    if (size() > kMaxCacheEntries) clear();
  }
};

struct Registry {
  std::recursive_mutex mutex;
  sqlite3* db = nullptr;
  unsigned forks = 0;  // gForks when the connection was opened
  uint64_t epoch = 1;
  sqlite3_stmt* stmts[kStmtCount] = {};
  Cache cache;
  std::unordered_set<RegKeyHandle*> handles;

  // The transaction of the thread that holds `mutex` (see RegistryTransaction).
  int txnDepth = 0;
  bool txnActive = false;
  bool txnWrite = false;
  bool txnRollbackOnly = false;
};

// Never destroyed, so handles and transactions in static destructors stay safe.
Registry& reg() {
  static Registry* r = new Registry;
  return *r;
}

std::string valueKey(int64_t id, const std::string& lname) {
  std::string k(reinterpret_cast<const char*>(&id), sizeof id);
  k += lname;
  return k;
}

// The lookup form of a name: folded, in UTF-8. Names are nearly always ASCII, which needs no
// conversion.
std::string fold8(std::u16string_view name) {
  std::string out(name.size(), '\0');
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c >= 0x80) return toUtf8(foldCase(name));
    out[i] = static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
  }
  return out;
}

std::u16string_view nameView(LPCWSTR name) {
  return name ? std::u16string_view(name, wideLength(name)) : std::u16string_view();
}

// Resets a statement when the call is done with it, so no read snapshot stays open.
class Use {
 public:
  explicit Use(sqlite3_stmt* s) : s_(s) {}
  ~Use() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* get() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  sqlite3_stmt* s_;
};

void dropConnection(Registry& r, bool close) {
  if (!r.db) return;
  if (close) {
    for (auto*& s : r.stmts) {
      sqlite3_finalize(s);
      s = nullptr;
    }
    sqlite3_close_v2(r.db);
  } else {
    // After fork the parent still uses these files: leave them alone (closing here could
    // checkpoint or remove the log behind the parent's back).
    for (auto*& s : r.stmts) s = nullptr;
  }
  r.db = nullptr;
  r.cache = Cache();
  r.txnActive = false;
  r.txnRollbackOnly = false;
}

bool execScript(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Counts forks into a child: a connection opened before the fork belongs to the parent. Asking
// the kernel for the pid on every call would cost a system call each time.
std::atomic<unsigned> gForks{0};
std::once_flag gForkHandlerOnce;

bool ownConnection(const Registry& r) { return r.forks == gForks.load(std::memory_order_relaxed); }

// Sets a fresh connection to the WAL journal, retrying briefly: the switch needs the file to
// itself for a moment and does not wait on the busy handler.
bool useWal(sqlite3* db) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (execScript(db, "PRAGMA journal_mode=WAL")) return true;
    if (sqlite3_errcode(db) != SQLITE_BUSY) return false;
    usleep(10000);
  }
  return false;
}

// Makes an empty registry at `file` for a device that has none: built under a private name and
// linked into place, so no process ever sees a registry without its tables, and a registry that
// is already there is never replaced. Owner-only, as everything in the device folder.
LONG createRegistryFile(const std::string& file) {
  std::string temp = file + ".new-" + std::to_string(::getpid()) + "-" +
                     std::to_string(reinterpret_cast<uintptr_t>(&temp));
  const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_CANTOPEN;
  ::close(fd);
  sqlite3* db = nullptr;
  bool good = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                              nullptr) == SQLITE_OK;
  good = good && useWal(db) && execScript(db, "BEGIN IMMEDIATE") && execScript(db, kSchema) &&
         execScript(db, "COMMIT");
  good = sqlite3_close(db) == SQLITE_OK && good;
  good = good && (::link(temp.c_str(), file.c_str()) == 0 || errno == EEXIST);
  ::unlink(temp.c_str());
  return good ? ERROR_SUCCESS : ERROR_CANTOPEN;
}

// True when `file` begins as every SQLite database does. The registry file always does: it is
// made whole before it takes its name.
bool hasDatabaseHeader(const std::string& file) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
  char head[sizeof kMagic] = {};
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // cannot tell here; opening it will say
  const bool read = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
  ::close(fd);
  return read && std::memcmp(head, kMagic, sizeof head) == 0;
}

// Checks an open registry file: ERROR_SUCCESS when it has this registry's tables and SQLite finds
// its pages sound, ERROR_BADDB when it is damaged, ERROR_CANTOPEN when it cannot be read now. A
// file that is empty, of another schema, cut short or overwritten is damaged: it must never pass
// for an empty registry, or the first write would bury what it held.
LONG checkRegistryFile(sqlite3* db) {
  auto answer = [db](const char* sql, auto&& accept) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    const bool accepted = rc == SQLITE_ROW && accept(s);
    sqlite3_finalize(s);
    if (accepted) return ERROR_SUCCESS;
    const bool unreadable = rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_NOMEM ||
                            (rc & 0xFF) == SQLITE_IOERR || rc == SQLITE_CANTOPEN;
    return unreadable ? ERROR_CANTOPEN : ERROR_BADDB;
  };
  const LONG pages = answer("PRAGMA quick_check(1)", [](sqlite3_stmt* s) {
    const unsigned char* text = sqlite3_column_text(s, 0);
    return text && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0;
  });
  if (pages) return pages;
  return answer(
      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')",
      [](sqlite3_stmt* s) { return sqlite3_column_int(s, 0) == 2; });
}

LONG openConnection(Registry& r) {
  if (r.db && ownConnection(r)) return ERROR_SUCCESS;
  if (r.db) dropConnection(r, false);

  const std::string file = (deviceDir() / "registry.db").string();
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) return ERROR_CANTOPEN;
    if (LONG e = createRegistryFile(file)) return e;
  } else if (!S_ISREG(st.st_mode)) {
    return ERROR_BADDB;  // a folder or a link where the registry belongs
  } else if (!hasDatabaseHeader(file)) {
    return ERROR_BADDB;  // not even a database file, whatever a leftover log may still hold
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return ERROR_CANTOPEN;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Checked before anything is written: the journal switch would already touch the file.
  LONG status = checkRegistryFile(db);
  if (!status && !(useWal(db) && execScript(db, "PRAGMA synchronous=FULL")))
    status = ERROR_CANTOPEN;
  if (status) {
    sqlite3_close_v2(db);
    return status;
  }
  r.db = db;
  std::call_once(gForkHandlerOnce, [] {
    pthread_atfork(nullptr, nullptr, [] { gForks.fetch_add(1, std::memory_order_relaxed); });
  });
  r.forks = gForks.load(std::memory_order_relaxed);
  r.cache = Cache();
  return ERROR_SUCCESS;
}

sqlite3_stmt* stmt(Registry& r, Stmt which) {
  if (!r.stmts[which]) {
    sqlite3_prepare_v3(r.db, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &r.stmts[which], nullptr);
  }
  return r.stmts[which];
}

bool run(Registry& r, Stmt which) {
  Use s(stmt(r, which));
  if (!s) return false;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

void bindText(sqlite3_stmt* s, int i, const std::string& text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string columnBlob(sqlite3_stmt* s, int i) {
  const void* p = sqlite3_column_blob(s, i);
  int n = sqlite3_column_bytes(s, i);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

std::string columnText(sqlite3_stmt* s, int i) {
  const unsigned char* p = sqlite3_column_text(s, i);
  int n = sqlite3_column_bytes(s, i);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// Drops the cache when another connection has committed since it was filled.
bool validateCache(Registry& r) {
  Use s(stmt(r, kDataVersion));
  if (!s || sqlite3_step(s.get()) != SQLITE_ROW) return false;
  int64_t version = sqlite3_column_int64(s.get(), 0);
  if (version != r.cache.dataVersion) {
    r.cache.clear();
    r.cache.dataVersion = version;
  }
  r.cache.trim();
  return true;
}

// Starts a read call: inside a transaction the cache was validated when it began.
LONG beginRead(Registry& r) {
  if (LONG e = openConnection(r)) return e;
  if (r.txnActive) return ERROR_SUCCESS;
  return validateCache(r) ? ERROR_SUCCESS : ERROR_CANTREAD;
}

// A write call is atomic: its own transaction, or a savepoint inside the caller's.
class WriteCall {
 public:
  explicit WriteCall(Registry& r) : r_(r) {
    if (faults::hit(FaultPoint::RegistryWrite)) {
      status_ = ERROR_CANTWRITE;
      return;
    }
    if ((status_ = openConnection(r))) return;
    if (r.txnActive) {
      if (!r.txnWrite) {
        status_ = ERROR_ACCESS_DENIED;
        return;
      }
      nested_ = true;
      if (!run(r, kSavepoint)) status_ = ERROR_CANTWRITE;
    } else {
      if (!run(r, kBeginImmediate)) {
        status_ = ERROR_CANTWRITE;
        return;
      }
      if (!validateCache(r)) {
        run(r, kRollback);
        status_ = ERROR_CANTWRITE;
      }
    }
    started_ = status_ == ERROR_SUCCESS;
  }
  ~WriteCall() {
    if (started_) finish(false);
  }
  WriteCall(const WriteCall&) = delete;
  WriteCall& operator=(const WriteCall&) = delete;

  LONG status() const { return status_; }

  // Ends the call: keeps its changes when `keep`, else undoes them. Returns `result`, or
  // ERROR_CANTWRITE when the changes could not be kept.
  LONG finish(bool keep, LONG result = ERROR_SUCCESS) {
    started_ = false;
    if (nested_) {
      if (keep && run(r_, kRelease)) return result;
      run(r_, kRollbackTo);
      run(r_, kRelease);
    } else {
      if (keep && run(r_, kCommit)) return result;
      run(r_, kRollback);
    }
    r_.cache.clear();
    return keep ? ERROR_CANTWRITE : result;
  }

 private:
  Registry& r_;
  LONG status_ = ERROR_SUCCESS;
  bool nested_ = false;
  bool started_ = false;
};

const std::string kRootLocal = "hklm";
const std::string kRootUser = "hkcu";

// Checks a handle and gives its key id and folded path.
LONG resolve(Registry& r, HKEY key, int64_t& id, const std::string*& lpath) {
  if (key == HKEY_LOCAL_MACHINE) {
    id = kLocalMachineId;
    lpath = &kRootLocal;
    return ERROR_SUCCESS;
  }
  if (key == HKEY_CURRENT_USER) {
    id = kCurrentUserId;
    lpath = &kRootUser;
    return ERROR_SUCCESS;
  }
  if (!key || !r.handles.count(key) || key->epoch != r.epoch) return ERROR_INVALID_HANDLE;
  id = key->id;
  lpath = &key->lpath;
  return ERROR_SUCCESS;
}

// Whether key `id` still exists (false on read errors too; `ok` tells them apart).
bool keyAlive(Registry& r, int64_t id, bool& ok) {
  ok = true;
  if (id == kLocalMachineId || id == kCurrentUserId) return true;
  auto it = r.cache.keyAlive.find(id);
  if (it != r.cache.keyAlive.end()) return it->second;
  Use s(stmt(r, kKeyAlive));
  if (!s) return ok = false;
  sqlite3_bind_int64(s.get(), 1, id);
  int rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return ok = false;
  r.cache.keyAlive[id] = rc == SQLITE_ROW;
  return rc == SQLITE_ROW;
}

LONG checkAlive(Registry& r, int64_t id, LONG readError) {
  bool ok;
  bool alive = keyAlive(r, id, ok);
  if (!ok) return readError;
  return alive ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The id of the key at `lpath`, 0 when there is none, -1 on a read error.
int64_t lookupKey(Registry& r, const std::string& lpath) {
  auto it = r.cache.keyByPath.find(lpath);
  if (it != r.cache.keyByPath.end()) return it->second;
  Use s(stmt(r, kKeyByPath));
  if (!s) return -1;
  bindText(s.get(), 1, lpath);
  int rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return -1;
  int64_t id = rc == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0;
  r.cache.keyByPath.emplace(lpath, id);
  if (id) r.cache.keyAlive[id] = true;
  return id;
}

// Splits a relative key path at "\"; false when a component is empty.
bool splitPath(std::u16string_view path, std::vector<std::u16string_view>& parts) {
  size_t start = 0;
  while (true) {
    size_t end = path.find(u'\\', start);
    std::u16string_view part = path.substr(start, end == path.npos ? path.npos : end - start);
    if (part.empty()) return false;
    parts.push_back(part);
    if (end == path.npos) return true;
    start = end + 1;
  }
}

HKEY newHandle(Registry& r, int64_t id, std::string lpath) {
  auto* h = new RegKeyHandle{r.epoch, id, std::move(lpath)};
  r.handles.insert(h);
  return h;
}

const CachedValue* lookupValue(Registry& r, int64_t id, const std::string& lname, LONG& error) {
  error = ERROR_SUCCESS;
  std::string ck = valueKey(id, lname);
  auto it = r.cache.values.find(ck);
  if (it != r.cache.values.end()) return &it->second;
  Use s(stmt(r, kValue));
  if (!s) {
    error = ERROR_CANTREAD;
    return nullptr;
  }
  sqlite3_bind_int64(s.get(), 1, id);
  bindText(s.get(), 2, lname);
  int rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    error = ERROR_CANTREAD;
    return nullptr;
  }
  CachedValue v;
  if (rc == SQLITE_ROW) {
    v.present = true;
    v.type = static_cast<DWORD>(sqlite3_column_int64(s.get(), 0));
    v.data = columnBlob(s.get(), 1);
  }
  return &r.cache.values.emplace(std::move(ck), std::move(v)).first->second;
}

const std::vector<std::u16string>* childList(Registry& r, int64_t id) {
  auto it = r.cache.children.find(id);
  if (it != r.cache.children.end()) return &it->second;
  Use s(stmt(r, kChildren));
  if (!s) return nullptr;
  sqlite3_bind_int64(s.get(), 1, id);
  std::vector<std::u16string> names;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    names.push_back(toUtf16(columnText(s.get(), 0)));
  }
  if (rc != SQLITE_DONE) return nullptr;
  return &r.cache.children.emplace(id, std::move(names)).first->second;
}

const std::vector<ValueEntry>* valueList(Registry& r, int64_t id) {
  auto it = r.cache.valueLists.find(id);
  if (it != r.cache.valueLists.end()) return &it->second;
  Use s(stmt(r, kValueList));
  if (!s) return nullptr;
  sqlite3_bind_int64(s.get(), 1, id);
  std::vector<ValueEntry> list;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    list.push_back({toUtf16(columnText(s.get(), 0)),
                    static_cast<DWORD>(sqlite3_column_int64(s.get(), 1)), columnBlob(s.get(), 2)});
  }
  if (rc != SQLITE_DONE) return nullptr;
  return &r.cache.valueLists.emplace(id, std::move(list)).first->second;
}

// Copies a name into a caller's buffer of `*cch` characters (room for the NUL needed).
LONG copyName(const std::u16string& name, LPWSTR out, DWORD* cch) {
  if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
  out[name.size()] = u'\0';
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Reports a value's type and bytes with the size rules of RegQueryValueExW.
LONG copyData(DWORD type, const std::string& data, DWORD* outType, BYTE* out, DWORD* cb) {
  if (outType) *outType = type;
  if (!cb) return ERROR_SUCCESS;
  DWORD size = static_cast<DWORD>(data.size());
  if (out && *cb < size) {
    *cb = size;
    return ERROR_MORE_DATA;
  }
  if (out && size) std::memcpy(out, data.data(), size);
  *cb = size;
  return ERROR_SUCCESS;
}

}  // namespace

RegistryTransaction::RegistryTransaction(Mode mode) : mode_(mode) {
  Registry& r = reg();
  r.mutex.lock();
  if (r.txnDepth > 0) {
    // Joins the outermost transaction of this thread (the mutex keeps other threads out).
    ++r.txnDepth;
    ok_ = true;
    return;
  }
  if (openConnection(r) != ERROR_SUCCESS ||
      !run(r, mode == Mode::Read ? kBeginDeferred : kBeginImmediate)) {
    r.mutex.unlock();
    return;
  }
  // The first read starts the snapshot; data_version of that snapshot validates the cache.
  if (!validateCache(r)) {
    run(r, kRollback);
    r.mutex.unlock();
    return;
  }
  r.txnDepth = 1;
  r.txnActive = true;
  r.txnWrite = mode == Mode::Write;
  r.txnRollbackOnly = false;
  ok_ = true;
  outer_ = true;
}

RegistryTransaction::~RegistryTransaction() {
  if (!ok_) return;
  Registry& r = reg();
  if (outer_) {
    if (!done_ && r.txnActive) {
      run(r, kRollback);
      if (r.txnWrite) r.cache.clear();
    }
    r.txnActive = false;
    r.txnDepth = 0;
  } else {
    // A nested writer that gives up spoils the whole transaction.
    if (!done_ && mode_ == Mode::Write && r.txnActive && r.txnWrite) r.txnRollbackOnly = true;
    --r.txnDepth;
  }
  r.mutex.unlock();
}

LONG RegistryTransaction::commit() {
  if (!ok_) return ERROR_CANTWRITE;
  if (done_) return ERROR_SUCCESS;
  done_ = true;
  if (!outer_) return ERROR_SUCCESS;
  Registry& r = reg();
  if (!r.txnActive) return r.txnWrite ? ERROR_CANTWRITE : ERROR_SUCCESS;  // connection closed
  r.txnActive = false;
  if (!r.txnWrite) {
    run(r, kCommit);
    return ERROR_SUCCESS;
  }
  if (!r.txnRollbackOnly && !faults::hit(FaultPoint::RegistryWrite) && run(r, kCommit))
    return ERROR_SUCCESS;
  run(r, kRollback);
  r.cache.clear();
  return ERROR_CANTWRITE;
}

LONG makeRegistry(const std::string& dir) {
  const std::string file = dir + "/registry.db";
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) return ERROR_SUCCESS;
  return errno == ENOENT ? createRegistryFile(file) : ERROR_CANTOPEN;
}

LONG checkRegistry() {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  return openConnection(r);
}

void closeRegistry() {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  dropConnection(r, ownConnection(r));
  ++r.epoch;
}

}  // namespace zep::platform

using namespace zep::platform;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, DWORD, HKEY* result) {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  int64_t id;
  const std::string* base;
  if (LONG e = resolve(r, key, id, base)) return e;
  if (!result) return ERROR_INVALID_PARAMETER;
  if (LONG e = beginRead(r)) return e;
  if (LONG e = checkAlive(r, id, ERROR_CANTREAD)) return e;

  std::u16string_view sub = nameView(subKey);
  if (sub.empty()) {
    *result = newHandle(r, id, *base);
    return ERROR_SUCCESS;
  }
  std::vector<std::u16string_view> parts;
  if (!splitPath(sub, parts)) return ERROR_FILE_NOT_FOUND;  // no key has an empty name
  std::string lpath = *base;
  for (auto part : parts) {
    lpath += '\\';
    lpath += fold8(part);
  }
  int64_t found = lookupKey(r, lpath);
  if (found < 0) return ERROR_CANTREAD;
  if (found == 0) return ERROR_FILE_NOT_FOUND;
  *result = newHandle(r, found, std::move(lpath));
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, DWORD, void*, HKEY* result,
                     DWORD* disposition) {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  int64_t id;
  const std::string* base;
  if (LONG e = resolve(r, key, id, base)) return e;
  std::vector<std::u16string_view> parts;
  if (!result || !subKey || !*subKey || !splitPath(nameView(subKey), parts)) {
    return ERROR_INVALID_PARAMETER;
  }
  // A longer name would be stored but could never be enumerated into a documented buffer.
  for (auto part : parts)
    if (part.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
  WriteCall call(r);
  if (LONG e = call.status()) return e;
  if (LONG e = checkAlive(r, id, ERROR_CANTWRITE)) return call.finish(false, e);

  std::string lpath = *base;
  int64_t parent = id;
  bool created = false;
  for (auto part : parts) {
    std::string lname = fold8(part);
    lpath += '\\';
    lpath += lname;
    int64_t child = lookupKey(r, lpath);
    if (child < 0) return call.finish(false, ERROR_CANTWRITE);
    created = child == 0;
    if (created) {
      Use s(stmt(r, kInsertKey));
      if (!s) return call.finish(false, ERROR_CANTWRITE);
      std::string name = toUtf8(part);
      sqlite3_bind_int64(s.get(), 1, parent);
      bindText(s.get(), 2, name);
      bindText(s.get(), 3, lname);
      bindText(s.get(), 4, lpath);
      if (sqlite3_step(s.get()) != SQLITE_DONE) return call.finish(false, ERROR_CANTWRITE);
      child = sqlite3_last_insert_rowid(r.db);
      // The new key changes what paths and child lists say.
      r.cache.clearKeys();
      r.cache.keyAlive[child] = true;
    }
    parent = child;
  }
  if (LONG e = call.finish(true)) return e;
  *result = newHandle(r, parent, std::move(lpath));
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  if (!key || !r.handles.erase(key)) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* cbData) {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  int64_t id;
  const std::string* base;
  if (LONG e = resolve(r, key, id, base)) return e;
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  if (LONG e = beginRead(r)) return e;
  LONG error;
  const CachedValue* v = lookupValue(r, id, fold8(nameView(valueName)), error);
  if (!v) return error;
  if (!v->present) {
    if (LONG e = checkAlive(r, id, ERROR_CANTREAD)) return e;
    return ERROR_FILE_NOT_FOUND;
  }
  return copyData(v->type, v->data, type, data, cbData);
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD cbData) {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  int64_t id;
  const std::string* base;
  if (LONG e = resolve(r, key, id, base)) return e;
  if ((!data && cbData) || (type == REG_DWORD && cbData != 4)) return ERROR_INVALID_PARAMETER;
  if (nameView(valueName).size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  WriteCall call(r);
  if (LONG e = call.status()) return e;
  if (LONG e = checkAlive(r, id, ERROR_CANTWRITE)) return call.finish(false, e);

  std::u16string_view name = nameView(valueName);
  std::string lname = fold8(name);
  {
    Use s(stmt(r, kUpsertValue));
    if (!s) return call.finish(false, ERROR_CANTWRITE);
    std::string display = toUtf8(name);
    sqlite3_bind_int64(s.get(), 1, id);
    bindText(s.get(), 2, lname);
    bindText(s.get(), 3, display);
    sqlite3_bind_int64(s.get(), 4, type);
    if (cbData) {
      sqlite3_bind_blob(s.get(), 5, data, static_cast<int>(cbData), SQLITE_STATIC);
    } else {
      sqlite3_bind_zeroblob(s.get(), 5, 0);
    }
    if (sqlite3_step(s.get()) != SQLITE_DONE) return call.finish(false, ERROR_CANTWRITE);
  }
  if (LONG e = call.finish(true)) return e;
  CachedValue& v = r.cache.values[valueKey(id, lname)];
  v.present = true;
  v.type = type;
  if (cbData) {
    v.data.assign(reinterpret_cast<const char*>(data), cbData);
  } else {
    v.data.clear();
  }
  r.cache.valueLists.erase(id);
  return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  int64_t id;
  const std::string* base;
  if (LONG e = resolve(r, key, id, base)) return e;
  WriteCall call(r);
  if (LONG e = call.status()) return e;
  if (LONG e = checkAlive(r, id, ERROR_CANTWRITE)) return call.finish(false, e);
  std::string lname = fold8(nameView(valueName));
  {
    Use s(stmt(r, kDeleteValue));
    if (!s) return call.finish(false, ERROR_CANTWRITE);
    sqlite3_bind_int64(s.get(), 1, id);
    bindText(s.get(), 2, lname);
    if (sqlite3_step(s.get()) != SQLITE_DONE) return call.finish(false, ERROR_CANTWRITE);
  }
  bool deleted = sqlite3_changes(r.db) > 0;
  if (LONG e = call.finish(true)) return e;
  r.cache.values[valueKey(id, lname)] = CachedValue();
  r.cache.valueLists.erase(id);
  return deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  int64_t id;
  const std::string* base;
  if (LONG e = resolve(r, key, id, base)) return e;
  std::vector<std::u16string_view> parts;
  if (!subKey || !*subKey || !splitPath(nameView(subKey), parts)) return ERROR_INVALID_PARAMETER;
  WriteCall call(r);
  if (LONG e = call.status()) return e;
  if (LONG e = checkAlive(r, id, ERROR_CANTWRITE)) return call.finish(false, e);

  std::string lpath = *base;
  for (auto part : parts) {
    lpath += '\\';
    lpath += fold8(part);
  }
  int64_t found = lookupKey(r, lpath);
  if (found < 0) return call.finish(false, ERROR_CANTWRITE);
  if (found == 0) return call.finish(false, ERROR_FILE_NOT_FOUND);
  // Descendants' paths are exactly those in [lpath + "\", lpath + "]"): "]" follows "\".
  std::string low = lpath + '\\';
  std::string high = lpath + ']';
  for (Stmt which : {kDeleteTreeValues, kDeleteTreeKeys}) {
    Use s(stmt(r, which));
    if (!s) return call.finish(false, ERROR_CANTWRITE);
    bindText(s.get(), 1, lpath);
    bindText(s.get(), 2, low);
    bindText(s.get(), 3, high);
    if (sqlite3_step(s.get()) != SQLITE_DONE) return call.finish(false, ERROR_CANTWRITE);
  }
  LONG e = call.finish(true);
  r.cache.clear();
  return e;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* cchName, DWORD*, LPWSTR keyClass,
                   DWORD* cchClass, void* lastWriteTime) {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  int64_t id;
  const std::string* base;
  if (LONG e = resolve(r, key, id, base)) return e;
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  if (LONG e = beginRead(r)) return e;
  if (LONG e = checkAlive(r, id, ERROR_CANTREAD)) return e;
  const auto* list = childList(r, id);
  if (!list) return ERROR_CANTREAD;
  if (index >= list->size()) return ERROR_NO_MORE_ITEMS;
  if (LONG e = copyName((*list)[index], name, cchName)) return e;
  if (keyClass && cchClass && *cchClass) keyClass[0] = u'\0';
  if (cchClass) *cchClass = 0;
  if (lastWriteTime) std::memset(lastWriteTime, 0, 8);
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* cchValueName, DWORD*,
                   DWORD* type, BYTE* data, DWORD* cbData) {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  int64_t id;
  const std::string* base;
  if (LONG e = resolve(r, key, id, base)) return e;
  if (!valueName || !cchValueName || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  if (LONG e = beginRead(r)) return e;
  if (LONG e = checkAlive(r, id, ERROR_CANTREAD)) return e;
  const auto* list = valueList(r, id);
  if (!list) return ERROR_CANTREAD;
  if (index >= list->size()) return ERROR_NO_MORE_ITEMS;
  const ValueEntry& v = (*list)[index];
  if (LONG e = copyName(v.name, valueName, cchValueName)) return e;
  return copyData(v.type, v.data, type, data, cbData);
}

LONG RegFlushKey(HKEY key) {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  int64_t id;
  const std::string* base;
  if (LONG e = resolve(r, key, id, base)) return e;
  if (LONG e = openConnection(r)) return e;
  // Commits are already synced; inside a transaction its commit does the work.
  if (r.txnActive) return ERROR_SUCCESS;
  return run(r, kCheckpoint) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}
