// kurvino2-cli: the engine and the file formats without a window.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/uSettings.h"
#include "base/uStream.h"
#include "cli/CliCommands.h"
#include "cli/CliJson.h"
#include "cli/CliOptions.h"

namespace k2::cli {

namespace {

const char Usage[] =
    "Usage: kurvino2-cli [--settings FILE] COMMAND [ARGS]\n"
    "\n"
    "Runs the Kurvino2 engine and reads and writes its files without a window.\n"
    "\n"
    "Commands:\n"
    "  dump FILE                 print a track (.kpf), car (.kcf) or record (.krf) file\n"
    "                            as one JSON document; the kind is told by the file's tag\n"
    "  build [--force] IN.json OUT\n"
    "                            write the file described by a JSON document (a dump, or\n"
    "                            the design form of a track or car); an OUT that is\n"
    "                            read-only or another user's is replaced only with --force\n"
    "  render-track TRACK.kpf OUT.png [--view design|overview] [--size N] [--span MM]\n"
    "                            [--center X,Y]\n"
    "                            draw a track as the track page shows it\n"
    "  render-car CAR.kcf OUT.png [--size 300] [--span 1500]\n"
    "                            draw a car as the car page shows it\n"
    "  run --track T.kpf --car C.kcf --judge J.so [--step MS] [--steps N] [--out R.krf]\n"
    "      [--json] [--judge-timeout MS] [--no-sandbox] [--laps N] [--stop-off-track]\n"
    "      [--param NAME=VALUE] [--disturb FILE.json [--seed S]]\n"
    "                            simulate a run without views; --no-sandbox runs a\n"
    "                            trusted module without the sandbox; --laps ends the run\n"
    "                            after N completed laps, --stop-off-track at the first\n"
    "                            step off the track (within --steps either way);\n"
    "                            --disturb adds the file's seeded disturbances\n"
    "  render-frame R.krf INDEX OUT.png\n"
    "                            draw the main view of one recorded step\n"
    "  export-csv R.krf OUT.csv  write every recorded step as a row of a CSV file\n"
    "                            (step, time_s, the recorded fields, the readings,\n"
    "                            progress and laps)\n"
    "  laps R.krf [--json]       the laps of a recorded run: a table of lap times, or\n"
    "                            the lap keys of run --json\n"
    "  race --track T.kpf --car C.kcf --judge A.so --judge B.so ... [--time S] [--laps N]\n"
    "      [--jobs J] [--json|--csv]\n"
    "                            run every module on the same track and car (each in a\n"
    "                            process of its own, J at a time; S simulated seconds,\n"
    "                            120 unless given) and rank them by best valid lap, laps\n"
    "                            completed and fewest off-track steps\n"
    "  sweep PLAN.json --out DIR [--jobs J] [--shard K/N] [--force]\n"
    "                            run every track x car x module x parameter set of a\n"
    "                            plan, J at a time, into DIR/results*.jsonl; resumable,\n"
    "                            shards for Slurm arrays and GNU parallel\n"
    "  merge DIR... [--json|--csv] [--by judge|params|run]\n"
    "                            the leaderboard of sweep results\n"
    "  compare A.krf B.krf [--json] [--png OUT.png] [--lap N]\n"
    "                            where run B gained or lost time against run A along\n"
    "                            the track: lap by lap and per section\n"
    "  robust --track T.kpf --car C.kcf --judge J.so --disturb FILE.json --seeds N\n"
    "      [--seed S] [--laps L] [--time S] [--jobs J] [--param NAME=VALUE] [--json]\n"
    "                            run the module once per seed of its disturbances: the\n"
    "                            share of runs that complete L laps (3) without leaving\n"
    "                            the track, the spread of their best laps, the seeds\n"
    "                            that failed\n"
    "\n"
    "Options:\n"
    "  --settings FILE           read defaults and rules from FILE instead of the\n"
    "                            program folder's Kurvino2.ini\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n"
    "\n"
    "Exit codes: 0 success, 2 bad input, 3 a failed Judge call (race: no module ran its\n"
    "course), 4 a run interrupted by a signal (SIGINT, SIGTERM, SIGHUP) or a lack of\n"
    "memory (--out keeps the steps made).\n";

}  // namespace

}  // namespace k2::cli

namespace {

// Qt warns on stderr when XDG_RUNTIME_DIR is unset (a plain ssh or CI shell); give it a
// private folder instead, so that stderr carries only the tool's own messages.
void EnsureRuntimeDir() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const QByteArray dir = QByteArray("/tmp/kurvino2-runtime-") + QByteArray::number(getuid());
  if (mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return;
  struct stat st;
  if (stat(dir.constData(), &st) == 0 && st.st_uid == getuid() && (st.st_mode & 077) == 0)
    qputenv("XDG_RUNTIME_DIR", dir);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace k2::cli;
  // Rendering needs a GUI application for fonts, never a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  EnsureRuntimeDir();
  QGuiApplication app(argc, argv);
  k2::InitProgramDirFromApplication();
  k2::SetSettingsReadOnce(true);

  // The tool's own options come before the command; everything after the command is
  // the command's to read.
  QCommandLineParser global;
  global.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  global.addOptions({Valued("settings", "FILE", "the settings file"), Flag("help", "usage"),
                     Flag("version", "version")});
  if (!global.parse(QGuiApplication::arguments())) {
    if (!global.unknownOptionNames().isEmpty()) {
      const QString name = global.unknownOptionNames().first();
      return Fail(QStringLiteral("unknown option %1%2 (see --help)")
                      .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
    }
    return Fail(QStringLiteral("--settings needs a FILE (see --help)"));
  }
  // --help and --version answer in the order given.
  for (const QString& name : global.optionNames()) {
    if (name == QLatin1String("help")) {
      std::fputs(Usage, stdout);
      return ExitOk;
    }
    if (name == QLatin1String("version")) {
      std::puts("kurvino2-cli 2.0.0");
      std::printf("data folder: %s\n",
                  QDir::toNativeSeparators(k2::DataDir()).toUtf8().constData());
      return ExitOk;
    }
  }
  const QString settings = global.isSet(QStringLiteral("settings"))
                               ? global.value(QStringLiteral("settings"))
                               : k2::DataDir() + QStringLiteral("Kurvino2.ini");
  QStringList args = global.positionalArguments();
  // New objects (SettingsDefaults) and the rules read the same settings file.
  k2::SetMainSettingsPath(settings);

  if (args.isEmpty()) {
    std::fputs(Usage, stderr);
    return ExitBadInput;
  }
  const QString command = args.takeFirst();
  if (command == QLatin1String("dump")) return CmdDump(args);
  if (command == QLatin1String("build")) return CmdBuild(args);
  if (command == QLatin1String("render-track")) return CmdRenderTrack(args);
  if (command == QLatin1String("render-car")) return CmdRenderCar(args);
  if (command == QLatin1String("run")) return CmdRun(args);
  if (command == QLatin1String("render-frame")) return CmdRenderFrame(args);
  if (command == QLatin1String("export-csv")) return CmdExportCsv(args);
  if (command == QLatin1String("laps")) return CmdLaps(args);
  if (command == QLatin1String("race")) return CmdRace(args);
  if (command == QLatin1String("sweep")) return CmdSweep(args);
  if (command == QLatin1String("merge")) return CmdMerge(args);
  if (command == QLatin1String("compare")) return CmdCompare(args);
  if (command == QLatin1String("robust")) return CmdRobust(args);
  return Fail(QStringLiteral("unknown command %1 (see --help)").arg(command));
}
