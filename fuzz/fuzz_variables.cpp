// A record's companion file (.krv) as the replay page, export-csv and the window read it
// (TVariableLog::Read), then every value looked up and the log written and read again,
// which must give the same bits.
//
// The companion names its record by size and SHA-256, which no mutation finds: the
// target writes a record of its own and puts its size and digest into the input's head
// (bytes 8 to 48) before reading, so that everything after the head is reached.
#include <QCryptographicHash>
#include <QFile>
#include <cstring>

#include "FuzzSupport.h"
#include "simulation/uVariableLog.h"

namespace {

constexpr char RecordBytes[] = "the record this companion belongs to";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  k2::fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace k2;
  const QString record = fuzz::WriteInput(
      "input.krf", reinterpret_cast<const uint8_t*>(RecordBytes), sizeof RecordBytes - 1);
  QByteArray companion(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  uint32_t steps = 0;
  if (companion.size() >= 52) {
    const uint64_t recordSize = sizeof RecordBytes - 1;
    std::memcpy(companion.data() + 8, &recordSize, sizeof recordSize);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(RecordBytes, sizeof RecordBytes - 1), QCryptographicHash::Sha256);
    std::memcpy(companion.data() + 16, digest.constData(), 32);
    std::memcpy(&steps, companion.constData() + 48, sizeof steps);
  }
  // The record's step count is the reader's, which a real record bounds by its size.
  if (steps > 1000000) return 0;
  fuzz::WriteInput("input.krv", reinterpret_cast<const uint8_t*>(companion.constData()),
                   static_cast<size_t>(companion.size()));
  TVariableLog log;
  QString error;
  if (log.Read(record, static_cast<int32_t>(steps), error) != TVariableLog::TRead::Read) {
    if (log.Steps() != 0 || !log.Variables().empty() || !log.Params().empty() ||
        log.HasDisturbance())
      fuzz::Broken("a refused companion left something in the log");
    return 0;
  }
  const int variables = static_cast<int>(log.Variables().size());
  for (int32_t s = 0; s < log.Steps(); s += std::max(1, log.Steps() / 64))
    for (int v = 0; v < variables; ++v) (void)log.Value(s, v);
  for (size_t p = 0; p < log.Params().size(); ++p)
    (void)log.ParamValueAt(static_cast<int>(p), log.Steps());

  if (!log.Write(record, error)) fuzz::Broken("a companion read cannot be written again");
  TVariableLog again;
  if (again.Read(record, log.Steps(), error) != TVariableLog::TRead::Read ||
      again.Variables() != log.Variables() || again.Disturbance() != log.Disturbance())
    fuzz::Broken("a companion written does not read back");
  for (int32_t s = 0; s < log.Steps(); ++s)
    for (int v = 0; v < variables; ++v)
      if (again.Bits(s, v) != log.Bits(s, v)) fuzz::Broken("a value changed on the way back");
  return 0;
}
