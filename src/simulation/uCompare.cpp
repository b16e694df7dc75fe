#include "simulation/uCompare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simulation/uRecord.h"
#include "track/uPath.h"

namespace k2 {

void TRunTrace::Build(const TPath& track, const TRecords& records, int32_t stepMs) {
  TLapTracker tracker;
  tracker.Start(track);
  Length = tracker.Course().Length();
  StepS = stepMs / 1000.0;
  Distance.clear();
  Distance.reserve(static_cast<size_t>(records.Count()));
  double reach = 0;
  for (int32_t i = 0; i < records.Count(); ++i) {
    tracker.AddStep(records.Position(i), records.Fields(i)[6], stepMs);
    const double d = tracker.Net() * Length + tracker.Figures().ProgressMm;
    reach = std::max(reach, d);
    Distance.push_back(reach);
  }
  LapList = tracker.Laps();
}

int32_t TRunTrace::IndexAt(double d) const {
  const auto it = std::lower_bound(Distance.begin(), Distance.end(), d);
  if (it == Distance.end()) return static_cast<int32_t>(Distance.size()) - 1;
  return static_cast<int32_t>(it - Distance.begin());
}

std::optional<double> TRunTrace::TimeAt(double d) const {
  if (d <= 0) return 0.0;
  const auto it = std::lower_bound(Distance.begin(), Distance.end(), d);
  if (it == Distance.end()) return std::nullopt;
  const auto i = static_cast<size_t>(it - Distance.begin());
  const double d0 = i == 0 ? 0 : Distance[i - 1];
  const double t0 = static_cast<double>(i) * StepS;
  const double f = Distance[i] > d0 ? (d - d0) / (Distance[i] - d0) : 1;
  return t0 + f * StepS;
}

double TRunTrace::DistanceAt(int32_t index) const {
  if (index < 0 || Distance.empty()) return 0;
  return Distance[static_cast<size_t>(std::min<int32_t>(index, Count() - 1))];
}

double LeadS(const TRunTrace& a, int32_t ia, const TRunTrace& b, int32_t ib, double nowS) {
  const double da = a.DistanceAt(ia), db = b.DistanceAt(ib);
  if (da >= db) return nowS - a.TimeAt(db).value_or(nowS);
  return -(nowS - b.TimeAt(da).value_or(nowS));
}

namespace {

// A float's bits: two files hold the same element only when every number is the same,
// bit for bit (a NaN included).
uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

bool SamePoint(TPointF p, TPointF q) { return Bits(p.X) == Bits(q.X) && Bits(p.Y) == Bits(q.Y); }

}  // namespace

bool SameElements(const TPath& a, const TPath& b) {
  if (a.Elements.size() != b.Elements.size()) return false;
  for (size_t i = 0; i < a.Elements.size(); ++i) {
    const TPathElement& x = *a.Elements[i];
    const TPathElement& y = *b.Elements[i];
    if (x.Kind != y.Kind || !SamePoint(x.StartPoint, y.StartPoint) ||
        !SamePoint(x.EndPoint, y.EndPoint))
      return false;
    if (x.Kind == TElementKind::Arc) {
      const auto& p = static_cast<const TArcData&>(x);
      const auto& q = static_cast<const TArcData&>(y);
      if (!SamePoint(p.Center, q.Center) || Bits(p.Radius) != Bits(q.Radius) ||
          Bits(p.StartAngle) != Bits(q.StartAngle) || p.SweepAngle != q.SweepAngle)
        return false;
    }
  }
  return true;
}

bool CompareRuns(const TPath& track, const TRecords& a, int32_t stepMsA, const TRecords& b,
                 int32_t stepMsB, int32_t lap, TComparison& out, QString& error) {
  out = TComparison();
  TRunTrace ta, tb;
  ta.Build(track, a, stepMsA);
  tb.Build(track, b, stepMsB);
  for (const TLap& l : ta.Laps()) out.LapTimesA.push_back(l.TimeS);
  for (const TLap& l : tb.Laps()) out.LapTimesB.push_back(l.TimeS);
  for (size_t k = 0; k < std::min(out.LapTimesA.size(), out.LapTimesB.size()); ++k)
    out.LapDelta.push_back(out.LapTimesB[k] - out.LapTimesA[k]);

  TCourse course;
  course.Build(track);
  const double length = course.Length();
  double start = 0, end = std::min(ta.Reach(), tb.Reach());
  if (lap > 0) {
    if (!course.Closed()) {
      error = QStringLiteral("--lap: the track is not closed and has no laps");
      return false;
    }
    start = (lap - 1) * length;
    if (std::max(ta.Reach(), tb.Reach()) <= start) {
      error = QStringLiteral("--lap %1: neither run got that far").arg(lap);
      return false;
    }
    end = std::min(end, lap * length);
  }
  out.WindowStart = start;
  out.WindowEnd = std::max(start, end);

  // Time spent within [from, to] of distance, when the run passed it whole.
  const auto span = [](const TRunTrace& t, double from, double to) -> std::optional<double> {
    const auto t0 = t.TimeAt(from), t1 = t.TimeAt(to);
    if (!t0 || !t1) return std::nullopt;
    return *t1 - *t0;
  };
  const int64_t firstLap = length > 0 ? static_cast<int64_t>(std::floor(start / length)) : 0;
  for (int32_t e = 0; e < course.Count(); ++e) {
    TSectionTimes s;
    s.Element = e;
    s.Arc = track.Elements[static_cast<size_t>(e)]->Kind == TElementKind::Arc;
    for (int64_t j = firstLap; length > 0; ++j) {
      const double from = static_cast<double>(j) * length + course.ElementStart(e);
      const double to = from + course.ElementLength(e);
      if (to > out.WindowEnd + 1e-9) break;
      if (from < start - 1e-9) continue;
      const auto da = span(ta, from, to), db = span(tb, from, to);
      if (!da || !db) break;
      s.TimeA = s.TimeA.value_or(0) + *da;
      s.TimeB = s.TimeB.value_or(0) + *db;
    }
    out.Sections.push_back(s);
  }

  const double t0a = ta.TimeAt(start).value_or(0), t0b = tb.TimeAt(start).value_or(0);
  for (double d = start; d <= out.WindowEnd + 1e-9; d += CompareSampleMm) {
    const auto ra = ta.TimeAt(d), rb = tb.TimeAt(d);
    if (!ra || !rb) break;
    TAlignedSample x;
    x.ProgressMm = d - start;
    x.DtS = (*rb - t0b) - (*ra - t0a);
    const int32_t ia = std::max(0, ta.IndexAt(d)), ib = std::max(0, tb.IndexAt(d));
    if (a.Count() > 0) {
      x.SpeedA = a.Fields(ia)[4];
      x.WarpA = a.Fields(ia)[6];
    }
    if (b.Count() > 0) {
      x.SpeedB = b.Fields(ib)[4];
      x.WarpB = b.Fields(ib)[6];
    }
    out.Aligned.push_back(x);
  }
  return true;
}

}  // namespace k2
