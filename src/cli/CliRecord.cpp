// dump and build of record files.
#include <array>
#include <memory>
#include <optional>

#include "base/uStream.h"
#include "car/uCar.h"
#include "cli/CliCar.h"
#include "cli/CliCommands.h"
#include "cli/CliFields.h"
#include "cli/CliOptions.h"
#include "simulation/uLaps.h"
#include "simulation/uRecord.h"
#include "simulation/uRecordCsv.h"
#include "simulation/uVariableLog.h"
#include "track/uPath.h"

namespace k2::cli {

namespace {

struct TNameKey {
  const char* Key;
  QString* Text;
  std::optional<QByteArray>* Stored;
};

std::array<TNameKey, 3> NameKeys(TRecordNames& names) {
  return {{{"TrackFileName", &names.Track, &names.TrackBytes},
           {"CarFileName", &names.Car, &names.CarBytes},
           {"JudgeFileName", &names.Judge, &names.JudgeBytes}}};
}

// The record's document; with `keep` its steps go there instead of into "Records", and
// the progress along the track after each step into `progress`.
bool DumpRecordParts(const QByteArray& bytes, TJsonWriter& w, TRecords* keep,
                     std::vector<double>* progress, QString& error) {
  TPath track(nullptr, 3000, nullptr, 6000, SettingsDefaults());
  TCar car(nullptr, 2000, SettingsDefaults());
  TRecords own;
  TRecords& records = keep ? *keep : own;
  TRecordNames names;
  int32_t stepMs = 0;
  if (!ReadRecordFile(bytes, names, stepMs, track, car, records)) {
    error = QStringLiteral("not a readable record file (wrong head, or the file ends early)");
    if (!LastReadError().isEmpty())
      error = QStringLiteral("仿真记录文件无法读取：") + LastReadError();
    return false;
  }
  w.BeginObject();
  w.Key("type").String("record");
  for (const auto& [key, text, stored] : NameKeys(names)) {
    w.Key(key).String(text->toStdString());
    // Names that are not valid GBK: the stored bytes too, so that build gives them back.
    if (*stored)
      w.Key((std::string(key) + "Bytes").c_str()).String(stored->value().toHex().toStdString());
  }
  w.Key("StepMs").Int(stepMs);
  w.Key("Track").BeginObject();
  WriteTrackFields(w, track);
  w.EndObject();
  w.Key("Car").BeginObject();
  WriteCarFields(w, car);
  w.EndObject();
  w.Key("SensorCount").Int(records.SensorCount);
  if (keep) {
    w.EndObject();
    if (progress) {
      TRecordLaps laps;
      laps.Build(track, records, stepMs);
      progress->resize(static_cast<size_t>(records.Count()));
      for (int32_t i = 0; i < records.Count(); ++i)
        (*progress)[static_cast<size_t>(i)] = laps.At(i).ProgressMm;
    }
    return true;
  }
  w.Key("Records").BeginArray();
  static const char* const fieldNames[7] = {"PosX",  "PosY", "Heading", "SteerAngle",
                                            "Speed", "Acc",  "Warp"};
  for (int32_t i = 0; i < records.Count(); ++i) {
    w.BeginObject();
    const float* f = records.Fields(i);
    for (int k = 0; k < 7; ++k) w.Key(fieldNames[k]).Float(f[k]);
    w.Key("Readings").BeginArray();
    for (int32_t k = 0; k < records.Stride(); ++k) w.Int(records.Readings(i)[k]);
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return true;
}

bool DumpRecord(const QByteArray& bytes, TJsonWriter& w, QString& error) {
  return DumpRecordParts(bytes, w, nullptr, nullptr, error);
}

bool ReadName(const TJsonValue& doc, const char* key, QString& out,
              std::optional<QByteArray>& stored, QString& error) {
  if (const TJsonValue* v = doc.Find(key)) {
    std::string s;
    if (!GetString(*v, QString::fromLatin1(key), s, error)) return false;
    out = QString::fromStdString(s);
  }
  const std::string bytesKey = std::string(key) + "Bytes";
  if (const TJsonValue* v = doc.Find(bytesKey.c_str())) {
    std::string hex;
    if (!GetString(*v, QString::fromStdString(bytesKey), hex, error)) return false;
    const QByteArray raw = QByteArray::fromStdString(hex);
    if (raw.size() % 2 || QByteArray::fromHex(raw).toHex() != raw.toLower()) {
      error = QString::fromStdString(bytesKey) +
              QStringLiteral(": expected hexadecimal digits in pairs");
      return false;
    }
    stored = QByteArray::fromHex(raw);
  }
  return true;
}

bool ReadRecord(const TJsonValue& v, int32_t sensors, const QString& where, TRecordData& r,
                QString& error) {
  if (!OnlyKeys(v, where,
                {"PosX", "PosY", "Heading", "SteerAngle", "Speed", "Acc", "Warp", "Readings"},
                error))
    return false;
  const char* keys[7] = {"PosX", "PosY", "Heading", "SteerAngle", "Speed", "Acc", "Warp"};
  float* fields[7] = {&r.PosX, &r.PosY, &r.Heading, &r.SteerAngle, &r.Speed, &r.Acc, &r.Warp};
  for (int i = 0; i < 7; ++i) {
    const TJsonValue* f = Member(v, keys[i], where, error);
    if (!f || !GetFloat(*f, where + QLatin1Char('.') + QLatin1String(keys[i]), *fields[i], error))
      return false;
  }
  const TJsonValue* readings = Member(v, "Readings", where, error);
  if (!readings) return false;
  if (!readings->IsArray() || static_cast<int64_t>(readings->Items.size()) != sensors) {
    error = where +
            QStringLiteral(".Readings: expected an array of SensorCount (%1) bytes").arg(sensors);
    return false;
  }
  r.Readings.resize(readings->Items.size());
  for (size_t i = 0; i < readings->Items.size(); ++i)
    if (!GetUInt8(readings->Items[i], where + QStringLiteral(".Readings"), r.Readings[i], error))
      return false;
  return true;
}

bool BuildRecord(const TJsonValue& doc, QByteArray& bytes, QString& error) {
  if (!OnlyKeys(doc, QString(),
                {"type", "TrackFileName", "TrackFileNameBytes", "CarFileName", "CarFileNameBytes",
                 "JudgeFileName", "JudgeFileNameBytes", "StepMs", "Track", "Car", "SensorCount",
                 "Records"},
                error))
    return false;
  TRecordNames names;
  for (const auto& [key, text, stored] : NameKeys(names))
    if (!ReadName(doc, key, *text, *stored, error)) return false;
  int32_t stepMs = 10;
  if (const TJsonValue* v = doc.Find("StepMs"))
    if (!GetInt32(*v, QStringLiteral("StepMs"), stepMs, error)) return false;
  TPath track(nullptr, 3000, nullptr, 6000, SettingsDefaults());
  const TJsonValue* t = Member(doc, "Track", QStringLiteral("record"), error);
  if (!t || !ReadTrackFields(*t, QStringLiteral("Track"), track, error)) return false;
  TCar car(nullptr, 2000, SettingsDefaults());
  const TJsonValue* c = Member(doc, "Car", QStringLiteral("record"), error);
  if (!c || !ReadCarFields(*c, QStringLiteral("Car"), car, error)) return false;
  TRecords records;
  records.SensorCount = static_cast<int32_t>(car.LightSensors.size());
  if (const TJsonValue* s = doc.Find("SensorCount"))
    if (!GetInt32(*s, QStringLiteral("SensorCount"), records.SensorCount, error)) return false;
  if (records.SensorCount < 0 || records.SensorCount > MaxLightSensors) {
    error = QStringLiteral("SensorCount: must lie between 0 and %1").arg(MaxLightSensors);
    return false;
  }
  const TJsonValue* list = doc.Find("Records");
  if (list && !list->IsArray()) {
    error = QStringLiteral("Records: expected an array");
    return false;
  }
  if (list) {
    for (size_t i = 0; i < list->Items.size(); ++i) {
      auto r = std::make_unique<TRecordData>();
      if (!ReadRecord(list->Items[i], records.SensorCount, QStringLiteral("Records[%1]").arg(i), *r,
                      error))
        return false;
      records.Add(std::move(r));
    }
  }
  return BuildRecordFile(names, stepMs, track, car, records, bytes, error);
}

}  // namespace

bool ReadRecordDocument(const QString& path, std::string& head, TRecords& records,
                        std::vector<double>& progress, QString& error) {
  QByteArray bytes;
  if (!ReadWholeFile(path, bytes)) {
    error = path + QStringLiteral(": cannot read the file");
    return false;
  }
  TJsonWriter w;
  QString why;
  if (!DumpRecordParts(bytes, w, &records, &progress, why)) {
    error = path + QStringLiteral(": ") + why;
    return false;
  }
  head = w.Text();
  return true;
}

const TFileKind& RecordKind() {
  static const TFileKind kind{"RecordFile", "record", &DumpRecord, &BuildRecord};
  return kind;
}

int CmdExportCsv(const QStringList& arguments) {
  TCommandLine line({"export-csv", "R.krf OUT.csv",
                     "Writes every recorded step as a row of a CSV file: step, time_s, the\n"
                     "recorded fields, the readings, progress and laps, and the module's\n"
                     "variables when the record's companion file (R.krv) is beside it."},
                    {});
  if (!line.Parse(arguments)) return line.Code();
  const QStringList args = line.Positional();
  if (args.size() != 2)
    return Fail(QStringLiteral("export-csv takes R.krf and OUT.csv (see --help)"));
  const QString& in = args[0];
  // The output would replace the record while it is being read.
  if (SameFile(in, args[1]))
    return Fail(args[1] + QStringLiteral(": 输出文件与输入文件是同一个文件"));
  QByteArray bytes;
  if (!ReadWholeFile(in, bytes)) return Fail(in + QStringLiteral(": cannot read the file"));
  TPath track(nullptr, 3000, nullptr, 6000, SettingsDefaults());
  TCar car(nullptr, 2000, SettingsDefaults());
  TRecords records;
  TRecordNames names;
  int32_t stepMs = 0;
  if (!ReadRecordFile(bytes, names, stepMs, track, car, records))
    return Fail(in + QStringLiteral(": 仿真记录文件打开错误！") + WithSpace(LastReadError()));
  // The module's variables, when the record has its companion file.
  TVariableLog variables;
  QString why;
  const TVariableLog::TRead read = variables.Read(in, records.Count(), why);
  if (read == TVariableLog::TRead::Foreign || read == TVariableLog::TRead::Damaged)
    std::fprintf(stderr, "%s: %s; the variables are left out\n",
                 TVariableLog::CompanionPath(in).toUtf8().constData(), why.toUtf8().constData());
  QString error;
  if (!WriteRecordCsv(args[1], track, records, stepMs, error,
                      read == TVariableLog::TRead::Read ? &variables : nullptr))
    return Fail(args[1] + QStringLiteral(": cannot write the file: ") + error);
  return ExitOk;
}

}  // namespace k2::cli
