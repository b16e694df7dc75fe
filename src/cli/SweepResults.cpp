#include "cli/SweepResults.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "cli/CliJson.h"

namespace k2::cli {

namespace {

bool ToDouble(const TJsonValue& v, double& out) {
  if (v.Type != TJsonValue::TType::Number) return false;
  const char* end = v.Text.data() + v.Text.size();
  const auto r = std::from_chars(v.Text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end;
}

bool ToInt(const TJsonValue& v, int32_t& out) {
  double d = 0;
  if (!ToDouble(v, d) || !(d >= INT32_MIN && d <= INT32_MAX) || d != std::floor(d)) return false;
  out = static_cast<int32_t>(d);
  return true;
}

bool ToText(const TJsonValue* v, std::string& out) {
  if (!v || v->Type != TJsonValue::TType::String) return false;
  out = v->Text;
  return true;
}

}  // namespace

std::string ResultLine(const TSweepResult& r) {
  TJsonWriter w;
  w.BeginObject();
  w.Key("id").String(r.Id);
  w.Key("track").String(r.Track);
  w.Key("car").String(r.Car);
  w.Key("judge").String(r.Judge);
  w.Key("params").BeginObject();
  for (const auto& [name, value] : r.Params) w.Key(name.c_str()).Double(value);
  w.EndObject();
  if (r.Seed) w.Key("seed").Int(*r.Seed);
  w.Key("laps").Int(r.Laps);
  w.Key("lap_times_s").BeginArray();
  for (double t : r.LapTimesS) w.Double(t);
  w.EndArray();
  if (r.BestLapS)
    w.Key("best_lap_s").Double(*r.BestLapS);
  else
    w.Key("best_lap_s").Null();
  w.Key("off_track_steps").Int(r.OffTrackSteps);
  w.Key("max_warp").Float(r.MaxWarp);
  if (r.EndedEarly.empty())
    w.Key("ended_early").Null();
  else
    w.Key("ended_early").String(r.EndedEarly);
  w.EndObject();
  return w.Text() + "\n";
}

bool ParseResultLine(const std::string& line, TSweepResult& r) {
  TJsonValue v;
  QString error;
  if (!ParseJson(line, v, error) || !v.IsObject()) return false;
  r = TSweepResult();
  if (!ToText(v.Find("id"), r.Id) || r.Id.empty() || !ToText(v.Find("track"), r.Track) ||
      !ToText(v.Find("car"), r.Car) || !ToText(v.Find("judge"), r.Judge))
    return false;
  const TJsonValue* params = v.Find("params");
  const TJsonValue* laps = v.Find("laps");
  const TJsonValue* times = v.Find("lap_times_s");
  const TJsonValue* best = v.Find("best_lap_s");
  const TJsonValue* off = v.Find("off_track_steps");
  const TJsonValue* warp = v.Find("max_warp");
  const TJsonValue* ended = v.Find("ended_early");
  if (!params || !params->IsObject() || !laps || !ToInt(*laps, r.Laps) || !times ||
      !times->IsArray() || !best || !off || !ToInt(*off, r.OffTrackSteps) || !warp || !ended)
    return false;
  for (const auto& [name, value] : params->Members) {
    double d = 0;
    if (!ToDouble(value, d)) return false;
    r.Params.emplace_back(name, d);
  }
  if (const TJsonValue* seed = v.Find("seed")) {
    double s = 0;
    if (!ToDouble(*seed, s) || !(s >= 0 && s <= 4294967295.0) || s != std::floor(s)) return false;
    r.Seed = static_cast<uint32_t>(s);
  }
  for (const TJsonValue& t : times->Items) {
    double d = 0;
    if (!ToDouble(t, d)) return false;
    r.LapTimesS.push_back(d);
  }
  double d = 0;
  if (!best->IsNull()) {
    if (!ToDouble(*best, d)) return false;
    r.BestLapS = d;
  }
  if (!ToDouble(*warp, d)) return false;
  r.MaxWarp = static_cast<float>(d);
  if (!ended->IsNull() && !ToText(ended, r.EndedEarly)) return false;
  return true;
}

bool ReadResults(const QString& dir, std::map<std::string, TSweepResult>& results, QString& error) {
  const QDir folder(dir);
  if (!folder.exists()) return true;  // nothing run yet
  const QStringList files =
      folder.entryList({QStringLiteral("results*.jsonl")}, QDir::Files, QDir::Name);
  for (const QString& name : files) {
    QFile f(folder.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) {
      error = f.fileName() + QStringLiteral(": ") + f.errorString();
      return false;
    }
    const QByteArray bytes = f.readAll();
    qsizetype start = 0;
    for (qsizetype end; (end = bytes.indexOf('\n', start)) >= 0; start = end + 1) {
      TSweepResult r;
      if (ParseResultLine(bytes.mid(start, end - start).toStdString(), r))
        results.emplace(r.Id, std::move(r));
    }
  }
  return true;
}

TResultsFile::~TResultsFile() {
  if (Fd >= 0) close(Fd);
}

bool TResultsFile::Open(const QString& dir, const QString& name, QString& error) {
  Path = QDir(dir).filePath(name);
  const QByteArray native = QFile::encodeName(Path);
  Fd = open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (Fd < 0) {
    error = Path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  if (flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    error =
        Path + QStringLiteral(": another sweep is writing this file (the same shard runs twice?)");
    return false;
  }
  // A line a killed writer left unfinished is cut off, so that the next starts afresh.
  const off_t size = lseek(Fd, 0, SEEK_END);
  off_t keep = size;
  char c = 0;
  while (keep > 0 && pread(Fd, &c, 1, keep - 1) == 1 && c != '\n') --keep;
  if (keep != size && ftruncate(Fd, keep) != 0) {
    error = Path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

bool TResultsFile::Append(const TSweepResult& r, QString& error) {
  const std::string line = ResultLine(r);
  std::lock_guard<std::mutex> hold(Lock);
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(Fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace k2::cli
