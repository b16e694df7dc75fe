// The files from Python: dump and build as the command-line tool makes them, and a
// record's steps as arrays with its companion and its laps.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <QFileInfo>
#include <cstring>

#include "base/uFileSave.h"
#include "cli/CliCommands.h"
#include "python/PyCommon.h"
#include "simulation/uRecord.h"
#include "simulation/uVariableLog.h"

namespace k2::py {

namespace py = pybind11;

namespace {

std::string Dump(const std::string& path) {
  std::string json;
  QString error;
  if (!cli::DumpFile(Q(path), json, error)) throw TError(error);
  return json;
}

void Build(const std::string& json, const std::string& out, const std::string& name, bool force) {
  QString error;
  if (!cli::BuildDocument(json, Q(name), Q(out), force ? TReplace::Any : TReplace::Writable, error))
    throw TError(error);
}

// The steps as two arrays: the seven fields (float32) and the readings (uint8).
py::tuple StepArrays(const TRecords& records) {
  const py::ssize_t n = records.Count(), stride = records.Stride();
  py::array_t<float> fields({n, py::ssize_t{7}});
  py::array_t<uint8_t> readings({n, stride});
  float* f = fields.mutable_data();
  uint8_t* r = readings.mutable_data();
  for (int32_t i = 0; i < records.Count(); ++i) {
    std::memcpy(f + 7 * i, records.Fields(i), 7 * sizeof(float));
    if (stride) std::memcpy(r + stride * i, records.Readings(i), static_cast<size_t>(stride));
  }
  return py::make_tuple(fields, readings);
}

py::dict DisturbanceDict(const TDisturbance& d) {
  py::dict out;
  for (const TDisturbSpec& s : DisturbSpecs())
    if (d.IsOn(s.Id)) out[s.Key] = d.Get(s.Id);
  out["seed"] = d.Seed;
  return out;
}

// The companion's parameters and variables; None without one.  A companion that does
// not belong to the record or cannot be read raises, as export-csv refuses it.
py::object Companion(const QString& path, int32_t steps) {
  TVariableLog log;
  QString error;
  switch (log.Read(path, steps, error)) {
    case TVariableLog::TRead::Absent:
      return py::none();
    case TVariableLog::TRead::Foreign:
    case TVariableLog::TRead::Damaged:
      throw TError(TVariableLog::CompanionPath(path) + QStringLiteral(": ") + error);
    case TVariableLog::TRead::Read:
      break;
  }
  py::dict out;
  py::dict variables;
  for (size_t v = 0; v < log.Variables().size(); ++v) {
    py::array_t<double> values(steps);
    double* p = values.mutable_data();
    for (int32_t s = 0; s < steps; ++s) p[s] = log.Value(s, static_cast<int>(v));
    variables[py::str(S(log.Variables()[v]))] = values;
  }
  py::list params;
  for (size_t i = 0; i < log.Params().size(); ++i) {
    const TLoggedParam& p = log.Params()[i];
    py::list changes;
    for (const TParamChange& c : log.Changes())
      if (c.Param == static_cast<int32_t>(i)) changes.append(py::make_tuple(c.Step, c.Value));
    params.append(py::dict(py::arg("name") = S(p.Name), py::arg("default") = p.Default,
                           py::arg("first_step") = p.FirstStep, py::arg("value") = p.Value,
                           py::arg("changes") = changes));
  }
  out["variables"] = variables;
  out["params"] = params;
  out["disturb"] = log.HasDisturbance() ? py::object(DisturbanceDict(log.Disturbance()))
                                        : py::object(py::none());
  return out;
}

py::dict ReadRecord(const std::string& path) {
  const QString file = Q(path);
  std::string head;
  TRecords records;
  std::vector<double> progress;
  QString error;
  if (!cli::ReadRecordDocument(file, head, records, progress, error)) throw TError(error);
  std::string laps;
  if (!cli::LapsJson(file, laps, error)) throw TError(error);
  py::dict out;
  out["head"] = head;
  out["laps"] = laps;
  const py::tuple arrays = StepArrays(records);
  out["fields"] = arrays[0];
  out["readings"] = arrays[1];
  out["progress"] = py::array_t<double>(static_cast<py::ssize_t>(progress.size()), progress.data());
  out["companion"] = Companion(file, records.Count());
  return out;
}

}  // namespace

py::tuple RecordArrays(const TRecords& records) { return StepArrays(records); }

void DefineFiles(py::module_& m) {
  m.def("dump", &Dump, py::arg("path"),
        "A track, car or record file as the JSON document kurvino2-cli dump prints.");
  m.def("build", &Build, py::arg("json"), py::arg("out"), py::arg("name") = "the document",
        py::arg("force") = false,
        "Writes the file a JSON document describes (a dump or a design form), as "
        "kurvino2-cli build does.");
  m.def("read_record", &ReadRecord, py::arg("path"),
        "A record file: its head document, its steps as arrays, its companion and its laps.");
}

}  // namespace k2::py
