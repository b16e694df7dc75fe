// compare: two records of one track compared by the distance along the track
// (uCompare.h): laps, lap by lap, per section of the track, and as a picture.
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "base/uSettings.h"
#include "base/uStream.h"
#include "car/uCar.h"
#include "cli/CliCommands.h"
#include "cli/CliFields.h"
#include "cli/CliOptions.h"
#include "cli/CompareChart.h"
#include "simulation/uCompare.h"
#include "simulation/uRecord.h"
#include "track/uPath.h"

namespace k2::cli {

namespace {

struct TLoaded {
  std::unique_ptr<TPath> Track =
      std::make_unique<TPath>(nullptr, 3000, nullptr, 6000, SettingsDefaults());
  std::unique_ptr<TCar> Car = std::make_unique<TCar>(nullptr, 2000, SettingsDefaults());
  TRecords Records;
  int32_t StepMs = 0;
};

bool Load(const QString& path, TLoaded& out, QString& error) {
  QByteArray bytes;
  TRecordNames names;
  if (!ReadWholeFile(path, bytes) ||
      !ReadRecordFile(bytes, names, out.StepMs, *out.Track, *out.Car, out.Records)) {
    error = path + QStringLiteral(": 仿真记录文件打开错误！") + WithSpace(LastReadError());
    return false;
  }
  return true;
}

void OptionalDouble(TJsonWriter& w, const char* key, const std::optional<double>& v) {
  if (v)
    w.Key(key).Double(*v);
  else
    w.Key(key).Null();
}

void Doubles(TJsonWriter& w, const char* key, const std::vector<double>& v) {
  w.Key(key).BeginArray();
  for (double x : v) w.Double(x);
  w.EndArray();
}

QString Seconds(const std::optional<double>& v) {
  return v ? QString::number(*v, 'f', 3) : QStringLiteral("-");
}

std::optional<double> Best(const std::vector<TLap>& laps) {
  std::optional<double> best;
  for (const TLap& l : laps)
    if (l.Valid && (!best || l.TimeS < *best)) best = l.TimeS;
  return best;
}

void PrintText(const TComparison& c, const QString& a, const QString& b,
               const std::optional<double>& bestA, const std::optional<double>& bestB) {
  std::printf("A %s: %zu laps, best %s s\n", a.toUtf8().constData(), c.LapTimesA.size(),
              Seconds(bestA).toUtf8().constData());
  std::printf("B %s: %zu laps, best %s s\n", b.toUtf8().constData(), c.LapTimesB.size(),
              Seconds(bestB).toUtf8().constData());
  std::printf("\nlap      A (s)     B (s)   B-A (s)\n");
  const size_t laps = std::max(c.LapTimesA.size(), c.LapTimesB.size());
  for (size_t k = 0; k < laps; ++k) {
    const auto at = [&](const std::vector<double>& v) {
      return k < v.size() ? std::optional<double>(v[k]) : std::nullopt;
    };
    std::printf("%3zu %10s %9s %9s\n", k + 1, Seconds(at(c.LapTimesA)).toUtf8().constData(),
                Seconds(at(c.LapTimesB)).toUtf8().constData(),
                Seconds(at(c.LapDelta)).toUtf8().constData());
  }
  std::printf("\nsection        A (s)     B (s)   B-A (s)\n");
  for (const TSectionTimes& s : c.Sections) {
    const std::optional<double> delta =
        s.TimeA && s.TimeB ? std::optional<double>(*s.TimeB - *s.TimeA) : std::nullopt;
    std::printf("%3d %-5s %10s %9s %9s\n", s.Element, s.Arc ? "arc" : "line",
                Seconds(s.TimeA).toUtf8().constData(), Seconds(s.TimeB).toUtf8().constData(),
                Seconds(delta).toUtf8().constData());
  }
}

void PrintJson(const TComparison& c) {
  TJsonWriter w;
  w.BeginObject();
  w.Key("laps_a").Int(static_cast<int64_t>(c.LapTimesA.size()));
  w.Key("laps_b").Int(static_cast<int64_t>(c.LapTimesB.size()));
  Doubles(w, "lap_times_a_s", c.LapTimesA);
  Doubles(w, "lap_times_b_s", c.LapTimesB);
  Doubles(w, "lap_delta_s", c.LapDelta);
  w.Key("sections").BeginArray();
  for (const TSectionTimes& s : c.Sections) {
    w.BeginObject();
    w.Key("element").Int(s.Element);
    w.Key("kind").String(s.Arc ? "arc" : "line");
    OptionalDouble(w, "time_a_s", s.TimeA);
    OptionalDouble(w, "time_b_s", s.TimeB);
    OptionalDouble(w, "delta_s",
                   s.TimeA && s.TimeB ? std::optional<double>(*s.TimeB - *s.TimeA) : std::nullopt);
    w.EndObject();
  }
  w.EndArray();
  w.Key("aligned").BeginArray();
  for (const TAlignedSample& x : c.Aligned) {
    w.BeginObject();
    w.Key("progress_mm").Double(x.ProgressMm);
    w.Key("dt_s").Double(x.DtS);
    w.Key("speed_a").Float(x.SpeedA);
    w.Key("speed_b").Float(x.SpeedB);
    w.Key("warp_a").Float(x.WarpA);
    w.Key("warp_b").Float(x.WarpB);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  std::printf("%s\n", w.Text().c_str());
}

}  // namespace

int CmdCompare(const QStringList& args) {
  TCommandLine line({"compare", "A.krf B.krf",
                     "Compares run B with run A on the same track by the distance along the\n"
                     "track: laps, the lap-by-lap difference and the time each took on each\n"
                     "section (element) of the track."},
                    {Flag("json", "print the comparison as one JSON object"),
                     Valued("png", "OUT.png", "draw the comparison as a picture"),
                     Valued("lap", "N", "compare the N-th lap of both runs only")});
  if (!line.Parse(args)) return line.Code();
  const QStringList files = line.Positional();
  if (files.size() != 2) return Fail(QStringLiteral("compare takes A.krf and B.krf (see --help)"));
  int32_t lap = 0;
  if (line.IsSet("lap")) {
    bool ok = false;
    lap = line.Value("lap").toInt(&ok);
    if (!ok || lap < 1) return Fail(QStringLiteral("--lap: a whole number from 1"));
  }
  TLoaded a, b;
  QString error;
  if (!Load(files[0], a, error) || !Load(files[1], b, error)) return Fail(error);
  if (!SameElements(*a.Track, *b.Track))
    return Fail(files[1] + QStringLiteral(": 两个仿真记录的赛道不同！（") + FilePart(files[0]) +
                QStringLiteral(" 的赛道有 %1 个元素，").arg(a.Track->Elements.size()) +
                FilePart(files[1]) +
                QStringLiteral(" 的有 %1 个，或者元素不同）").arg(b.Track->Elements.size()));
  TComparison c;
  if (!CompareRuns(*a.Track, a.Records, a.StepMs, b.Records, b.StepMs, lap, c, error))
    return Fail(error);
  if (line.IsSet("png")) {
    TCompareInput in;
    in.Track = a.Track.get();
    in.A = &a.Records;
    in.B = &b.Records;
    in.NameA = FilePart(files[0]);
    in.NameB = FilePart(files[1]);
    in.Result = &c;
    const int code = WritePng(DrawComparison(in), line.Value("png"));
    if (code != ExitOk) return code;
  }
  TRunTrace ta, tb;
  ta.Build(*a.Track, a.Records, a.StepMs);
  tb.Build(*b.Track, b.Records, b.StepMs);
  if (line.IsSet("json"))
    PrintJson(c);
  else
    PrintText(c, FilePart(files[0]), FilePart(files[1]), Best(ta.Laps()), Best(tb.Laps()));
  return std::fflush(stdout) == 0 ? ExitOk : ExitBadInput;
}

}  // namespace k2::cli
