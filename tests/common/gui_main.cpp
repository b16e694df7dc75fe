// Test main for GUI tests: a QApplication on the offscreen platform.  Each test installs
// a TScriptedDialogs so that no real message box or file dialog ever opens.
//
// The offscreen platform's own screen is 800 x 800 pixels, smaller than the main
// window's default size; the tests get a screen of 1920 x 1080 instead, so that the
// window starts as it does on an ordinary desktop (it fits its size to the screen).
#include <QApplication>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

constexpr char ScreenConfig[] =
    R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
    R"({"name": "TestScreen", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

}  // namespace

int main(int argc, char** argv) {
  QTemporaryFile config;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if ((platform.isEmpty() || platform == "offscreen") && config.open() &&
      config.write(ScreenConfig) == static_cast<qint64>(sizeof ScreenConfig - 1) && config.flush())
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
