#pragma once
// A record file written while its run goes on.
//
// TRecordStream writes the head of the record file (names, step, track body, car record)
// once, then takes one record per step.  At every moment the file at the target path
// is a whole record file, byte for byte what WriteRecordFile would write for the
// records it holds, and its record count matches them; Close (or any checkpoint) makes
// it hold every record added.  A run that ends in any way leaves the steps up to its
// last checkpoint; one that ends through Close leaves all of them.  The records are not
// kept in memory beyond the last checkpoints.
//
// How: the file exists twice, as the target and as a spare temporary beside it (named
// like TAtomicFile's temporaries and locked the same way, so that another save's
// clean-up leaves it alone and removes it once a killed run left it).  A checkpoint
// appends the records that the spare lacks, writes its new count, and exchanges the two
// names in one rename (renameat2 RENAME_EXCHANGE): a reader, a crash or a kill sees
// the old whole file or the new whole file, never a file whose count and records
// disagree.  The old target becomes the spare and catches up at the next checkpoint.
// Each record is thus written twice and the folder holds two copies while the run
// goes on; a checkpoint costs two writes and one rename, so they are made at most
// every CheckpointInterval (and at Close), not after every step.
//
// On a file system without RENAME_EXCHANGE the spare is dropped and the target is
// written in place: records are appended, then the count is written.  The file is then
// whole after every checkpoint, but a process killed between those two writes leaves
// records after the counted ones.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>

#include "simulation/uRecord.h"

namespace k2 {

class TCar;
class TPath;
struct TRecordNames;

class TRecordStream : public IRecordSink {
 public:
  static constexpr std::chrono::milliseconds CheckpointInterval{10};

  TRecordStream() = default;
  // Removes the spare; the target keeps what its last checkpoint gave it.
  ~TRecordStream() override;
  TRecordStream(const TRecordStream&) = delete;
  TRecordStream& operator=(const TRecordStream&) = delete;

  // Creates the record file `path` with no records: the head for this track, car and
  // names, and `sensorCount` reading bytes per record.  A previous file of that name
  // is replaced only when the new one is whole.  False with Error() set on failure.
  bool Open(const QString& path, const TRecordNames& names, int32_t stepMs, const TPath& track,
            const TCar& car, int32_t sensorCount);
  // Adds one record (the seven fields of TRecords::Add and `count` readings, cut or
  // padded with zeros to the sensor count), and makes a checkpoint when one is due.
  // False when that checkpoint failed.  Throws std::bad_alloc only before the record
  // counts as added.
  bool Add(const float (&fields)[7], const uint8_t* readings, int32_t count) override;
  // Makes the file hold every record added.  False with Error() set on failure; the
  // file then holds the records of the last checkpoint that succeeded.
  bool Checkpoint();
  // The last checkpoint, flushed to disk; the spare is removed.  False with Error() set
  // when the records since the last checkpoint could not be written.
  bool Close();
  // Records added, and records the file holds.
  int32_t Count() const { return Added; }
  int32_t Saved() const { return Counts[0]; }
  const QString& Error() const { return Reason; }
  // For the tests, before Open: write as on a file system without RENAME_EXCHANGE.
  void WriteInPlace() { NoExchange = true; }

 private:
  bool Fail(int error);
  bool WriteAt(int fd, const char* data, size_t n, int64_t offset);
  // Brings file k up to every record added: appends what it lacks, writes its count.
  bool CatchUp(int k);
  // A checkpoint; with `sync` the target's data reach the disk first.
  bool Publish(bool sync);
  void DropSpare();

  // [0] the file named as the target, [1] the spare (absent in place).
  int Fds[2] = {-1, -1};
  int32_t Counts[2] = {0, 0};  // records each file holds and counts
  QByteArray Target;           // the file replaced, links resolved
  QByteArray Spare;            // the spare's name
  QByteArray Dir;
  int64_t HeadBytes = 0;  // bytes before the first record
  int32_t Sensors = 0;    // reading bytes per record
  int32_t Added = 0;
  // The records from PendingFrom on, as the file stores them; PendingFrom is the count
  // of the file furthest behind.
  std::vector<char> Pending;
  int32_t PendingFrom = 0;
  std::chrono::steady_clock::time_point LastCheckpoint;
  bool NoExchange = false;
  bool Failed = false;
  QString Reason;
};

}  // namespace k2
