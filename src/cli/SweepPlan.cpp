#include "cli/SweepPlan.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/uStream.h"
#include "cli/CliDisturb.h"
#include "cli/CliJson.h"
#include "simulation/uModuleTalk.h"

namespace k2::cli {

namespace {

constexpr int64_t MaxValuesPerAxis = 1000000;

// The n-th number (from 1) of the SplitMix64 sequence from `seed`, uniform in [0, 1)
// with 53 bits: defined here, so that every machine draws the same, and drawn on
// demand, so that a plan of many samples keeps none of them.
double Draw(uint64_t seed, uint64_t n) {
  uint64_t z = seed + n * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

int64_t SaturatingProduct(int64_t a, int64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > std::numeric_limits<int64_t>::max() / b ? std::numeric_limits<int64_t>::max() : a * b;
}

// Shortest text that reads back to the same double, as every machine writes it.
std::string DoubleText(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool Number(const TJsonValue& v, const QString& name, double& out, QString& error) {
  return GetDouble(v, name, out, error);
}

bool Whole(const TJsonValue& v, const QString& name, int64_t lo, int64_t hi, int64_t& out,
           QString& error) {
  double d = 0;
  if (!Number(v, name, d, error)) return false;
  if (d != std::floor(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi)) {
    error = name + QStringLiteral(": a whole number from %1 to %2").arg(lo).arg(hi);
    return false;
  }
  out = static_cast<int64_t>(d);
  return true;
}

bool Paths(const TJsonValue* v, const char* key, std::vector<std::string>& out, QString& error) {
  const QString name = QString::fromLatin1(key);
  if (!v) {
    error = name + QStringLiteral(": missing");
    return false;
  }
  if (!v->IsArray() || v->Items.empty()) {
    error = name + QStringLiteral(": a list of at least one file, please");
    return false;
  }
  for (size_t i = 0; i < v->Items.size(); ++i) {
    std::string path;
    if (!GetString(v->Items[i], name + QStringLiteral("[%1]").arg(i), path, error)) return false;
    if (path.empty()) {
      error = name + QStringLiteral("[%1]: an empty path").arg(i);
      return false;
    }
    out.push_back(path);
  }
  return true;
}

}  // namespace

bool TSweepPlan::Load(const QString& path, QString& error) {
  QByteArray bytes;
  if (!ReadWholeFile(path, bytes)) {
    error = path + QStringLiteral(": ") + UnreadableFile(path);
    return false;
  }
  if (!Parse(bytes.toStdString(), QFileInfo(path).absolutePath(), error)) {
    error = path + QStringLiteral(": ") + error;
    return false;
  }
  return true;
}

bool TSweepPlan::Parse(const std::string& text, const QString& folder, QString& error) {
  *this = TSweepPlan();
  Source = text;
  Folder = folder;
  TJsonValue doc;
  if (!ParseJson(text, doc, error)) return false;
  if (!doc.IsObject()) {
    error = QStringLiteral("a plan is a JSON object");
    return false;
  }
  if (!OnlyKeys(doc, QString(),
                {"tracks", "cars", "judges", "params", "samples", "seed", "time_s", "laps",
                 "step_ms", "disturb", "seeds"},
                error))
    return false;
  if (!Paths(doc.Find("tracks"), "tracks", TrackList, error) ||
      !Paths(doc.Find("cars"), "cars", CarList, error) ||
      !Paths(doc.Find("judges"), "judges", JudgeList, error))
    return false;
  int64_t n = 0;
  if (const TJsonValue* v = doc.Find("step_ms")) {
    if (!Whole(*v, "step_ms", 10, 10000, n, error)) return false;
    Step = static_cast<int32_t>(n);
  }
  if (const TJsonValue* v = doc.Find("time_s")) {
    if (!Number(*v, "time_s", Time, error)) return false;
  }
  // The simulated time is a signed 32-bit count of milliseconds.
  if (!(Time * 1000 >= Step) || Time * 1000 > std::numeric_limits<int32_t>::max()) {
    error = QStringLiteral("time_s: from one step to %1 s")
                .arg(std::numeric_limits<int32_t>::max() / 1000);
    return false;
  }
  StepCount = std::llround(Time * 1000 / Step);
  if (const TJsonValue* v = doc.Find("laps")) {
    if (!Whole(*v, "laps", 0, std::numeric_limits<int32_t>::max(), LapCount, error)) return false;
  }
  int64_t samples = 0, seed = 1;
  if (const TJsonValue* v = doc.Find("samples")) {
    if (!Whole(*v, "samples", 0, MaxRunsUnforced * 100, samples, error)) return false;
  }
  if (const TJsonValue* v = doc.Find("seed")) {
    if (!Whole(*v, "seed", 0, int64_t{1} << 53, seed, error)) return false;
  }
  Seed = static_cast<uint64_t>(seed);
  if (const TJsonValue* v = doc.Find("params")) {
    if (!ReadParams(*v, error)) return false;
  }
  if (!ReadDisturbance(doc, error)) return false;
  if (samples > 0) {
    if (Axes.empty()) {
      error = QStringLiteral("samples: draws parameter sets, but params is empty");
      return false;
    }
    Sampled = true;
    SetCount = samples;
  } else {
    SetCount = 1;
    for (const TAxis& a : Axes)
      SetCount = SaturatingProduct(SetCount, static_cast<int64_t>(a.Values.size()));
  }
  Count =
      SaturatingProduct(SaturatingProduct(SaturatingProduct(static_cast<int64_t>(TrackList.size()),
                                                            static_cast<int64_t>(CarList.size())),
                                          static_cast<int64_t>(JudgeList.size())),
                        SetCount);
  Count = SaturatingProduct(Count, std::max<int64_t>(static_cast<int64_t>(Seeds.size()), 1));
  return true;
}

bool TSweepPlan::ReadDisturbance(const TJsonValue& doc, QString& error) {
  if (const TJsonValue* v = doc.Find("disturb")) {
    if (!DisturbanceFromJson(*v, QStringLiteral("disturb"), Disturb, error)) return false;
  }
  const TJsonValue* seeds = doc.Find("seeds");
  if (!seeds) return true;
  if (!doc.Find("disturb")) {
    error = QStringLiteral("seeds: seeds the disturbances of \"disturb\", which the plan lacks");
    return false;
  }
  if (!seeds->IsArray() || seeds->Items.empty()) {
    error = QStringLiteral("seeds: a list of whole numbers from 0 to 4294967295");
    return false;
  }
  for (size_t i = 0; i < seeds->Items.size(); ++i) {
    int64_t seed = 0;
    if (!Whole(seeds->Items[i], QStringLiteral("seeds[%1]").arg(i), 0, 4294967295ll, seed, error))
      return false;
    Seeds.push_back(static_cast<uint32_t>(seed));
  }
  return true;
}

bool TSweepPlan::ReadParams(const TJsonValue& params, QString& error) {
  if (!params.IsObject()) {
    error = QStringLiteral("params: an object of parameter names, please");
    return false;
  }
  if (params.Members.size() > static_cast<size_t>(TModuleTalk::MaxParams)) {
    error = QStringLiteral("params: at most %1 parameters (a module has no more)")
                .arg(TModuleTalk::MaxParams);
    return false;
  }
  for (const auto& [key, value] : params.Members) {
    const QString name = QStringLiteral("params.") + QString::fromStdString(key);
    if (!TModuleTalk::IsValidName(QString::fromStdString(key))) {
      error = name + QStringLiteral(": a name is 1 to 31 ASCII letters, digits or _");
      return false;
    }
    TAxis axis;
    axis.Name = key;
    if (value.IsArray()) {
      if (value.Items.empty()) {
        error = name + QStringLiteral(": an empty list");
        return false;
      }
      for (size_t i = 0; i < value.Items.size(); ++i) {
        double d = 0;
        if (!Number(value.Items[i], name + QStringLiteral("[%1]").arg(i), d, error)) return false;
        axis.Values.push_back(d);
      }
    } else if (value.IsObject()) {
      if (!OnlyKeys(value, name, {"from", "to", "step"}, error)) return false;
      double step = 0;
      for (const char* k : {"from", "to", "step"})
        if (!Member(value, k, name, error)) return false;
      if (!Number(*value.Find("from"), KeyPath(name, "from"), axis.From, error) ||
          !Number(*value.Find("to"), KeyPath(name, "to"), axis.To, error) ||
          !Number(*value.Find("step"), KeyPath(name, "step"), step, error))
        return false;
      const double intervals = (axis.To - axis.From) / step;
      const double whole = std::round(intervals);
      if (!(step > 0) || axis.To < axis.From ||
          std::fabs(intervals - whole) > 1e-9 * std::max(1.0, whole) || whole >= MaxValuesPerAxis) {
        error = name + QStringLiteral(": the range from %1 to %2 does not fit its step %3")
                           .arg(axis.From)
                           .arg(axis.To)
                           .arg(step);
        return false;
      }
      axis.Range = true;
      const auto points = static_cast<int64_t>(whole);
      for (int64_t j = 0; j < points; ++j) axis.Values.push_back(axis.From + j * step);
      axis.Values.push_back(axis.To);
    } else {
      error = name + QStringLiteral(": a list of values or {\"from\", \"to\", \"step\"}");
      return false;
    }
    Axes.push_back(std::move(axis));
  }
  return true;
}

std::vector<std::pair<std::string, double>> TSweepPlan::ParamSet(int64_t p) const {
  std::vector<std::pair<std::string, double>> set(Axes.size());
  if (Sampled) {
    for (size_t a = 0; a < Axes.size(); ++a) {
      const TAxis& x = Axes[a];
      const double u = Draw(Seed, static_cast<uint64_t>(p) * Axes.size() + a + 1);
      set[a] = {
          x.Name,
          x.Range
              ? x.From + u * (x.To - x.From)
              : x.Values[std::min(x.Values.size() - 1,
                                  static_cast<size_t>(u * static_cast<double>(x.Values.size())))]};
    }
    return set;
  }
  // The last parameter varies fastest.
  for (size_t a = Axes.size(); a-- > 0;) {
    const auto n = static_cast<int64_t>(Axes[a].Values.size());
    set[a] = {Axes[a].Name, Axes[a].Values[static_cast<size_t>(p % n)]};
    p /= n;
  }
  return set;
}

TSweepRun TSweepPlan::Run(int64_t index) const {
  TSweepRun r;
  r.Index = index;
  if (!Seeds.empty()) {
    const auto seeds = static_cast<int64_t>(Seeds.size());
    r.Seed = Seeds[static_cast<size_t>(index % seeds)];
    index /= seeds;
  }
  int64_t rest = index / SetCount;
  r.Params = ParamSet(index % SetCount);
  const auto judges = static_cast<int64_t>(JudgeList.size());
  const auto cars = static_cast<int64_t>(CarList.size());
  r.Judge = JudgeList[static_cast<size_t>(rest % judges)];
  rest /= judges;
  r.Car = CarList[static_cast<size_t>(rest % cars)];
  r.Track = TrackList[static_cast<size_t>(rest / cars)];

  std::string key = "kurvino2 sweep run\ntrack=" + r.Track + "\ncar=" + r.Car +
                    "\njudge=" + r.Judge + "\ntime_s=" + DoubleText(Time) +
                    "\nlaps=" + std::to_string(LapCount) + "\nstep_ms=" + std::to_string(Step) +
                    "\n";
  auto sorted = r.Params;
  std::sort(sorted.begin(), sorted.end());
  for (const auto& [name, value] : sorted) key += "param " + name + "=" + DoubleText(value) + "\n";
  // A plan without disturbances names its runs as before.
  if (Disturb.AnyOn()) {
    for (const TDisturbSpec& spec : DisturbSpecs())
      if (Disturb.IsOn(spec.Id))
        key += std::string("disturb ") + spec.Key + "=" + DoubleText(Disturb.Get(spec.Id)) + "\n";
    key += "seed=" + std::to_string(r.Seed ? *r.Seed : Disturb.Seed) + "\n";
  }
  r.Id = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256)
             .toHex()
             .left(16)
             .toStdString();
  return r;
}

std::string TSweepPlan::Fingerprint() const {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (int64_t i = 0; i < Count; ++i) hash.addData(QByteArray::fromStdString(Run(i).Id));
  return hash.result().toHex().toStdString();
}

QString TSweepPlan::Resolve(const std::string& path) const {
  return QDir(Folder).filePath(QString::fromStdString(path));
}

bool ParseShard(const QString& text, int64_t& k, int64_t& n, QString& error) {
  const QStringList parts = text.split(QLatin1Char('/'));
  bool okK = false, okN = false;
  if (parts.size() == 2) {
    k = parts[0].toLongLong(&okK);
    n = parts[1].toLongLong(&okN);
  }
  if (!okK || !okN || n < 1 || k < 0 || k >= n) {
    error = QStringLiteral("--shard %1: K/N with 0 <= K < N").arg(text);
    return false;
  }
  return true;
}

bool SlurmShard(int64_t& k, int64_t& n, bool& found, QString& error) {
  found = false;
  const QByteArray id = qgetenv("SLURM_ARRAY_TASK_ID");
  if (id.isEmpty()) return true;
  const QByteArray count = qgetenv("SLURM_ARRAY_TASK_COUNT");
  const QByteArray min = qgetenv("SLURM_ARRAY_TASK_MIN");
  const QByteArray max = qgetenv("SLURM_ARRAY_TASK_MAX");
  bool ok = false;
  int64_t task = id.toLongLong(&ok), first = 0, tasks = 0;
  bool okCount = false;
  if (!count.isEmpty()) tasks = count.toLongLong(&okCount);
  if (!min.isEmpty()) first = min.toLongLong();
  if (!okCount && !min.isEmpty() && !max.isEmpty()) {
    tasks = max.toLongLong(&okCount) - first + 1;
  }
  // Task ids MIN..MAX without gaps are the shards; an array with steps or a list of
  // ids is not (its tasks would leave shards out).
  if (okCount && !min.isEmpty() && !max.isEmpty() && max.toLongLong() - first + 1 != tasks)
    okCount = false;
  if (!ok || !okCount || tasks < 1 || task - first < 0 || task - first >= tasks) {
    error = QStringLiteral(
                "the Slurm array task (SLURM_ARRAY_TASK_ID %1, COUNT %2, MIN %3, MAX %4) "
                "gives no shard; give --shard K/N")
                .arg(QString::fromLatin1(id), QString::fromLatin1(count), QString::fromLatin1(min),
                     QString::fromLatin1(max));
    return false;
  }
  k = task - first;
  n = tasks;
  found = true;
  return true;
}

}  // namespace k2::cli
