#pragma once
// The results of a sweep in its folder: one JSON object per run and line, in files
// "results*.jsonl" (results.jsonl for a sweep without shards, results.K-of-N.jsonl
// for shard K of N), merged on reading.
//
// A line is written whole with one write() on a file opened for appending and locked
// by its writer, and counts only when it ends with its newline and reads as a result:
// a process killed in the middle of a line leaves a tail that no reader takes, and
// the next writer of that file cuts it off before it appends.  Readers take the first
// result of each run identifier, so that a run two shards both made counts once.
#include <QString>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace k2::cli {

class TJsonWriter;

struct TSweepResult {
  std::string Id, Track, Car, Judge;
  std::vector<std::pair<std::string, double>> Params;
  std::optional<uint32_t> Seed;  // the disturbances' seed of a plan with "seeds"
  int32_t Laps = 0;
  std::vector<double> LapTimesS;
  std::optional<double> BestLapS;  // the best valid lap
  int32_t OffTrackSteps = 0;
  float MaxWarp = 0;
  std::string EndedEarly;  // why the run ended before its course; empty: it did not
};

std::string ResultLine(const TSweepResult& r);
// False for a line that is not a whole result.
bool ParseResultLine(const std::string& line, TSweepResult& r);

// Every result in the folder's results files, by run identifier.  False with `error`
// only when the folder cannot be read.
bool ReadResults(const QString& dir, std::map<std::string, TSweepResult>& results, QString& error);

// One results file, appended to by the threads of one process.
class TResultsFile {
 public:
  ~TResultsFile();
  // Opens DIR/name for appending, locked against other writers, its unfinished last
  // line cut off.  False with `error` set.
  bool Open(const QString& dir, const QString& name, QString& error);
  // One line, whole, flushed to the file before it returns.
  bool Append(const TSweepResult& r, QString& error);

 private:
  int Fd = -1;
  QString Path;
  std::mutex Lock;
};

}  // namespace k2::cli
