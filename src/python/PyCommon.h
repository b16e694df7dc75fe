#pragma once
// What the Python module's units share: the exception every error raises, and the
// conversions between Python's str and Qt's strings.
#include <pybind11/pybind11.h>

#include <QString>
#include <stdexcept>
#include <string>

namespace k2::py {

// kurvino2.Error: its message is the command-line tool's for the same failure (the
// file named, then why).
class TError : public std::runtime_error {
 public:
  explicit TError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

// A Qt application for drawing (fonts), on the offscreen platform, made at the first
// drawing and kept: the engine needs none to run.
void EnsureGuiApplication();

void DefineFiles(pybind11::module_& m);
void DefineSimulation(pybind11::module_& m);

}  // namespace k2::py
