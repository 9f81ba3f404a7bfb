// The small platform pieces: clock, runtime generator, text conversions, device paths, device
// folder selection.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/device_description.h"
#include "platform/device_path.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// Creates a fresh folder under /tmp and makes it the device folder while the object lives. The
// destructor removes the folder, ignoring errors, but it does not set the device folder back.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/zep-platform-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    zep::platform::setDeviceDir(dir_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// The clock starts at 1000 ms. Once installed, Sleep and GetTickCount use it: the two sleeps add
// 2100 ms and advance adds 50 ms, so 2150 ms pass since start. Only the sleeps are recorded, not
// the advance.
TEST(VirtualClockTest, SleepsMoveTimeAndAreRecorded) {
  zep::platform::VirtualClock clock(1000);
  zep::platform::installClock(&clock);
  const DWORD start = GetTickCount();
  Sleep(100);
  Sleep(2000);
  clock.advance(50);
  EXPECT_EQ(GetTickCount() - start, 2150u);
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{100, 2000}));
  EXPECT_EQ(clock.sleptMs(), 2100u);
  // The installation is undone so that later tests run with no virtual clock installed.
  zep::platform::installClock(nullptr);
}

TEST(RuntimeRandTest, MatchesTheDeviceGenerator) {
  // state = state * 214013 + 2531011; out = (state >> 16) & 0x7FFF, worked out by hand for seed 1:
  // 1*214013+2531011 = 2745024 → 41; 2745024*214013+2531011 mod 2^32 = 1210316419 → 18467.
  zep::crt::srand(1);
  EXPECT_EQ(zep::crt::rand(), 41);
  EXPECT_EQ(zep::crt::rand(), 18467);
  // Reseeding with the same value starts the sequence over, so the first value repeats.
  zep::crt::srand(1);
  EXPECT_EQ(zep::crt::rand(), 41);
}

TEST(TextTest, Conversions) {
  // widen8 turns each byte into the code unit of the same value, so 0xE9 becomes U+00E9. narrow8
  // goes the other way and keeps only the low byte, so U+0142 becomes 0x42.
  EXPECT_EQ(zep::platform::widen8("A\xE9"), std::u16string(u"A\u00E9"));
  EXPECT_EQ(zep::platform::narrow8(u"A\u0142"), std::string("A\x42"));  // low byte only
  // The literal is split in two so that the hex escape ends before the following 'e'. Otherwise
  // 'e' would be read as one more hex digit.
  EXPECT_EQ(zep::platform::toUtf8(u"Gr\u00FC\u00DFe \U0001F600"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xF0\x9F\x98\x80");
  EXPECT_EQ(zep::platform::toUtf16("Gr\xC3\xBC\xC3\x9F"
                                   "e \xF0\x9F\x98\x80"),
            u"Gr\u00FC\u00DFe \U0001F600");
  // Each malformed sequence becomes a single U+FFFD: first a stray 0xFF, then a lead byte 0xC3
  // that is cut off by the end of the input.
  EXPECT_EQ(zep::platform::toUtf16("a\xFF"
                                   "b\xC3"),
            u"a\uFFFDb\uFFFD");                                   // malformed
  // An unpaired high surrogate becomes U+FFFD, written as its three UTF-8 bytes, and the character
  // after it still comes through.
  EXPECT_EQ(zep::platform::toUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone surrogate
  // foldCase lowers both ASCII and É, and leaves the multiplication sign alone because it has no
  // case.
  EXPECT_EQ(zep::platform::foldCase(u"KAVtray \u00C9\u00D7"), u"kavtray \u00E9\u00D7");
}

TEST(DevicePathTest, MapsIntoTheFileSystemCaseInsensitively) {
  TempDir device;
  // Only Windows, Programs and kav.exe exist on disk. A path may still resolve to a file that does
  // not exist yet; existing folders supply their real spelling, while the missing parts keep the
  // spelling given.
  fs::create_directories(device.dir() / "fs" / "Windows" / "Programs");
  std::ofstream(device.dir() / "fs" / "Windows" / "kav.exe") << "x";
  const fs::path fsRoot = device.dir() / "fs";
  // An empty expected value means the path must be refused. The refused cases are escaping with
  // "..", a "." part, an empty path, and a path with no name at all.
  struct Case {
    const char* path;
    std::optional<fs::path> expected;
  } cases[] = {
      {"\\Windows\\kav.exe", fsRoot / "Windows" / "kav.exe"},
      {"windows\\KAV.EXE", fsRoot / "Windows" / "kav.exe"},
      {"/WINDOWS/programs/new.txt", fsRoot / "Windows" / "Programs" / "new.txt"},
      {"\\Storage Card\\A.PFU", fsRoot / "Storage Card" / "A.PFU"},
      {"\\Windows\\..\\..\\etc", std::nullopt},
      {"\\.\\x", std::nullopt},
      {"", std::nullopt},
      {"\\\\", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zep::platform::resolveDevicePath(std::string_view(c.path)), c.expected) << c.path;
}

// Links under fs/ are never followed for files; a program link is followed only to a built
// program (this test's own folder holds the built programs).
TEST(DevicePathTest, NeverFollowsALinkOutOfTheDevice) {
  TempDir device;
  const fs::path fsRoot = device.dir() / "fs";
  fs::create_directories(fsRoot / "Windows");
  fs::create_directories(fsRoot / "Temp");
  // The outside folder sits beside the device folder, not inside it, so any path that reaches it
  // has left the device.
  const fs::path outside = device.dir().string() + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "keep";
  // The running test program is a built program, because built programs share its folder. A link
  // to it is therefore the one kind of link a program lookup may follow.
  const fs::path builtProgram = fs::canonical("/proc/self/exe");
  fs::create_symlink(builtProgram, fsRoot / "Windows" / "prog.exe");
  fs::create_symlink(outside / "secret.txt", fsRoot / "Windows" / "secret.exe");
  fs::create_symlink(outside / "new.txt", fsRoot / "Temp" / "dangling.txt");
  fs::create_symlink(outside, fsRoot / "Out");
  fs::create_symlink(fsRoot / "Windows", fsRoot / "Inside");  // a link, even one that stays inside
  struct Case {
    const char* path;
    DWORD fileError;     // resolveDevicePath and openDevicePath (0: resolves)
    DWORD programError;  // resolveProgramPath (0: resolves)
  } cases[] = {
      {"\\Windows\\prog.exe", ERROR_ACCESS_DENIED, 0},
      {"\\WINDOWS\\PROG.EXE", ERROR_ACCESS_DENIED, 0},
      {"\\Windows\\secret.exe", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"\\Temp\\dangling.txt", ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND},
      {"\\Out\\secret.txt", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {"\\out\\new.txt", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {"\\Inside\\prog.exe", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {"\\Temp\\plain.txt", 0, 0},
  };
  // Each path goes through file resolution, program resolution and an open for writing. File
  // lookups refuse every link, even one to the built program. A dangling link is access denied for
  // files but file not found for programs, and a linked folder is path not found for both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DWORD error = 0;
    const auto file = zep::platform::resolveDevicePath(std::string_view(c.path), &error);
    EXPECT_EQ(file.has_value(), c.fileError == 0);
    if (c.fileError) {
      EXPECT_EQ(error, c.fileError);
    }
    error = 0;
    const std::u16string wide = zep::platform::widen8(c.path);
    const auto program = zep::platform::resolveProgramPath(wide, &error);
    EXPECT_EQ(program.has_value(), c.programError == 0);
    if (c.programError) {
      EXPECT_EQ(error, c.programError);
    }
    // Writing through the path creates or replaces only a file of the device's own.
    const int fd = zep::platform::openDevicePath(wide, O_WRONLY | O_CREAT | O_TRUNC, error);
    EXPECT_EQ(fd >= 0, c.fileError == 0);
    if (fd >= 0) {
      struct stat st {};
      ASSERT_EQ(::fstat(fd, &st), 0);
      // A file created through a device path gets mode 0600: read and write for the owner only.
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      ::close(fd);
    } else {
      EXPECT_EQ(error, c.fileError);
    }
  }
  // After all the opens, the built program keeps its size, the outside file keeps its content, and
  // the dangling link's target was never created, so no open wrote through a link.
  EXPECT_EQ(fs::file_size(builtProgram), fs::file_size("/proc/self/exe"));
  std::ifstream kept(outside / "secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  // The outside folder does not lie under TempDir's folder, so it has to be removed here.
  fs::remove_all(outside);
}

// Only makeDeviceLayout makes a device; it is its owner's alone, and a folder that lacks a part
// of a device is named as not being one.
TEST(DeviceTest, MakeDeviceLayoutMakesAnOwnerOnlyDevice) {
  TempDir parent;
  const fs::path dir = parent.dir() / "made";
  // The made folder does not exist yet, so notADevice names it as no device folder.
  EXPECT_NE(zep::platform::notADevice(dir).find("no device folder " + dir.string()),
            std::string::npos);
  std::string error;
  ASSERT_TRUE(zep::platform::makeDeviceLayout(dir, error, "{\"language\": \"es\"}")) << error;
  EXPECT_EQ(zep::platform::notADevice(dir), "");
  // Every entry under the device must have no group or other permission bits. symlink_status
  // judges a link by its own bits, not by its target's.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const auto perms = entry.symlink_status().permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
        << entry.path();
  }
  // The device folder itself must be exactly 0700, and registry.db exactly 0600.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir / "registry.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  struct Case {
    const char* part;
    bool folder;  // put a folder where the part belongs instead of removing it
  } cases[] = {{"device.json", false},
               {"device.json", true},
               {"registry.db", false},
               {"registry.db", true},
               {"fs", false}};
  // Each case rebuilds a sound device and then removes one part, or replaces it with a folder. The
  // message must name the device folder, the faulty part, and the word zepdevice.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + (c.folder ? " as a folder" : " missing"));
    fs::remove_all(dir);
    ASSERT_TRUE(zep::platform::makeDeviceLayout(dir, error)) << error;
    fs::remove_all(dir / c.part);
    if (c.folder) fs::create_directory(dir / c.part);
    const std::string problem = zep::platform::notADevice(dir);
    EXPECT_NE(problem.find(dir.string() + " is not a device"), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.part), std::string::npos) << problem;
    EXPECT_NE(problem.find("zepdevice"), std::string::npos) << problem;
  }
}

TEST(DeviceDescriptionTest, ReadsTheFieldsAndNamesWhatIsWrongWithAFile) {
  TempDir device;
  const fs::path file = device.dir() / "device.json";
  struct Case {
    const char* what;
    const char* text;   // null: no file; "/": a folder
    std::string error;  // after the file name; empty: it reads
  } cases[] = {
      {"missing", nullptr, " is missing"},
      {"a folder", "/", " is not a file"},
      {"not JSON", "{\"os\": {\"major\": 6,,}", " is damaged at byte 20: "},
      {"not an object", "[1, 2]", " is damaged: it is not a JSON object"},
      {"empty", "", " is damaged at byte 1: "},
      {"sound", "{}", ""},
  };
  // osMajor starts at 99 so the test can show that a failed load leaves the description untouched.
  // For the not-JSON text, the second comma is the 20th byte, which is the byte the message names.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file);
    if (c.text && std::string_view(c.text) == "/")
      fs::create_directory(file);
    else if (c.text)
      std::ofstream(file) << c.text;
    zep::platform::DeviceDescription d;
    d.osMajor = 99;
    std::string error;
    EXPECT_EQ(zep::platform::loadDeviceDescription(file, d, error), c.error.empty());
    // Only the file name and the fixed wording after it are compared. Anything that follows, such
    // as the parser's own detail, is not checked.
    EXPECT_EQ(error.substr(0, file.string().size() + c.error.size()),
              c.error.empty() ? "" : file.string() + c.error);
    EXPECT_EQ(d.osMajor, c.error.empty() ? std::nullopt : std::optional<uint32_t>(99))
        << "untouched on failure";
  }

  // The file mixes good and bad values: a minor of the wrong type, a numeric language, an account
  // with no user, and a regDomain out of range. Each bad value keeps its default, and exactly one
  // warning is recorded.
  std::ofstream(file, std::ios::trunc) << R"({"os": {"major": 7, "minor": "x"}, "language": 3082,
      "screen": {"width": 320, "height": 240}, "folders": {"programs": "\\Programs"},
      "accounts": [{"user": "alice", "password": "pw", "eap": "leap"}, {"password": "no user"}],
      "radio": {"regDomain": 999}, "networks": [{"ssid": "Lab", "bssid": "00:11:22:33:44:55"}]})";
  // deviceDescription reads device.json from the current device folder, which is the file just
  // written.
  const auto d = zep::platform::deviceDescription();
  EXPECT_EQ(d.osMajor, 7u);
  EXPECT_EQ(d.osMinor, std::nullopt) << "of another kind: the reader's default stands";
  EXPECT_EQ(d.languageId, 3082u);
  // A numeric language fills languageId and leaves languageTag empty.
  EXPECT_EQ(d.languageTag, std::nullopt);
  EXPECT_EQ(d.screenWidth, 320);
  EXPECT_EQ(d.programsFolder, "\\Programs");
  // The account with no user is dropped, leaving one.
  ASSERT_EQ(d.accounts.size(), 1u);
  EXPECT_EQ(d.accounts[0].eap, "leap");
  EXPECT_EQ(d.world.radio.regDomain, 3u) << "out of range: the default stands";
  ASSERT_EQ(d.world.networks.size(), 1u);
  EXPECT_EQ(d.world.networks[0].ssid, "Lab");
  EXPECT_EQ(d.warnings.size(), 1u);
}

TEST(DeviceTest, DeviceOptionIsTakenOutOfTheArguments) {
  const fs::path before = zep::platform::deviceDir();
  // The arguments are writable char arrays because takeDeviceOption rewrites argv in place.
  char a0[] = "tool", a1[] = "show", a2[] = "--device", a3[] = "/tmp/zep-dev-x", a4[] = "KEY";
  char* argv[] = {a0, a1, a2, a3, a4, nullptr};
  int argc = 5;
  std::string error;
  // The option and its value are removed, the later arguments move down, and argc drops by two.
  // The value becomes the device folder and is also exported as ZEP_DEVICE.
  ASSERT_TRUE(zep::platform::takeDeviceOption(argc, argv, error));
  EXPECT_EQ(argc, 3);
  EXPECT_STREQ(argv[1], "show");
  EXPECT_STREQ(argv[2], "KEY");
  EXPECT_EQ(zep::platform::deviceDir(), fs::path("/tmp/zep-dev-x"));
  EXPECT_STREQ(std::getenv("ZEP_DEVICE"), "/tmp/zep-dev-x");

  char b2[] = "--device";
  char* argv2[] = {a0, b2, nullptr};
  argc = 2;
  // --device given with no value after it fails and fills in the error text.
  EXPECT_FALSE(zep::platform::takeDeviceOption(argc, argv2, error));
  EXPECT_FALSE(error.empty());
  // The earlier device folder is set back. ZEP_DEVICE keeps the value set above.
  zep::platform::setDeviceDir(before);
}

TEST(DeviceTest, DefaultFolderFollowsXdgStateHome) {
  const char* old = std::getenv("XDG_STATE_HOME");
  // The old value is copied first, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("XDG_STATE_HOME", "/tmp/state", 1);
  // The default device folder is XDG_STATE_HOME followed by zep/device.
  EXPECT_EQ(zep::platform::defaultDeviceDir(), fs::path("/tmp/state/zep/device"));
  if (old)
    ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_STATE_HOME");
}

TEST(DebugOutputTest, LinesGoToTheSerialLog) {
  TempDir device;
  // The run folder has to exist for the log to be written. Both the narrow printf form and the
  // wide form append to run/serial.log; wide text is stored as UTF-8, and line endings are kept as
  // written.
  fs::create_directories(device.dir() / "run");
  zep::platform::debugPrintf("[TEST] %d\r\n", 42);
  OutputDebugStringW(u"wide \u00E9\n");
  std::ifstream in(device.dir() / "run" / "serial.log");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "[TEST] 42\r\nwide \xC3\xA9\n");
}

TEST(SystemInfoTest, VersionAndProgramsFolderFromTheDeviceDescription) {
  TempDir device;
  OSVERSIONINFOW info{};
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 6u);  // no description: the handheld's own system
  std::ofstream(device.dir() / "device.json")
      << R"({"os": {"major": 7, "minor": 1, "build": 3}, "folders": {"programs": "\\Programs"}})";
  // Writing device.json changes the answer on the very next call, with no reload step.
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 7u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  char16_t path[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PROGRAMS, 0));
  EXPECT_EQ(std::u16string(path), u"\\Programs");
  // Folder id 5 is not one the call answers, so it fails.
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 5, 0));
  std::ofstream(device.dir() / "device.json") << "{ not json";
  ASSERT_TRUE(GetVersionExW(&info));
  // A damaged description falls back to the handheld's own major version, 6.
  EXPECT_EQ(info.dwMajorVersion, 6u);
}

}  // namespace
