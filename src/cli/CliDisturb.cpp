#include "cli/CliDisturb.h"

#include <QFileInfo>

#include "base/uStream.h"
#include "cli/CliJson.h"
#include "cli/CliOptions.h"
#include "simulation/uSimu.h"

namespace k2::cli {

namespace {

// A disturbance file is a handful of keys; anything larger is not one.
constexpr qint64 MaxDisturbFileBytes = 64 * 1024;

}  // namespace

bool DisturbanceFromJson(const TJsonValue& v, const QString& where, TDisturbance& d,
                         QString& error) {
  if (!v.IsObject()) {
    error = (where.isEmpty() ? QStringLiteral("the disturbances") : where) +
            QStringLiteral(": an object of disturbance settings, please");
    return false;
  }
  d = TDisturbance{};
  d.Enabled = true;
  for (const auto& member : v.Members) {
    const QString key = QString::fromStdString(member.first);
    const QString name = KeyPath(where, member.first.c_str());
    double value = 0;
    QString why;
    if (!GetDouble(member.second, name, value, error)) return false;
    if (!d.Set(key, value, why)) {
      // The setting's own words name the key; the path says where it stands.
      error = where.isEmpty() ? why : where + QLatin1Char('.') + why;
      return false;
    }
  }
  return true;
}

bool LoadDisturbance(const QString& path, TDisturbance& d, QString& error) {
  QByteArray bytes;
  if (QFileInfo(path).size() > MaxDisturbFileBytes) {
    error = path + QStringLiteral(": larger than a disturbance file can be (%1 bytes)")
                       .arg(MaxDisturbFileBytes);
    return false;
  }
  if (!ReadWholeFile(path, bytes)) {
    error = path + QStringLiteral(": ") + UnreadableFile(path);
    return false;
  }
  TJsonValue doc;
  QString why;
  if (!ParseJson(bytes.toStdString(), doc, why) || !DisturbanceFromJson(doc, QString(), d, why)) {
    error = path + QStringLiteral(": ") + why;
    return false;
  }
  return true;
}

QCommandLineOption DisturbOption() {
  return Valued("disturb", "FILE.json", "disturb the run as the file says (off by default)");
}

QCommandLineOption SeedOption() {
  return Valued("seed", "S", "the disturbances' seed (the file's \"seed\", else 1)");
}

QString ParseDisturbOptions(const TCommandLine& line, TDisturbance& d) {
  d = TDisturbance{};
  if (line.IsSet("disturb")) {
    QString error;
    if (!LoadDisturbance(line.Value("disturb"), d, error)) return error;
  }
  if (line.IsSet("seed")) {
    if (!line.IsSet("disturb"))
      return QStringLiteral("--seed: seeds the disturbances of --disturb");
    if (!ParseDisturbSeed(line.Value("seed"), d.Seed))
      return QStringLiteral("--seed: a whole number from 0 to 4294967295");
  }
  return QString();
}

void WriteDisturbJson(TJsonWriter& w, const TSimu& sim) {
  w.Key("disturb");
  const TDisturbRun* run = sim.DisturbRun();
  if (!run) {
    w.Null();
    return;
  }
  const TDisturbance& d = run->Settings();
  w.BeginObject();
  for (const TDisturbSpec& s : DisturbSpecs())
    if (d.IsOn(s.Id)) w.Key(s.Key).Double(d.Get(s.Id));
  w.Key("seed").Int(d.Seed);
  w.Key("drawn").BeginObject();
  w.Key("servo_factor").Float(run->ServoFactor());
  w.Key("motor_factor").Float(run->MotorFactor());
  w.Key("friction_factor").Float(run->FrictionFactor());
  w.Key("ccd_exposure").Double(run->ExposureOffset());
  w.Key("start_offset_steps").Int(run->StartOffset());
  w.EndObject();
  w.EndObject();
}

}  // namespace k2::cli
