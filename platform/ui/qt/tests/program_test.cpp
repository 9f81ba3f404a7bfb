// runQtProgram as a program sees it: the platform it picks for the machine, the backend in force,
// and the start-up probe ending the first dialog. Each case runs the helper program.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "platform/ui/ui_types.h"

namespace {

// exitCode stays -1 when the helper timed out or did not exit normally; output is its trimmed
// standard output.
struct HelperRun {
  int exitCode = -1;
  QString output;
};

// Starts the helper from this process's environment with ZEP_DEVICE set, removes the names in
// unset, then inserts set, so a name in both ends up set.
HelperRun runHelper(const QStringList& args, const std::vector<std::pair<QString, QString>>& set,
                    const QStringList& unset) {
  // Static, so every run in this test process shares one temporary folder.
  static QTemporaryDir device;  // the helper's device folder, never the user's
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ZEP_DEVICE"), device.path());
  for (const auto& name : unset) env.remove(name);
  for (const auto& [name, value] : set) env.insert(name, value);
  QProcess p;
  p.setProcessEnvironment(env);
  // Separate channels keep standard error out of the output that is compared.
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(QStringLiteral(ZEP_QT_PROGRAM_HELPER), args);
  HelperRun r;
  // After 60 seconds the helper is killed and reaped, and the run returns with exitCode -1.
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return r;
}

TEST(QtProgramTest, PicksThePlatformAndTheBackend) {
  // Every display and backend variable is removed, so each case starts from none of them and adds
  // only what it tests.
  const QStringList noDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZEP_UI",
                              "ZEP_UI_EXIT_AFTER_SHOW"};
  const struct {
    const char* name;
    std::vector<std::pair<QString, QString>> set;
    const char* output;
  } cases[] = {
      {"no display: offscreen", {}, "platform=offscreen qtui=1"},
      {"a platform named is kept", {{"QT_QPA_PLATFORM", "minimal"}}, "platform=minimal qtui=1"},
      {"headless: no Qt at all", {{"ZEP_UI", "headless"}}, "platform=none qtui=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HelperRun r = runHelper({}, c.set, noDisplay);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, QString::fromLatin1(c.output));
  }
}

TEST(QtProgramTest, StartUpProbeEndsTheFirstDialogWithCancel) {
  const HelperRun r = runHelper({"modal"}, {{"ZEP_UI_EXIT_AFTER_SHOW", "1"}},
                                {"DISPLAY", "WAYLAND_DISPLAY", "ZEP_UI"});
  // The helper exits with the modal result, so IDCANCEL shows that the probe ended the dialog.
  EXPECT_EQ(r.exitCode, IDCANCEL);
  EXPECT_EQ(r.output, QStringLiteral("platform=offscreen qtui=1"));
}

}  // namespace
