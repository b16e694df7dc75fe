#include "cli/CliTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "common/TestSupport.h"

namespace k2::clitest {

namespace {
// Generous for the longest run of the tests; it only keeps a hung tool from blocking
// the suite.
constexpr int FinishTimeoutMs = 60000;
}  // namespace

TCliOptions InFolder(const QString& dir) {
  TCliOptions o;
  o.WorkingDir = dir;
  o.SettingsFile = dir + QStringLiteral("/Kurvino2.ini");
  return o;
}

std::unique_ptr<QProcess> StartCli(const QStringList& args, const TCliOptions& options) {
  auto p = std::make_unique<QProcess>();
  if (!options.WorkingDir.isEmpty()) p->setWorkingDirectory(options.WorkingDir);
  if (!options.Env.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : options.Env)
      env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    p->setProcessEnvironment(env);
  }
  if (options.DataLimit > 0) {
    const rlim_t limit = static_cast<rlim_t>(options.DataLimit);
    p->setChildProcessModifier([limit] {
      const rlimit r{limit, limit};
      setrlimit(RLIMIT_DATA, &r);
    });
  }
  QStringList all;
  if (!options.SettingsFile.isEmpty()) all << QStringLiteral("--settings") << options.SettingsFile;
  all << args;
  p->start(test::BinDir() + QStringLiteral("/kurvino2-cli"), all);
  return p;
}

TCliResult FinishCli(QProcess& p) {
  TCliResult r;
  if (!p.waitForFinished(FinishTimeoutMs)) {
    ADD_FAILURE() << p.program().toStdString() << " " << p.arguments().join(' ').toStdString()
                  << ": " << p.errorString().toStdString();
    return r;
  }
  r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = p.readAllStandardOutput();
  r.Err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

TCliResult RunCli(const QStringList& args, const TCliOptions& options) {
  const std::unique_ptr<QProcess> p = StartCli(args, options);
  return FinishCli(*p);
}

}  // namespace k2::clitest
