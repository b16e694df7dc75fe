// kurvino2-manualshots: draws the pictures of the program's own window for the user
// manual at build time, from the sample files, on the offscreen platform (no display).
//
//   kurvino2-manualshots --settings INI --program-dir BIN_DIR OUT_DIR
//
// INI is the settings file the window reads; the build's holds [Rules]
// SandboxModules=0, so that the example module runs without the sandbox, which a build
// machine may not allow.  BIN_DIR is the program folder: the decision-module host,
// Default.kpf, Car/Light8.kcf and Judgement/LightFollower.so.  Writes into OUT_DIR:
//
//   window-track.png     the track design page with Default.kpf open
//   window-run.png       the simulation page 6 s into a run of LightFollower
//   window-params.png    the same run 2 s later on the tab "参数与变量", SteerGain 1.1
//   window-ghost.png     the replay page: that run compared with a slower one, at 4 s
//   options-disturb.png  the options dialog on its page "扰动", switched on
//
// Neither BIN_DIR nor INI is written: the records and the module's files go into a
// temporary folder.  The same inputs give the same pictures, byte for byte.  Exits 1
// with a message naming the file or the step when a picture cannot be made.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>

#include "ShotDialogs.h"
#include "Shots.h"
#include "base/uSettings.h"
#include "ui/uFuncProc.h"

namespace {

// The offscreen screen: large enough for the window, at 96 dpi and pixel ratio 1.
constexpr char ScreenConfig[] =
    R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false, "screens": [)"
    R"({"name": "Shots", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

// What the pictures need from the program folder.
constexpr const char* NeededFiles[] = {"kurvino2-judge-host", "Default.kpf", "Car/Light8.kcf",
                                       "Judgement/LightFollower.so"};

int Fail(const QString& message) {
  std::fprintf(stderr, "kurvino2-manualshots: %s\n", qPrintable(message));
  return 1;
}

// The offscreen platform with our screen, whatever the caller's environment says of
// platform, scale and style.  False when the screen's file cannot be written.
bool UseOffscreenScreen(QTemporaryFile& config) {
  if (!config.open() ||
      config.write(ScreenConfig) != static_cast<qint64>(sizeof ScreenConfig - 1) || !config.flush())
    return false;
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
  for (const char* name :
       {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_STYLE_OVERRIDE"})
    qunsetenv(name);
  return true;
}

QString MissingFile(const QString& file) {
  const QFileInfo info(file);
  if (!info.exists()) return file + QStringLiteral(": no such file");
  if (!info.isFile() || !info.isReadable()) return file + QStringLiteral(": not a readable file");
  return QString();
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryFile screen;
  if (!UseOffscreenScreen(screen)) return Fail(QStringLiteral("cannot write the screen's file"));
  // The program's own language and locale (app/main.cpp).
  qputenv("LC_ALL", "zh_CN.UTF-8");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kurvino2"));
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  k2::InstallQtTranslations(app);
  // A text cursor that does not blink looks the same whenever it is grabbed.
  QApplication::setCursorFlashTime(0);

  QCommandLineParser args;
  args.setApplicationDescription(QStringLiteral("Draws the window's pictures of the manual."));
  args.addHelpOption();
  const QCommandLineOption settings(QStringLiteral("settings"),
                                    QStringLiteral("The settings file the window reads."),
                                    QStringLiteral("INI"));
  const QCommandLineOption programDir(QStringLiteral("program-dir"),
                                      QStringLiteral("The program folder with the samples."),
                                      QStringLiteral("BIN_DIR"));
  args.addOptions({settings, programDir});
  args.addPositionalArgument(QStringLiteral("OUT_DIR"), QStringLiteral("Where the pictures go."));
  args.process(app);
  if (!args.isSet(settings) || !args.isSet(programDir) || args.positionalArguments().size() != 1)
    return Fail(
        QStringLiteral("usage: kurvino2-manualshots --settings INI --program-dir BIN_DIR "
                       "OUT_DIR"));

  const QString ini = QFileInfo(args.value(settings)).absoluteFilePath();
  const QString bin = QFileInfo(args.value(programDir)).absoluteFilePath();
  const QString out = QFileInfo(args.positionalArguments().first()).absoluteFilePath();
  if (const QString missing = MissingFile(ini); !missing.isEmpty()) return Fail(missing);
  for (const char* name : NeededFiles)
    if (const QString missing = MissingFile(bin + QLatin1Char('/') + QLatin1String(name));
        !missing.isEmpty())
      return Fail(missing + QStringLiteral(" (a sample the pictures are drawn from)"));
  if (!QDir().mkpath(out)) return Fail(out + QStringLiteral(": cannot create the folder"));
  QTemporaryDir work;
  if (!work.isValid()) return Fail(QStringLiteral("cannot create a temporary folder"));

  // The program folder holds the host and the samples; whatever the window keeps (the
  // module's parameters and files, the records) goes into the temporary folder.
  k2::SetProgramDir(bin);
  k2::SetDataDir(work.path());
  k2::SetMainSettingsPath(ini);
  k2::shots::TShotDialogs dialogs;
  try {
    k2::shots::ShootAll({bin, work.path(), out}, dialogs);
  } catch (const k2::shots::TShotError& e) {
    return Fail(QString::fromStdString(e.what()));
  }
  return 0;
}
