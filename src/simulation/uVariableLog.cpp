#include "simulation/uVariableLog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/uFileSave.h"
#include "base/uStream.h"
#include "simulation/uModuleTalk.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the companion file is written as stored");

namespace k2 {

namespace {

constexpr char Magic[4] = {'K', '2', 'V', 'R'};
constexpr uint32_t Version = 1;
constexpr uint32_t DisturbedVersion = 2;  // with the disturbances
constexpr int MaxLoggedNames = 64;        // variables of one run, of every module it had
constexpr uint32_t CanonicalNaN = 0x7FC00000u;

uint32_t FloatBits(double value) {
  if (std::isnan(value)) return CanonicalNaN;
  const float f = static_cast<float>(value);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

bool SameBits(double a, double b) {
  uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// The record file's size and SHA-256, read in chunks.
bool RecordDigest(const QString& path, uint64_t& size, QByteArray& digest) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return false;
  size = static_cast<uint64_t>(f.size());
  digest = hash.result();
  return true;
}

// Little-endian pieces of the head.
template <class T>
void Put(QByteArray& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
void PutName(QByteArray& out, const QString& name) {
  const QByteArray bytes = name.toLatin1();
  Put<uint8_t>(out, static_cast<uint8_t>(bytes.size()));
  out.append(bytes);
}

// Reads the pieces back; any short read or bad name fails the reader.
class THeadReader {
 public:
  explicit THeadReader(const QByteArray& data) : Data(data) {}
  template <class T>
  T Get() {
    T v{};
    if (Pos + static_cast<qsizetype>(sizeof v) > Data.size()) {
      Bad = true;
      return v;
    }
    std::memcpy(&v, Data.constData() + Pos, sizeof v);
    Pos += static_cast<qsizetype>(sizeof v);
    return v;
  }
  QString GetName() {
    const uint8_t n = Get<uint8_t>();
    if (Bad || Pos + n > Data.size()) {
      Bad = true;
      return QString();
    }
    QString name = QString::fromLatin1(Data.constData() + Pos, n);
    Pos += n;
    if (!TModuleTalk::IsValidName(name)) Bad = true;
    return name;
  }
  QByteArray GetBytes(qsizetype n) {
    if (Pos + n > Data.size()) {
      Bad = true;
      return QByteArray();
    }
    QByteArray b = Data.mid(Pos, n);
    Pos += n;
    return b;
  }
  qsizetype Remaining() const { return Data.size() - Pos; }
  const char* Here() const { return Data.constData() + Pos; }
  bool Bad = false;

 private:
  const QByteArray& Data;
  qsizetype Pos = 0;
};

void PutDisturbance(QByteArray& out, const TDisturbance& d) {
  QByteArray items;
  uint8_t count = 0;
  for (const TDisturbSpec& spec : DisturbSpecs()) {
    if (!d.IsOn(spec.Id)) continue;
    PutName(items, QLatin1String(spec.Key));
    Put<double>(items, d.Get(spec.Id));
    ++count;
  }
  Put<uint8_t>(out, count);
  out.append(items);
  Put<uint32_t>(out, d.Seed);
}

// Every key known, none twice, every value within its limits.
bool GetDisturbance(THeadReader& r, TDisturbance& d) {
  d = TDisturbance{};
  d.Enabled = true;
  const uint8_t count = r.Get<uint8_t>();
  if (r.Bad || count == 0 || count > DisturbKeyCount) return false;
  QString ignored;
  for (uint8_t i = 0; i < count; ++i) {
    const QString key = r.GetName();
    const double value = r.Get<double>();
    const TDisturbSpec* spec = FindDisturbSpec(key);
    if (r.Bad || !spec || d.IsOn(spec->Id) || value == spec->Off || !d.Set(key, value, ignored))
      return false;
  }
  d.Seed = r.Get<uint32_t>();
  return !r.Bad;
}

}  // namespace

// The variables' floats, in chunks so that a long run never moves what it stored.
struct TVariableLog::TStore {
  static constexpr size_t ChunkBits = 16;
  static constexpr size_t Chunk = size_t{1} << ChunkBits;
  std::vector<std::unique_ptr<uint32_t[]>> Chunks;
  size_t Size = 0;

  void Push(uint32_t v) {
    if ((Size & (Chunk - 1)) == 0 && (Size >> ChunkBits) == Chunks.size())
      Chunks.push_back(std::make_unique<uint32_t[]>(Chunk));
    Chunks[Size >> ChunkBits][Size & (Chunk - 1)] = v;
    ++Size;
  }
  uint32_t At(size_t i) const { return Chunks[i >> ChunkBits][i & (Chunk - 1)]; }
};

TVariableLog::TVariableLog() : Store(std::make_unique<TStore>()) {}
TVariableLog::~TVariableLog() = default;
TVariableLog::TVariableLog(TVariableLog&&) noexcept = default;
TVariableLog& TVariableLog::operator=(TVariableLog&&) noexcept = default;

void TVariableLog::Clear() {
  Names.clear();
  First.clear();
  ParamList.clear();
  ChangeList.clear();
  LastValue.clear();
  TalkGeneration = ~0ull;
  ParamOf.clear();
  VariableOf.clear();
  StepCount = 0;
  Store = std::make_unique<TStore>();
}

void TVariableLog::AddQuietStep() {
  for (size_t v = 0; v < Names.size(); ++v) Store->Push(NoValue);
  ++StepCount;
}

int TVariableLog::Width(int32_t step) const {
  int n = 0;
  while (n < static_cast<int>(First.size()) && First[static_cast<size_t>(n)] <= step) ++n;
  return n;
}

size_t TVariableLog::RowStart(int32_t step) const {
  size_t start = 0;
  for (int32_t first : First)
    if (first < step) start += static_cast<size_t>(step - first);
  return start;
}

uint32_t TVariableLog::Bits(int32_t step, int variable) const {
  if (step < 0 || step >= StepCount || variable < 0 || variable >= Width(step)) return NoValue;
  return Store->At(RowStart(step) + static_cast<size_t>(variable));
}

double TVariableLog::Value(int32_t step, int variable) const {
  const uint32_t bits = Bits(step, variable);
  if (bits == NoValue) return std::numeric_limits<double>::quiet_NaN();
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

double TVariableLog::ParamValueAt(int p, int32_t step) const {
  double value = ParamList[static_cast<size_t>(p)].Value;
  for (const TParamChange& c : ChangeList)
    if (c.Param == p && c.Step <= step) value = c.Value;
  return value;
}

void TVariableLog::AddStep(const TModuleTalk& talk) {
  if (talk.Generation() != TalkGeneration) {
    TalkGeneration = talk.Generation();
    const auto& params = talk.Params();
    ParamOf.assign(params.size(), -1);
    for (size_t i = 0; i < params.size(); ++i) {
      const auto it = std::find_if(ParamList.begin(), ParamList.end(),
                                   [&](const TLoggedParam& p) { return p.Name == params[i].Name; });
      if (it == ParamList.end()) {
        ParamList.push_back({params[i].Name, params[i].Default, StepCount, params[i].Value});
        LastValue.push_back(params[i].Value);
        ParamOf[i] = static_cast<int>(ParamList.size() - 1);
        continue;
      }
      const int ours = static_cast<int>(it - ParamList.begin());
      ParamOf[i] = ours;
      if (!SameBits(LastValue[static_cast<size_t>(ours)], params[i].Value)) {
        ChangeList.push_back({StepCount, ours, params[i].Value});
        LastValue[static_cast<size_t>(ours)] = params[i].Value;
      }
    }
    const auto& variables = talk.Variables();
    VariableOf.assign(variables.size(), -1);
    for (size_t i = 0; i < variables.size(); ++i) {
      auto it = std::find(Names.begin(), Names.end(), variables[i]);
      if (it == Names.end() && Names.size() < MaxLoggedNames) {
        Names.push_back(variables[i]);
        First.push_back(StepCount);
        it = Names.end() - 1;
      }
      if (it != Names.end()) VariableOf[i] = static_cast<int>(it - Names.begin());
    }
  }
  uint32_t row[MaxLoggedNames];
  const size_t width = Names.size();
  std::fill_n(row, width, NoValue);
  uint32_t mask = talk.PlottedMask();
  while (mask != 0) {
    const int t = __builtin_ctz(mask);
    mask &= mask - 1;
    if (static_cast<size_t>(t) >= VariableOf.size() || VariableOf[static_cast<size_t>(t)] < 0)
      continue;
    row[VariableOf[static_cast<size_t>(t)]] = FloatBits(talk.Values()[static_cast<size_t>(t)]);
  }
  for (size_t v = 0; v < width; ++v) Store->Push(row[v]);
  ++StepCount;
}

QString TVariableLog::CompanionPath(const QString& recordPath) {
  // Only a record's own extension is replaced: any other name keeps its whole self, so
  // that the companion never is the record, nor the companion of another file.
  const QString suffix = QStringLiteral(".krf");
  if (recordPath.endsWith(suffix, Qt::CaseInsensitive) && recordPath.size() > suffix.size())
    return recordPath.left(recordPath.size() - suffix.size()) + QLatin1String(Extension);
  return recordPath + QLatin1String(Extension);
}

bool TVariableLog::Write(const QString& recordPath, QString& error) const {
  uint64_t size = 0;
  QByteArray digest;
  if (!RecordDigest(recordPath, size, digest)) {
    error = UnreadableFile(recordPath);
    return false;
  }
  QByteArray head;
  head.append(Magic, 4);
  // An undisturbed run's companion stays as it always was.
  const bool disturbed = HasDisturbance();
  Put<uint32_t>(head, disturbed ? DisturbedVersion : Version);
  Put<uint64_t>(head, size);
  head.append(digest);
  Put<uint32_t>(head, static_cast<uint32_t>(StepCount));
  if (disturbed) PutDisturbance(head, Disturbed);
  Put<uint32_t>(head, static_cast<uint32_t>(ParamList.size()));
  for (const TLoggedParam& p : ParamList) {
    PutName(head, p.Name);
    Put<double>(head, p.Default);
    Put<uint32_t>(head, static_cast<uint32_t>(p.FirstStep));
    Put<double>(head, p.Value);
  }
  Put<uint32_t>(head, static_cast<uint32_t>(ChangeList.size()));
  for (const TParamChange& c : ChangeList) {
    Put<uint32_t>(head, static_cast<uint32_t>(c.Step));
    Put<uint32_t>(head, static_cast<uint32_t>(c.Param));
    Put<double>(head, c.Value);
  }
  Put<uint32_t>(head, static_cast<uint32_t>(Names.size()));
  for (size_t v = 0; v < Names.size(); ++v) {
    PutName(head, Names[v]);
    Put<uint32_t>(head, static_cast<uint32_t>(First[v]));
  }
  TAtomicFile file(CompanionPath(recordPath), TReplace::Any);
  bool ok = file.Open() && file.Write(head.constData(), static_cast<size_t>(head.size()));
  for (size_t done = 0; ok && done < Store->Size; done += TStore::Chunk) {
    const size_t n = std::min(TStore::Chunk, Store->Size - done);
    ok = file.Write(reinterpret_cast<const char*>(Store->Chunks[done >> TStore::ChunkBits].get()),
                    n * sizeof(uint32_t));
  }
  if (ok && file.Commit()) return true;
  error = file.Error();
  return false;
}

TVariableLog::TRead TVariableLog::Read(const QString& recordPath, int32_t steps, QString& error) {
  Clear();
  Disturbed = TDisturbance{};
  const QString path = CompanionPath(recordPath);
  const QFileInfo info(path);
  if (!info.exists()) return TRead::Absent;
  // The most a companion of `steps` steps can hold: its head and parameters, a change of
  // every parameter at every step, every variable at every step.  Anything larger is
  // refused before it is read.
  const double most = 65536.0 + static_cast<double>(std::max(steps, 0)) *
                                    (TModuleTalk::MaxParams * 16.0 + MaxLoggedNames * 4.0);
  if (static_cast<double>(info.size()) > most) {
    error = QStringLiteral("变量文件已损坏");
    return TRead::Damaged;
  }
  QByteArray data;
  if (!ReadWholeFile(path, data)) {
    error = UnreadableFile(path);
    return TRead::Damaged;
  }
  THeadReader r(data);
  const QByteArray magic = r.GetBytes(4);
  const uint32_t version = r.Get<uint32_t>();
  if (r.Bad || magic != QByteArray(Magic, 4) ||
      (version != Version && version != DisturbedVersion)) {
    error = QStringLiteral("不是变量文件");
    return TRead::Damaged;
  }
  const uint64_t size = r.Get<uint64_t>();
  const QByteArray digest = r.GetBytes(32);
  uint64_t recordSize = 0;
  QByteArray recordDigest;
  if (!r.Bad && (!RecordDigest(recordPath, recordSize, recordDigest) || size != recordSize ||
                 digest != recordDigest || r.Get<uint32_t>() != static_cast<uint32_t>(steps))) {
    error = QStringLiteral("变量文件属于另一个仿真记录");
    return TRead::Foreign;
  }
  const auto fail = [&] {
    Clear();
    Disturbed = TDisturbance{};
    error = QStringLiteral("变量文件已损坏");
    return TRead::Damaged;
  };
  if (version == DisturbedVersion && !GetDisturbance(r, Disturbed)) return fail();
  const uint32_t params = r.Get<uint32_t>();
  if (r.Bad || params > static_cast<uint32_t>(TModuleTalk::MaxParams) * 4) return fail();
  for (uint32_t i = 0; i < params && !r.Bad; ++i) {
    TLoggedParam p;
    p.Name = r.GetName();
    p.Default = r.Get<double>();
    const uint32_t first = r.Get<uint32_t>();
    p.Value = r.Get<double>();
    if (first > static_cast<uint32_t>(steps)) return fail();
    p.FirstStep = static_cast<int32_t>(first);
    ParamList.push_back(p);
    LastValue.push_back(p.Value);
  }
  const uint32_t changes = r.Get<uint32_t>();
  if (r.Bad || changes > static_cast<uint64_t>(r.Remaining()) / 16) return fail();
  for (uint32_t i = 0; i < changes && !r.Bad; ++i) {
    const uint32_t step = r.Get<uint32_t>();
    const uint32_t param = r.Get<uint32_t>();
    const double value = r.Get<double>();
    if (step > static_cast<uint32_t>(steps) || param >= params) return fail();
    ChangeList.push_back({static_cast<int32_t>(step), static_cast<int32_t>(param), value});
  }
  const uint32_t variables = r.Get<uint32_t>();
  if (r.Bad || variables > static_cast<uint32_t>(MaxLoggedNames)) return fail();
  for (uint32_t v = 0; v < variables && !r.Bad; ++v) {
    Names.push_back(r.GetName());
    const uint32_t first = r.Get<uint32_t>();
    if (first > static_cast<uint32_t>(steps) ||
        (v > 0 && first < static_cast<uint32_t>(First.back())))
      return fail();
    First.push_back(static_cast<int32_t>(first));
  }
  if (r.Bad) return fail();
  StepCount = steps;
  const size_t values = RowStart(steps);
  if (static_cast<uint64_t>(r.Remaining()) != static_cast<uint64_t>(values) * sizeof(uint32_t))
    return fail();
  const char* p = r.Here();
  for (size_t i = 0; i < values; ++i) {
    uint32_t bits;
    std::memcpy(&bits, p + i * sizeof bits, sizeof bits);
    Store->Push(bits);
  }
  return TRead::Read;
}

bool SaveVariables(const QString& recordPath, const TVariableLog& log, QString& error) {
  const QString companion = TVariableLog::CompanionPath(recordPath);
  if (log.Empty() && !log.HasDisturbance()) {
    if (!QFileInfo::exists(companion) || QFile::remove(companion)) return true;
    error = QStringLiteral("旧的变量文件无法删除：") + companion;
    return false;
  }
  QString why;
  if (log.Write(recordPath, why)) return true;
  error = QStringLiteral("变量文件无法保存：") + why;
  return false;
}

}  // namespace k2
