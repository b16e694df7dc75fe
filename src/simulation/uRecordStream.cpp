#include "simulation/uRecordStream.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/uAssert.h"
#include "base/uFileSave.h"
#include "simulation/uRecord.h"

namespace k2 {

namespace {

bool SyncFd(int fd) { return fsync(fd) == 0 || errno == EINVAL; }

void SyncDir(const QByteArray& dir) {
  const int fd = open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

TRecordStream::~TRecordStream() {
  DropSpare();
  if (Fds[0] >= 0) close(Fds[0]);
}

bool TRecordStream::Fail(int error) {
  if (!Failed) Reason = SaveErrorText(error);
  Failed = true;
  return false;
}

bool TRecordStream::WriteAt(int fd, const char* data, size_t n, int64_t offset) {
  while (n > 0) {
    const ssize_t w = pwrite(fd, data, n, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    data += w;
    n -= static_cast<size_t>(w);
    offset += w;
  }
  return true;
}

void TRecordStream::DropSpare() {
  if (Fds[1] >= 0) close(Fds[1]);
  Fds[1] = -1;
  if (!Spare.isEmpty()) unlink(Spare.constData());
  Spare.clear();
}

bool TRecordStream::Open(const QString& path, const TRecordNames& names, int32_t stepMs,
                         const TPath& track, const TCar& car, int32_t sensorCount) {
  K2_ASSERT(Fds[0] < 0 && sensorCount >= 0);
  // The same target, refusals and permissions as every other save.
  TSaveTarget target;
  QString refusal;
  if (!ResolveSaveTarget(path, TReplace::Writable, target, refusal)) {
    if (refusal.isEmpty()) return Fail(errno);
    Failed = true;
    Reason = refusal;
    return false;
  }
  Target = target.Path;
  Dir = target.Dir;

  // The head is the file of no records: everything up to the record count.
  TRecords none;
  none.SensorCount = sensorCount;
  QByteArray head;
  QString unused;
  BuildRecordFile(names, stepMs, track, car, none, head, unused);
  HeadBytes = head.size();
  Sensors = sensorCount;

  // Both files are made and written before the first takes the target's name.
  QByteArray temps[2];
  const int files = NoExchange ? 1 : 2;
  bool ok = true;
  for (int k = 0; k < files && ok; ++k) {
    // The new file keeps the permissions of the one it replaces.
    Fds[k] = CreateClaimedTemp(Dir, target.Mode, temps[k]);
    if (Fds[k] < 0) {
      temps[k].clear();
      ok = Fail(errno);
      break;
    }
    ok = WriteAt(Fds[k], head.constData(), static_cast<size_t>(head.size()), 0);
  }
  if (ok && rename(temps[0].constData(), Target.constData()) != 0) ok = Fail(errno);
  if (!ok) {
    for (int k = 0; k < 2; ++k) {
      if (Fds[k] >= 0) close(Fds[k]);
      Fds[k] = -1;
      if (!temps[k].isEmpty()) unlink(temps[k].constData());
    }
    return false;
  }
  Spare = temps[1];
  LastCheckpoint = std::chrono::steady_clock::now();
  return true;
}

bool TRecordStream::Add(const float (&fields)[7], const uint8_t* readings, int32_t count) {
  K2_ASSERT(Fds[0] >= 0 && count >= 0 && Added < INT32_MAX);
  const size_t recordBytes = RecordFixedSize + static_cast<size_t>(Sensors);
  const size_t at = Pending.size();
  Pending.resize(at + recordBytes);  // the only step that may throw
  char* out = Pending.data() + at;
  for (float f : fields) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    qToLittleEndian(bits, out);
    out += sizeof bits;
  }
  const int32_t kept = std::min(count, Sensors);
  std::copy_n(readings, kept, out);
  std::fill(out + kept, out + Sensors, 0);
  ++Added;
  if (std::chrono::steady_clock::now() - LastCheckpoint < CheckpointInterval) return !Failed;
  return Checkpoint();
}

bool TRecordStream::CatchUp(int k) {
  const size_t recordBytes = RecordFixedSize + static_cast<size_t>(Sensors);
  const size_t skip = static_cast<size_t>(Counts[k] - PendingFrom) * recordBytes;
  const int64_t end = HeadBytes + static_cast<int64_t>(Counts[k]) * recordBytes;
  char count[4];
  qToLittleEndian(Added, count);
  // Records first, then the count that takes them in.
  if (!WriteAt(Fds[k], Pending.data() + skip, Pending.size() - skip, end) ||
      !WriteAt(Fds[k], count, sizeof count, HeadBytes - 4))
    return false;
  Counts[k] = Added;
  // What every file holds is no longer needed.
  const int32_t from = Fds[1] >= 0 ? std::min(Counts[0], Counts[1]) : Counts[0];
  Pending.erase(Pending.begin(), Pending.begin() + static_cast<ptrdiff_t>(from - PendingFrom) *
                                                       static_cast<ptrdiff_t>(recordBytes));
  PendingFrom = from;
  return true;
}

bool TRecordStream::Publish(bool sync) {
  if (Failed) return false;
  K2_ASSERT(Fds[0] >= 0);
  LastCheckpoint = std::chrono::steady_clock::now();
  if (Counts[0] == Added) return !sync || SyncFd(Fds[0]) || Fail(errno);
  if (Fds[1] >= 0) {
    if (!CatchUp(1) || (sync && !SyncFd(Fds[1]))) return Failed ? false : Fail(errno);
    if (renameat2(AT_FDCWD, Spare.constData(), AT_FDCWD, Target.constData(), RENAME_EXCHANGE) ==
        0) {
      // The caught-up file is the target now; the old target is the spare.
      std::swap(Fds[0], Fds[1]);
      std::swap(Counts[0], Counts[1]);
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Fail(errno);
    // The file system cannot exchange names: the target is written in place from now.
    DropSpare();
  }
  return CatchUp(0) && (!sync || SyncFd(Fds[0]) || Fail(errno));
}

bool TRecordStream::Checkpoint() { return Publish(false); }

bool TRecordStream::Close() {
  const bool ok = Publish(true);
  DropSpare();
  if (ok) SyncDir(Dir);
  if (Fds[0] >= 0) close(Fds[0]);
  Fds[0] = -1;
  return ok;
}

}  // namespace k2
