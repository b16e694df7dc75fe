#include "simulation/uRecordCsv.h"

#include <QByteArray>
#include <charconv>

#include "base/uFileSave.h"
#include "car/uSensor.h"
#include "simulation/uLaps.h"
#include "simulation/uRecord.h"
#include "simulation/uVariableLog.h"

namespace k2 {

namespace {

constexpr const char* FieldNames[7] = {"PosX",  "PosY", "Heading", "SteerAngle",
                                       "Speed", "Acc",  "Warp"};
constexpr qsizetype ChunkBytes = 1 << 16;

template <class T>
void Append(QByteArray& out, T value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<qsizetype>(r.ptr - buf));
}

QByteArray Header(int32_t sensors, bool laps, const TVariableLog* variables) {
  QByteArray h("step,time_s");
  for (const char* name : FieldNames) h.append(',').append(name);
  for (int32_t k = 1; k <= sensors; ++k) h.append(",R").append(QByteArray::number(k));
  if (laps) h.append(",progress_mm,laps,lap_time_s,lap_valid,off_track");
  if (variables)
    for (const QString& name : variables->Variables()) h.append(',').append(name.toLatin1());
  return h.append('\n');
}

void AppendLapCells(QByteArray& out, const TLapFigures& f, const std::vector<TLap>& laps) {
  out.append(',');
  Append(out, f.ProgressMm);
  out.append(',');
  Append(out, f.Laps);
  out.append(',');
  if (f.LapCompleted) Append(out, laps.back().TimeS);
  out.append(',');
  if (f.LapCompleted) out.append(laps.back().Valid ? '1' : '0');
  out.append(',').append(f.OffTrack ? '1' : '0');
}

// Without a track (null) the lap columns are left out.
void AppendVariableCells(QByteArray& out, const TVariableLog& log, int32_t step) {
  const int n = static_cast<int>(log.Variables().size());
  for (int v = 0; v < n; ++v) {
    out.append(',');
    if (log.HasValue(step, v)) Append(out, static_cast<float>(log.Value(step, v)));
  }
}

// Without a track (null) the lap columns are left out, without variables theirs.
bool WriteCsv(const QString& path, const TPath* track, const TRecords& records, int32_t stepMs,
              QString& error, const TVariableLog* variables) {
  const int32_t sensors = records.SensorCount > 0 ? records.SensorCount : 0;
  // The header and every row grow with the readings' columns: no more than a run can
  // record (the reader refuses larger counts), so that a row stays below 400 KB.
  if (sensors > MaxLightSensors) {
    error = QStringLiteral("传感器数 %1 超出上限 %2").arg(sensors).arg(MaxLightSensors);
    return false;
  }
  TAtomicFile file(path);
  if (!file.Open()) {
    error = file.Error();
    return false;
  }
  const int32_t kept = std::min(sensors, records.Stride());
  // A log that does not belong to these records (another count of steps) is left out.
  if (variables && variables->Steps() != records.Count()) variables = nullptr;
  QByteArray out = Header(sensors, track != nullptr, variables);
  TLapTracker laps;
  if (track) laps.Start(*track);
  bool ok = true;
  for (int32_t i = 0; i < records.Count() && ok; ++i) {
    Append(out, i);
    out.append(',');
    Append(out, (static_cast<double>(i) + 1) * stepMs / 1000.0);
    for (int k = 0; k < 7; ++k) {
      out.append(',');
      Append(out, records.Fields(i)[k]);
    }
    for (int32_t k = 0; k < sensors; ++k) {
      out.append(',');
      Append(out, k < kept ? static_cast<int>(records.Readings(i)[k]) : 0);
    }
    if (track) {
      laps.AddStep(records.Position(i), records.Fields(i)[6], stepMs);
      AppendLapCells(out, laps.Figures(), laps.Laps());
    }
    if (variables) AppendVariableCells(out, *variables, i);
    out.append('\n');
    if (out.size() >= ChunkBytes) {
      ok = file.Write(out.constData(), static_cast<size_t>(out.size()));
      out.clear();
    }
  }
  if (ok) ok = file.Write(out.constData(), static_cast<size_t>(out.size())) && file.Commit();
  if (!ok) error = file.Error();
  return ok;
}

}  // namespace

bool WriteRecordCsv(const QString& path, const TRecords& records, int32_t stepMs, QString& error) {
  return WriteCsv(path, nullptr, records, stepMs, error, nullptr);
}

bool WriteRecordCsv(const QString& path, const TPath& track, const TRecords& records,
                    int32_t stepMs, QString& error, const TVariableLog* variables) {
  return WriteCsv(path, &track, records, stepMs, error, variables);
}

}  // namespace k2
