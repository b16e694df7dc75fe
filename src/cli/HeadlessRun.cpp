#include "cli/HeadlessRun.h"

#include <algorithm>

#include "base/uStream.h"
#include "cli/CliCommands.h"
#include "simulation/uSimu.h"

namespace k2::cli {

namespace {

// Records are not kept: the caller wants the figures of a run, not its steps.
class TNoRecords : public IRecordSink {
 public:
  bool Add(const float (&)[7], const uint8_t*, int32_t) override { return true; }
};

// The loads as `run` makes them, each followed by Prepare; false with the reason.
bool Load(TSimu& sim, const THeadlessRun& run, THeadlessResult& r) {
  const auto fail = [&](const QString& file, const QString& message, const QString& why) {
    r.EndedEarly = (FilePart(file) + message + WithSpace(why)).toStdString();
    return false;
  };
  if (!sim.LoadTrack(run.Track))
    return fail(run.Track, QStringLiteral(": 赛道文件加载错误！"), sim.LoadError());
  sim.Prepare();
  sim.SetMaxSensorCount(run.MaxSensors);
  if (!sim.LoadCar(run.Car))
    return fail(run.Car, QStringLiteral(": 赛车文件加载错误！"), sim.LoadError());
  sim.Prepare();
  for (const auto& entry : run.Params)
    sim.Judge().Talk().SetValue(QString::fromStdString(entry.first), entry.second);
  sim.Judge().SetWorkDir(run.WorkDir);
  if (!sim.LoadJudge(run.Judge) || !sim.Prepare())
    return fail(run.Judge, QStringLiteral(": 决策文件加载错误！"),
                sim.LoadError().isEmpty() ? sim.Judge().FailureText() : sim.LoadError());
  const auto& registered = sim.Judge().Talk().Params();
  for (const auto& entry : run.Params) {
    const QString name = QString::fromStdString(entry.first);
    if (std::none_of(registered.begin(), registered.end(),
                     [&](const TModuleParam& p) { return p.Name == name; }))
      r.Unused.push_back(entry.first);
  }
  return true;
}

}  // namespace

THeadlessResult RunHeadless(const THeadlessRun& run, const std::atomic<bool>& stop) {
  THeadlessResult r;
  TSimu sim(nullptr, nullptr, nullptr, nullptr);
  sim.Judge().SetOutputSink(nullptr);
  sim.Judge().SetBatch(true);
  sim.SetLogVariables(false);
  sim.SetDisturbance(run.Disturb);
  if (!Load(sim, run, r)) return r;
  sim.SetStepMs(run.StepMs);
  TNoRecords sink;
  sim.SetRecordSink(&sink);
  for (int64_t done = 0; done < run.Steps; ++done) {
    if ((done & 1023) == 0 && stop.load(std::memory_order_relaxed)) {
      r.Dropped = true;
      return r;
    }
    if (sim.Advance() == TStepResult::JudgeFailed) {
      r.EndedEarly = (FilePart(run.Judge) +
                      QStringLiteral(": Judge()函数调用错误，请检查函数编写是否正确！ (step %1) %2")
                          .arg(done + 1)
                          .arg(sim.Judge().FailureText()))
                         .toStdString();
      break;
    }
    r.MaxWarp = std::max(r.MaxWarp, sim.Warp());
    const TLapFigures& now = sim.Laps().Figures();
    if ((run.Laps > 0 && now.Laps >= run.Laps) || (run.StopOffTrack && now.OffTrack)) break;
  }
  sim.Judge().EndTurn();
  const TLapFigures& f = sim.Laps().Figures();
  r.Laps = f.Laps;
  for (const TLap& lap : sim.Laps().Laps()) r.LapTimesS.push_back(lap.TimeS);
  r.BestLapS = f.BestLapS;
  r.OffTrackSteps = f.OffTrackSteps;
  r.SimMs = sim.TimeMs();
  return r;
}

}  // namespace k2::cli
