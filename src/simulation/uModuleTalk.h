#pragma once
// The engine's side of a module's parameters and variables (K2Param, K2Plot): the
// values the user set, the parameters the module registered and the variables it
// plotted in the last Judge call.  TJudgeModule owns one and passes it what crosses
// the control file (judge_host/TalkProtocol.h); everything read from there is checked
// and copied here, so nothing the module writes reaches further.
//
// The user's values are kept by name, also for names the module has not registered
// (yet): they apply from the module's next call to K2Param after the next command is
// posted.
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace k2 {

namespace judgehost {
struct TTalk;
}

struct TModuleParam {
  QString Name;
  double Default = 0;
  double Value = 0;  // the user's value when set, else Default: what K2Param returns
  bool UserSet = false;
};

class TModuleTalk {
 public:
  static constexpr int MaxParams = 64;
  static constexpr int MaxVariables = 16;

  // A name the SDK accepts: 1 to 31 ASCII letters, digits and '_'.
  static bool IsValidName(const QString& name);

  // ---- the user's values ------------------------------------------------------
  // False for an invalid name or a value that is not finite, or when MaxParams other
  // names hold values already.
  bool SetValue(const QString& name, double value);
  void ClearValue(const QString& name);
  // Every parameter back to its default.
  void ClearValues();
  const std::map<QString, double>& UserValues() const { return User; }

  // ---- what the module registered and plotted -------------------------------
  // In the order the module registered them.
  const std::vector<TModuleParam>& Params() const { return Registered; }
  // In the order the module first plotted them.
  const std::vector<QString>& Variables() const { return VariableNames; }
  // The values of the last Judge call, indexed like Variables(); bit i of Plotted():
  // variable i was plotted in it.
  const std::vector<double>& Values() const { return Plotted; }
  uint32_t PlottedMask() const { return Mask; }
  // Rises whenever Params (names or values) or Variables change.
  uint64_t Generation() const { return Gen; }

  // A new module: forgets its parameters and variables (the user's values stay).
  void ForgetModule();

  // ---- the protocol, for TJudgeModule -----------------------------------------
  // A fresh host: clears the host's half of `shared` and writes the user's values.
  void HostStarting(judgehost::TTalk& shared);
  // Before a command: writes the user's values when they changed.
  void Publish(judgehost::TTalk& shared);
  // After a command's reply (or the host's end): takes in what the module registered;
  // after a Judge call also its plotted values.
  void Collect(const judgehost::TTalk& shared, bool judgeCall);

 private:
  void Resolve(TModuleParam& p) const;
  void TakeParams(const judgehost::TTalk& shared);
  void TakeVariables(const judgehost::TTalk& shared);

  std::map<QString, double> User;
  bool UserChanged = true;  // not yet written to the shared half
  uint32_t UserSeq = 0;
  std::vector<TModuleParam> Registered;
  std::vector<QString> VariableNames;
  std::vector<double> Plotted;
  uint32_t Mask = 0;
  // The host's entries read so far, and where each of its variables is ours (a host
  // started afresh registers again, in an order of its own).
  uint32_t HostParams = 0;
  std::vector<int> HostVariables;
  uint64_t Gen = 0;
};

}  // namespace k2
