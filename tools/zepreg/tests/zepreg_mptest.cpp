// The zepreg program as a person runs it: exit codes, messages, and an import that stops at a
// bad line without writing anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "test_support/registry_test_support.h"

// posix_spawn receives this environment, so the child sees the same variables as the test.
extern char** environ;

namespace zep::platform::testing {
namespace {

// code stays -1 when the program cannot be spawned or does not exit normally, for example when it
// is killed on timeout.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives no characters, so the result is an empty string.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ZepregTest : public RegistryTest {
 protected:
  // zepreg works only on a device, made as zepdevice makes one.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(makeDeviceLayout(device_.dir(), error)) << error;
  }

  // Runs zepreg on this test's device; output goes through files in the device folder.
  Outcome zepreg(std::vector<std::string> args) {
    // The program is found next to the running test binary through /proc/self/exe, so each test
    // runs the zepreg built alongside it.
    std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zepreg").string();
    // "--device DIR" goes in before the caller's arguments, so every run works on this test's
    // device. The program path becomes argv[0].
    args.insert(args.begin(), {program, "--device", device_.dir().string()});
    std::vector<char*> argv;
    // posix_spawn needs non-const char* pointers. These point into `args`, which lives until this
    // method returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outFile = (device_.dir() / "out.txt").string();
    std::string errFile = (device_.dir() / "err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin comes from /dev/null, so any read from stdin sees end of file instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;
    // O_TRUNC makes each run's output replace the previous run's, since all runs share the same
    // two files.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), kWrite, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), kWrite, 0600);
    pid_t pid = -1;
    Outcome run;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno. On failure the Outcome keeps
    // code -1 and empty output.
    if (spawned != 0) return run;
    // A pidfd becomes readable when the process ends. poll waits at most 60000 ms, and on timeout
    // SIGKILL makes sure the waitpid below returns. If pidfd_open fails, waitpid waits with no
    // limit.
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 60000) != 1) kill(pid, SIGKILL);
      close(fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gets -1, which no expected exit code matches.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(outFile);
    run.err = slurp(errFile);
    return run;
  }

  std::string file(const std::string& name, const std::string& text) {
    std::string path = (device_.dir() / name).string();
    // Binary mode keeps "\n" line ends exactly as given. The temporary stream is flushed and
    // closed at the end of this statement, before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(ZepregTest, ExitCodesAndMessages) {
  // Creates Comm\\Net first, so the not-found cases miss a key or value below a key that exists.
  ASSERT_EQ(zepreg({"set", "HKLM\\Comm\\Net", "n", "dword", "7"}).code, 0);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {{"show", "HKLM\\Comm\\Nope"}, 1, "zepreg: key not found: HKLM\\Comm\\Nope\n"},
      {{"delete-key", "HKLM\\Nope"}, 1, "zepreg: key not found: HKLM\\Nope\n"},
      {{"delete", "HKLM\\Comm\\Net", "other"},
       1,
       "zepreg: value not found: \"other\" in HKLM\\Comm\\Net\n"},
      {{"delete-key", "HKLM"}, 1, "zepreg: a root key cannot be deleted: HKLM\n"},
      {{"export", "HKCU\\Nope"}, 1, "zepreg: key not found: HKCU\\Nope\n"},
      {{"import", "/nonexistent/file.reg"}, 1, "zepreg: cannot read /nonexistent/file.reg\n"},
      {{}, 2, "zepreg: missing COMMAND\n"},
      {{"frobnicate"}, 2, "zepreg: unknown command \"frobnicate\"\n"},
      {{"show", "HKXX\\a"}, 2, "zepreg: bad KEY \"HKXX\\a\"\n"},
      {{"set", "HKLM\\a", "n", "dword", "4294967296"},
       2,
       "zepreg: dword VALUE must be a number from 0 to 4294967295 (or 0x hex)\n"},
      {{"set", "HKLM\\a", "n", "binary", "0a0"},
       2,
       "zepreg: binary VALUE must be pairs of hex digits\n"},
      {{"set", "HKLM\\a", "n", "qword", "1"},
       2,
       "zepreg: unknown TYPE \"qword\" (sz, expand_sz, dword, binary, multi_sz)\n"},
      {{"show"}, 2, "zepreg: show needs KEY\n"},
      {{"set", "HKLM\\Comm\\Net", std::string(16384, 'v'), "dword", "1"},
       1,
       "zepreg: cannot set a value name of 16384 characters in HKLM\\Comm\\Net: names hold at "
       "most 16383\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    Outcome r = zepreg(c.args);
    EXPECT_EQ(r.code, c.code);
    // Compares only the text before "(zepreg --help"; usage errors add that hint on a second line
    // and failures do not.
    EXPECT_EQ(r.err.substr(0, r.err.find("(zepreg --help")), c.err);
  }
  Outcome help = zepreg({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: zepreg"), std::string::npos);
  // Nothing above changed the registry.
  EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE), std::vector<std::u16string>{u"Comm"});
}

TEST_F(ZepregTest, SetShowExportDeleteImport) {
  ASSERT_EQ(zepreg({"set", "HKLM\\Comm\\Net", "Name", "sz", "hello"}).code, 0);
  // The lower-case path reaches the same key, because key names ignore case.
  ASSERT_EQ(zepreg({"set", "hklm\\comm\\net", "Count", "dword", "0x1a"}).code, 0);
  // Commas and spaces both separate the hex bytes: "0a,0b 0c" gives three bytes.
  ASSERT_EQ(zepreg({"set", "HKLM\\Comm\\Net", "Bin", "binary", "0a,0b 0c"}).code, 0);
  ASSERT_EQ(zepreg({"set", "HKLM\\Comm\\Net", "List", "multi_sz", "a", "bc"}).code, 0);
  // An empty NAME sets the default value, which show prints as "(default)".
  ASSERT_EQ(zepreg({"set", "HKLM\\Comm\\Net", "", "sz", "dflt"}).code, 0);
  ASSERT_EQ(zepreg({"set", "HKLM\\Comm\\Net\\Sub", "x", "dword", "1"}).code, 0);

  Key net;
  ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Comm\\Net", net), ERROR_SUCCESS);
  RawValue list = queryRaw(net, u"List");
  EXPECT_EQ(list.type, REG_MULTI_SZ);
  // Each string ends in a NUL unit and one more NUL unit ends the list, so "a" and "bc" give 12
  // bytes.
  EXPECT_EQ(list.data, (std::vector<BYTE>{'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}));
  EXPECT_EQ(queryRaw(net, u"Bin").data, (std::vector<BYTE>{0x0a, 0x0b, 0x0c}));

  Outcome show = zepreg({"show", "HKLM\\Comm\\Net"});
  EXPECT_EQ(show.code, 0);
  // Names are padded to the widest one ("(default)", 9 characters) plus two spaces, types to 14
  // columns, and values appear in name order.
  EXPECT_EQ(show.out,
            "HKEY_LOCAL_MACHINE\\Comm\\Net\n"
            "  (default)  REG_SZ        \"dflt\"\n"
            "  Bin        REG_BINARY    0a 0b 0c\n"
            "  Count      REG_DWORD     0x0000001a (26)\n"
            "  List       REG_MULTI_SZ  \"a\", \"bc\"\n"
            "  Name       REG_SZ        \"hello\"\n"
            "subkeys:\n"
            "  Sub\n");

  std::string exported = (device_.dir() / "comm.reg").string();
  ASSERT_EQ(zepreg({"export", "HKLM\\Comm", exported}).code, 0);
  // The lower-case "count" deletes Count. delete-key then removes Comm together with Net and Sub.
  ASSERT_EQ(zepreg({"delete", "HKLM\\Comm\\Net", "count"}).code, 0);
  ASSERT_EQ(zepreg({"delete-key", "HKLM\\Comm"}).code, 0);
  Key gone;
  EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Comm", gone), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(zepreg({"import", exported}).code, 0);
  Outcome again = zepreg({"show", "HKLM\\Comm\\Net"});
  // Identical output shows the import restored Count, the default value and the Sub key.
  EXPECT_EQ(again.out, show.out);
}

TEST_F(ZepregTest, ImportWithOneBadLineWritesNothing) {
  ASSERT_EQ(zepreg({"set", "HKLM\\Keep", "v", "dword", "1"}).code, 0);
  std::string path = file("bad.reg",
                          "Windows Registry Editor Version 5.00\n"
                          "\n"
                          "[-HKLM\\Keep]\n"
                          "[HKLM\\New]\n"
                          "\"a\"=dword:00000001\n"
                          "\"b\"=hex:01,02,\\\n"
                          "  03,0g\n"
                          "\"c\"=\"fine\"\n");
  Outcome r = zepreg({"import", path});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, path + ":7: bad hex byte \"0g\"\n");
  // Keep survives and New was never made, so the lines before the bad one wrote nothing.
  EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE), std::vector<std::u16string>{u"Keep"});
}

}  // namespace
}  // namespace zep::platform::testing
