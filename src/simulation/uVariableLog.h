#pragma once
// The parameters and variables of a run (K2Param, K2Plot), step by step, and the
// companion file that keeps them beside the record file.
//
// Variables: each has the step from which it exists (the first it was plotted in);
// every step stores one 32-bit float per variable existing then, NoValue where the
// module did not plot it.  Variables only come, in order, so a step's values are a
// prefix of the names and the storage costs 4 bytes per variable per step.
//
// Parameters: each with its default, the step it was registered at and its value
// then, and every later change of its value with the step at which it applied.
//
// The companion file ("run.krv" beside "run.krf") holds the log and the size and
// SHA-256 of the record file it belongs to: a companion whose record was replaced (or
// saved without it) is recognised as not belonging and left unread.  Layout, all
// little-endian:
//   "K2VR", u32 version (1), u64 record size, 32 bytes record SHA-256, u32 steps,
//   u32 parameters, each: u8 name length, name, f64 default, u32 first step, f64 value,
//   u32 changes, each: u32 step, u32 parameter, f64 value,
//   u32 variables, each: u8 name length, name, u32 first step,
//   then per step the u32 bits of its floats, variables in order.
// Version 2 (written only for a disturbed run) has after "u32 steps" the disturbances:
//   u8 settings, each: u8 key length, key, f64 value; then u32 seed.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "simulation/uDisturb.h"

namespace k2 {

class TModuleTalk;

struct TLoggedParam {
  QString Name;
  double Default = 0;
  int32_t FirstStep = 0;  // the step it was registered at
  double Value = 0;       // its value then
};

struct TParamChange {
  int32_t Step = 0;   // the first step that used the value
  int32_t Param = 0;  // index into Params()
  double Value = 0;
};

class TVariableLog {
 public:
  static constexpr uint32_t NoValue = 0xFFFFFFFFu;  // a NaN no float conversion makes
  static constexpr const char* Extension = ".krv";

  TVariableLog();
  ~TVariableLog();
  TVariableLog(TVariableLog&&) noexcept;
  TVariableLog& operator=(TVariableLog&&) noexcept;

  // Empties the log of parameters and variables; the disturbances stay.
  void Clear();
  // Appends step Steps(): the talk's variables plotted in the last Judge call, and its
  // parameters newly registered or changed since the step before.
  void AddStep(const TModuleTalk& talk);
  // Appends a step without a module call: no values, nothing registered or changed.
  void AddQuietStep();

  int32_t Steps() const { return StepCount; }
  bool Empty() const { return Names.empty() && ParamList.empty(); }
  // The run's disturbances (the engine sets them for each run; Read, from the file).
  void SetDisturbance(const TDisturbance& d) { Disturbed = d; }
  const TDisturbance& Disturbance() const { return Disturbed; }
  bool HasDisturbance() const { return Disturbed.AnyOn(); }
  const std::vector<QString>& Variables() const { return Names; }
  int32_t FirstStep(int variable) const { return First[static_cast<size_t>(variable)]; }
  // The bits stored for a variable at a step: NoValue before its first step and where
  // it was not plotted.
  uint32_t Bits(int32_t step, int variable) const;
  // The value, NaN where there is none (a NaN the module plotted, too).
  double Value(int32_t step, int variable) const;
  bool HasValue(int32_t step, int variable) const { return Bits(step, variable) != NoValue; }

  const std::vector<TLoggedParam>& Params() const { return ParamList; }
  const std::vector<TParamChange>& Changes() const { return ChangeList; }
  // The value parameter p had at `step` (its first value before its first step).
  double ParamValueAt(int p, int32_t step) const;

  // "X.krv" for "X.krf", "X.krv" for any other record name without a dot's extension
  // given ("X" gives "X.krv").
  static QString CompanionPath(const QString& recordPath);
  // Writes the companion of the record file just written at recordPath (streamed,
  // whole or nothing).  False with `error` set.
  bool Write(const QString& recordPath, QString& error) const;
  enum class TRead {
    Absent,   // no companion beside the record
    Read,     // read, and it belongs to the record
    Foreign,  // it belongs to another record file (or another version of this one)
    Damaged,  // not a companion file, or cut short or implausible
  };
  // Reads the companion of the record file at recordPath, which holds `steps` records.
  // Anything but Read leaves the log empty; `error` says why for Foreign and Damaged.
  TRead Read(const QString& recordPath, int32_t steps, QString& error);

 private:
  struct TStore;
  size_t RowStart(int32_t step) const;
  int Width(int32_t step) const;
  void Append(uint32_t bits);

  std::vector<QString> Names;
  std::vector<int32_t> First;
  std::vector<TLoggedParam> ParamList;
  std::vector<TParamChange> ChangeList;
  std::vector<double> LastValue;  // per parameter, as of the last step
  // Where each of the talk's parameters and variables is ours, rebuilt when its
  // generation changes.
  uint64_t TalkGeneration = ~0ull;
  std::vector<int> ParamOf, VariableOf;
  int32_t StepCount = 0;
  std::unique_ptr<TStore> Store;
  TDisturbance Disturbed;
};

// After the record file at recordPath was written: writes the log's companion when the
// log holds anything or the run was disturbed, else removes a companion left there by an earlier
// save.  False with `error` set ("变量文件无法保存：" and why).
bool SaveVariables(const QString& recordPath, const TVariableLog& log, QString& error);

}  // namespace k2
