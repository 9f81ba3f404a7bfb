// Costs of the store calls on a device with 20 profiles, beside a plain SQLite read of the same
// fourteen values of one profile with a prepared statement.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "configlib/bench/bench_profiles.h"
#include "configlib/config_store.h"
#include "platform/device.h"

namespace {

// Benchmarks the configuration store's read, write, list and start-up calls against a store of 20
// generated profiles. Beside them it times the same fourteen values read straight from the
// registry database with a prepared SQLite statement. main parses the benchmark flags, builds the
// store once in a fresh temporary folder through makeStore, runs every registered benchmark and
// removes the folder. All benchmarks share that one store and its folder path in gDevice, so
// makeStore must finish before any of them runs.
std::filesystem::path gDevice;

void makeStore() {
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a string
  // literal.
  char pattern[] = "/tmp/zep-bench-XXXXXX";
  gDevice = ::mkdtemp(pattern);
  zep::platform::setDeviceDir(gDevice);
  InitConfigStore();
  std::vector<ConfigRecord> recs;
  // Profiles 1 to 20 are named "Profile 01" to "Profile 20"; the benchmark arguments below pick
  // among these numbers.
  for (int i = 1; i <= 20; ++i) recs.push_back(benchProfile(i));
  SetAllConfigs(20, recs.data());
}

void BM_GetConfig(benchmark::State& state) {
  // The argument selects the profile by the name benchProfile gives it (10 gives "Profile 10"), so
  // lookup cost can be compared for the first, a middle and the last profile.
  const ConfigRecord wanted = benchProfile(static_cast<int>(state.range(0)));
  ConfigRecord rec;
  for (auto _ : state) {
    if (GetConfig(wanted.ConfigName, &rec) != ZEPERR_SUCCESS)
      state.SkipWithError("GetConfig failed");
    benchmark::DoNotOptimize(rec);
  }
}
BENCHMARK(BM_GetConfig)->Arg(1)->Arg(10)->Arg(20);

// The fourteen values of one profile key (first argument: its number), read by a prepared
// statement on a connection of its own.
void BM_PlainSqliteRead(benchmark::State& state) {
  sqlite3* db = nullptr;
  const std::string file = (gDevice / "registry.db").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the registry");
    return;
  }
  char path[128];
  // The key path takes the two-digit profile number, so argument 1 reads key "config01"; when no
  // key matches, key stays -1 and every value read below ends in "value missing".
  std::snprintf(path, sizeof path, "hklm\\comm\\zepmx20r1\\parms\\configs\\config%02d",
                static_cast<int>(state.range(0)));
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE lpath = ?1", -1, &find, nullptr);
  sqlite3_bind_text(find, 1, path, -1, SQLITE_STATIC);
  const sqlite3_int64 key = sqlite3_step(find) == SQLITE_ROW ? sqlite3_column_int64(find, 0) : -1;
  sqlite3_finalize(find);
  static const char* const kNames[] = {
      "configname", "ssid",    "clientname", "txpower", "authtype", "eaptype", "powersave",
      "weptype",    "bitrate", "radiomode",  "save1",   "save2",    "save3",   "save4"};
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db, "SELECT type, data FROM vals WHERE key = ?1 AND lname = ?2", -1, &read,
                     nullptr);
  const bool oneTransaction = state.range(1) != 0;
  uint8_t out[623];
  for (auto _ : state) {
    // With BEGIN and COMMIT around them, the fourteen reads pay for one transaction start instead
    // of one per statement.
    if (oneTransaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    size_t at = 0;
    for (const char* name : kNames) {
      sqlite3_bind_int64(read, 1, key);
      sqlite3_bind_text(read, 2, name, -1, SQLITE_STATIC);
      if (sqlite3_step(read) == SQLITE_ROW) {
        const int size = sqlite3_column_bytes(read, 1);
        const void* data = sqlite3_column_blob(read, 1);
        const size_t n = std::min<size_t>(static_cast<size_t>(size), sizeof out - at);
        std::memcpy(out + at, data, std::min<size_t>(n, 128));
        at = (at + 4) % 400;
      } else {
        state.SkipWithError("value missing");
      }
      // A stepped statement must be reset before it can be bound and stepped again for the next
      // value name.
      sqlite3_reset(read);
    }
    if (oneTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(out);
  }
  sqlite3_finalize(read);
  sqlite3_close(db);
}
// Second argument: 0 = each statement on its own, 1 = the fourteen inside one read transaction.
BENCHMARK(BM_PlainSqliteRead)->Args({1, 0})->Args({20, 0})->Args({1, 1})->Args({20, 1});

void BM_ModifyConfig(benchmark::State& state) {
  ConfigRecord rec = benchProfile(10);
  int i = 0;
  for (auto _ : state) {
    // Each iteration writes a different SSID ("net-1", "net-2", ...), so every ModifyConfig call
    // stores a changed record; profile 10 keeps the last SSID written for the benchmarks that
    // follow.
    std::snprintf(rec.SSID, sizeof rec.SSID, "net-%d", ++i);
    if (ModifyConfig(rec.ConfigName, &rec) != ZEPERR_SUCCESS)
      state.SkipWithError("ModifyConfig failed");
  }
}
BENCHMARK(BM_ModifyConfig);

void BM_GetAllConfigs(benchmark::State& state) {
  std::vector<ConfigRecord> all(20);
  uint32_t count = 0;
  for (auto _ : state) {
    GetAllConfigs(all.data(), &count);
    // The count is checked against the 20 profiles makeStore stored.
    if (count != 20) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(all.data());
  }
}
BENCHMARK(BM_GetAllConfigs);

// The full start-up pass: every run is asked for by the install marker.
void BM_InitConfigStore(benchmark::State& state) {
  for (auto _ : state) {
    WriteRegDword(kParmsKey, "InstallKey", 1);
    if (InitConfigStore() != ZEPERR_SUCCESS) state.SkipWithError("InitConfigStore failed");
  }
}
BENCHMARK(BM_InitConfigStore);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the program with 1 before the store folder is created, so there is nothing
  // to remove.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  makeStore();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing at exit.
  std::filesystem::remove_all(gDevice, ec);
  return 0;
}
