// kurvino2.Simulation's engine: one run, loaded and stepped as `kurvino2-cli run` does
// (the same loads, the same module host, sandbox and timeout), so that a run from
// Python gives the record bytes of the same run from the command line.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <QImage>
#include <cstring>
#include <memory>
#include <optional>

#include "base/uSettings.h"
#include "car/uCar.h"
#include "car/uMotor.h"
#include "cli/CliCommands.h"
#include "python/PyCommon.h"
#include "simulation/uRunView.h"
#include "simulation/uSimu.h"

namespace k2::py {

namespace py = pybind11;

py::tuple RecordArrays(const TRecords& records);  // PyFiles.cpp

namespace {

TDisturbance DisturbanceOf(const py::object& settings) {
  TDisturbance d;
  if (settings.is_none()) return d;
  d.Enabled = true;
  QString error;
  for (const auto& item : settings.cast<py::dict>()) {
    const std::string key = item.first.cast<std::string>();
    if (!d.Set(Q(key), item.second.cast<double>(), error)) throw TError(error);
  }
  return d;
}

class TPySimulation {
 public:
  TPySimulation(const std::string& track, const std::string& car,
                const std::optional<std::string>& judge, int32_t stepMs, const py::object& params,
                bool sandbox, int32_t timeoutMs, const py::object& disturb, bool views)
      : Draw(views ? MakeViewRaster(SimuMainViewSize) : QImage()),
        Sim(views ? &Draw : nullptr, nullptr, nullptr, nullptr) {
    // The command-line tool's limits.
    if (stepMs < 10 || stepMs > 10000)
      throw TError(QStringLiteral("step_ms: a whole number of ms from 10 to 10000"));
    if (timeoutMs < 1 || timeoutMs > 3600000)
      throw TError(QStringLiteral("timeout_ms: a whole number of ms from 1 to 3600000"));
    Sim.SetDisturbance(DisturbanceOf(disturb));
    Sim.Judge().SetTimeoutMs(timeoutMs);
    Sim.Judge().SetSandbox(sandbox);
    Sim.Judge().SetOutputSink(nullptr);
    if (!Sim.LoadTrack(Q(track)))
      throw TError(Q(track) + QStringLiteral(": 赛道文件加载错误！") +
                   cli::WithSpace(Sim.LoadError()));
    Sim.Prepare();
    Sim.SetMaxSensorCount(ReadRules(MainSettingsPath()).MaxSensorCount);
    if (!Sim.LoadCar(Q(car)))
      throw TError(Q(car) + QStringLiteral(": 赛车文件加载错误！") +
                   cli::WithSpace(Sim.LoadError()));
    Sim.Prepare();
    if (judge) LoadJudge(Q(*judge), params);
    Sim.SetStepMs(stepMs);
  }

  // One step: without a module the commands (0..65535, as a module's cells) drive it.
  py::dict Step(std::optional<int> motor, std::optional<int> steer) {
    if (Sim.JudgeLoaded()) {
      if (motor || steer)
        throw TError(QStringLiteral("step: the module gives the commands; call step() alone"));
    } else {
      if (!motor || !steer)
        throw TError(QStringLiteral("step: without a module give motor= and steer= (0..65535)"));
      if (*motor < 0 || *motor > 65535 || *steer < 0 || *steer > 65535)
        throw TError(QStringLiteral("step: motor and steer are whole numbers from 0 to 65535"));
      Sim.SetCommands(static_cast<float>(*motor / 65535.0), static_cast<float>(*steer / 65535.0));
    }
    Advance();
    return Observation();
  }

  // `steps` steps with the module (or the last commands), the GIL released; the steps
  // made.  A failed module call raises after the steps before it.  During a run the
  // module's calls take turns at the processors with the other runs of the user (tune's
  // processes, the command-line tool's runs); between runs the session may sit idle
  // for hours, so it holds no turn then.
  int64_t Run(int64_t steps) {
    Sim.Judge().SetBatch(true);
    int64_t done = 0;
    TStepResult last = TStepResult::Done;
    {
      py::gil_scoped_release free;
      while (done < steps && (last = Sim.Advance()) == TStepResult::Done) ++done;
    }
    Sim.Judge().SetBatch(false);
    if (last == TStepResult::JudgeFailed) throw JudgeFailure();
    return done;
  }

  py::dict Observation() const {
    py::dict o;
    o["speed_rpm"] = Sim.Car().Motor->GetSpeed();
    py::array_t<uint8_t> readings(static_cast<py::ssize_t>(Sim.Readings().size()));
    if (!Sim.Readings().empty())
      std::memcpy(readings.mutable_data(), Sim.Readings().data(), Sim.Readings().size());
    o["readings"] = readings;
    o["ccd"] = Ccd();
    o["x"] = Sim.Pos().X;
    o["y"] = Sim.Pos().Y;
    o["heading"] = Sim.Car().Heading;
    o["warp"] = Sim.Warp();
    o["laps"] = Sim.Laps().Figures().Laps;
    o["progress_mm"] = Sim.Laps().Figures().ProgressMm;
    return o;
  }

  py::tuple Record() const { return RecordArrays(Sim.Records()); }

  // The record file and, with parameters, variables or disturbances, its companion.
  void Save(const std::string& path) {
    Sim.SetRecordFile(Q(path));
    if (!Sim.SaveToFile())
      throw TError(Q(path) + QStringLiteral(": 保存失败！ ") + Sim.LastError());
  }

  // The main view of the last step as an RGB array (height, width, 3).
  py::array_t<uint8_t> Render() {
    if (Draw.isNull())
      throw TError(QStringLiteral("render: the simulation was made without views"));
    EnsureGuiApplication();
    if (Sim.Records().Count() > 0)
      Sim.DrawFrame();
    else
      Sim.Redraw();
    const QImage rgb = Draw.convertToFormat(QImage::Format_RGB888);
    py::array_t<uint8_t> out({py::ssize_t{rgb.height()}, py::ssize_t{rgb.width()}, py::ssize_t{3}});
    for (int y = 0; y < rgb.height(); ++y)
      std::memcpy(out.mutable_data(y), rgb.constScanLine(y), static_cast<size_t>(rgb.width()) * 3);
    return out;
  }

  // A new run from the start: the car at rest, the module reset, the records emptied.
  void Restart() {
    Sim.ClearRecords();
    if (!Sim.Prepare())
      throw TError(Judge + QStringLiteral(": 决策文件加载错误！") +
                   cli::WithSpace(Sim.LoadError()));
  }

  py::dict Params() const {
    py::dict out;
    for (const TModuleParam& p : Sim.Judge().Talk().Params()) out[py::str(S(p.Name))] = p.Value;
    return out;
  }
  int32_t TimeMs() const { return Sim.TimeMs(); }
  int32_t StepMs() const { return Sim.StepMs(); }
  bool HasJudge() const { return Sim.JudgeLoaded(); }
  int32_t Steps() const { return Sim.Records().Count(); }
  py::dict Laps() const {
    const TLapFigures& f = Sim.Laps().Figures();
    py::dict out;
    out["laps"] = f.Laps;
    py::list times;
    for (const TLap& lap : Sim.Laps().Laps()) times.append(lap.TimeS);
    out["lap_times_s"] = times;
    out["best_lap_s"] = f.BestLapS ? py::object(py::float_(*f.BestLapS)) : py::object(py::none());
    out["off_track_steps"] = f.OffTrackSteps;
    out["progress_mm"] = f.ProgressMm;
    const double length = Sim.Laps().Course().Length();
    out["track_length_mm"] = length;
    // Along the track from the start, laps counted (back across the line counts back).
    out["distance_mm"] = Sim.Laps().Net() * length + f.ProgressMm;
    return out;
  }

 private:
  void LoadJudge(const QString& judge, const py::object& params) {
    Judge = judge;
    Sim.Judge().SetWorkDir(TJudgeModule::WorkDirFor(DataDir(), judge));
    if (!params.is_none())
      for (const auto& item : params.cast<py::dict>())
        Sim.Judge().Talk().SetValue(Q(item.first.cast<std::string>()), item.second.cast<double>());
    if (!Sim.LoadJudge(judge) || !Sim.Prepare())
      throw TError(
          judge + QStringLiteral(": 决策文件加载错误！") +
          cli::WithSpace(Sim.LoadError().isEmpty() ? Sim.Judge().FailureText() : Sim.LoadError()));
  }

  void Advance() {
    if (Sim.Advance() == TStepResult::JudgeFailed) throw JudgeFailure();
  }

  // run's message for a failed call, numbering the step that failed.
  TError JudgeFailure() const {
    return TError(Judge +
                  QStringLiteral(": Judge()函数调用错误，请检查函数编写是否正确！ (step %1) %2")
                      .arg(Sim.Records().Count() + 1)
                      .arg(Sim.Judge().FailureText()));
  }

  py::object Ccd() const {
    const TCcdCamera* ccd = Sim.Ccd();
    if (!ccd) return py::none();
    py::array_t<uint8_t> picture({py::ssize_t{ccd->Height()}, py::ssize_t{ccd->Width()}});
    ccd->Grey(picture.mutable_data());
    return std::move(picture);
  }

  QImage Draw;  // the main view's raster; null without views
  TSimu Sim;
  QString Judge;
};

}  // namespace

void DefineSimulation(py::module_& m) {
  py::class_<TPySimulation>(m, "Engine")
      .def(py::init<const std::string&, const std::string&, const std::optional<std::string>&,
                    int32_t, const py::object&, bool, int32_t, const py::object&, bool>(),
           py::arg("track"), py::arg("car"), py::arg("judge") = py::none(), py::arg("step_ms") = 10,
           py::arg("params") = py::none(), py::arg("sandbox") = true, py::arg("timeout_ms") = 2000,
           py::arg("disturb") = py::none(), py::arg("views") = false)
      .def("step", &TPySimulation::Step, py::arg("motor") = py::none(),
           py::arg("steer") = py::none())
      .def("run", &TPySimulation::Run, py::arg("steps"))
      .def("observation", &TPySimulation::Observation)
      .def("record", &TPySimulation::Record)
      .def("save", &TPySimulation::Save, py::arg("path"))
      .def("render", &TPySimulation::Render)
      .def("restart", &TPySimulation::Restart)
      .def("params", &TPySimulation::Params)
      .def("laps", &TPySimulation::Laps)
      .def_property_readonly("time_ms", &TPySimulation::TimeMs)
      .def_property_readonly("step_ms", &TPySimulation::StepMs)
      .def_property_readonly("has_judge", &TPySimulation::HasJudge)
      .def_property_readonly("steps", &TPySimulation::Steps);
}

}  // namespace k2::py
