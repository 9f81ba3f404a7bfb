// A bare Qt Widgets program to compare start-up times with: a window with five tabs of a dozen
// labels, buttons, edits and a combo box each. It ends as soon as the window has been shown and
// painted once, like a program of the window layer under ZEP_UI_EXIT_AFTER_SHOW=1.
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// Quits once the watched window has painted.
class QuitAfterPaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !quitting_) {
      quitting_ = true;
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool quitting_ = false;
};

QWidget* makePage(int page) {
  auto* w = new QWidget;
  auto* grid = new QGridLayout(w);
  for (int row = 0; row < 4; ++row) {
    grid->addWidget(new QLabel(QStringLiteral("Setting %1.%2").arg(page).arg(row)), row, 0);
    grid->addWidget(new QLineEdit(QStringLiteral("value %1").arg(row)), row, 1);
    grid->addWidget(new QPushButton(QStringLiteral("Change %1").arg(row)), row, 2);
  }
  auto* combo = new QComboBox;
  combo->addItems({QStringLiteral("Open"), QStringLiteral("WEP"), QStringLiteral("WPA2")});
  grid->addWidget(combo, 4, 0, 1, 3);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Five tabs"));
  auto* layout = new QGridLayout(&window);
  auto* tabs = new QTabWidget;
  for (int i = 0; i < 5; ++i) tabs->addTab(makePage(i), QStringLiteral("Page %1").arg(i + 1));
  layout->addWidget(tabs, 0, 0);
  QuitAfterPaint quit;
  window.installEventFilter(&quit);
  window.resize(360, 480);
  window.show();
  return app.exec();
}
