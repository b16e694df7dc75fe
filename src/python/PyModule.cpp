// The Python module _kurvino2: the engine and the files of Kurvino2 for the package
// kurvino2 (python/kurvino2), on the same core library as the window and the
// command-line tool, so that all of them compute the same bytes.
#include <QGuiApplication>
#include <memory>

#include "base/uSettings.h"
#include "python/PyCommon.h"

namespace k2::py {

void EnsureGuiApplication() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kurvino2";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace k2::py

PYBIND11_MODULE(_kurvino2, m) {
  namespace py = pybind11;
  m.doc() = "The Kurvino2 engine and files (use the package kurvino2).";
  py::register_exception<k2::py::TError>(m, "Error");
  m.def(
      "set_program_dir", [](const std::string& dir) { k2::InitProgramDir(k2::py::Q(dir)); },
      "Where the module host kurvino2-judge-host and the samples are (the program folder); "
      "the data folder is the per-user one when that folder cannot be written.");
  m.def("program_dir", [] { return k2::py::S(k2::ProgramDir()); });
  k2::py::DefineFiles(m);
  k2::py::DefineSimulation(m);
}
