#pragma once
// Two runs on the same track compared by the distance along the track rather than by
// time: where one gained or lost against the other.
//
// A run's distance after a step is n x L + s: the lap timing's progress s (uLaps.h)
// with n the net count of forward crossings of the start line, L the track's length.
// The time a run reached a distance d is that of the first step whose distance (the
// running maximum, so that a car pushed back does not reach a distance twice) is at
// least d, interpolated within the step from the step before (the run starts at d = 0,
// t = 0).  Everything is worked out from the records, so a saved record compares the
// same as the live run it holds.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "simulation/uLaps.h"

namespace k2 {

class TPath;
class TRecords;

// One run followed along a track.
class TRunTrace {
 public:
  void Build(const TPath& track, const TRecords& records, int32_t stepMs);
  double Reach() const { return Distance.empty() ? 0 : Distance.back(); }  // mm
  // When the run first reached d (s from its start); empty beyond its reach.
  std::optional<double> TimeAt(double d) const;
  // The record at which the run first reached d (the last one beyond its reach; -1
  // before its first step).
  int32_t IndexAt(double d) const;
  const std::vector<TLap>& Laps() const { return LapList; }
  double TrackLength() const { return Length; }
  // The distance reached after record `index` (0 before the first; the last beyond).
  double DistanceAt(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(Distance.size()); }

 private:
  std::vector<double> Distance;  // mm, per record, running maximum
  double StepS = 0;
  std::vector<TLap> LapList;
  double Length = 0;
};

// By how much run A is ahead of run B (s; negative: behind) when A shows record `ia`
// and B record `ib`, both at the same simulated time `nowS`: when A has come further, the
// time since A was where B is now; otherwise minus the time since B was where A is.
double LeadS(const TRunTrace& a, int32_t ia, const TRunTrace& b, int32_t ib, double nowS);

// Whether two tracks have the same elements (kinds and numbers, bit for bit), which is
// what makes two runs comparable.
bool SameElements(const TPath& a, const TPath& b);

struct TSectionTimes {
  int32_t Element = 0;
  bool Arc = false;
  std::optional<double> TimeA, TimeB;  // s; empty where a run did not pass it whole
};

struct TAlignedSample {
  double ProgressMm = 0;  // from the start of the window
  double DtS = 0;         // B's time less A's at this distance
  float SpeedA = 0, SpeedB = 0, WarpA = 0, WarpB = 0;
};

struct TComparison {
  std::vector<double> LapTimesA, LapTimesB;  // s, every lap of each run
  std::vector<double> LapDelta;              // B less A, for the laps both completed
  std::vector<TSectionTimes> Sections;       // per element, over the window
  std::vector<TAlignedSample> Aligned;       // every SampleMm of the window both reached
  double WindowStart = 0;                    // mm of distance
  double WindowEnd = 0;                      // mm, as far as both runs reached in it
};

constexpr double CompareSampleMm = 50;

// Compares run B with run A on `track` (both records' own tracks must have its
// elements).  lap 0: the whole runs; lap N: the N-th lap's distance of both (a run
// that did not reach it compares up to where it got).  False with `error` for a lap
// beyond both runs or an open track with lap > 0.
bool CompareRuns(const TPath& track, const TRecords& a, int32_t stepMsA, const TRecords& b,
                 int32_t stepMsB, int32_t lap, TComparison& out, QString& error);

}  // namespace k2
