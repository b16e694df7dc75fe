#include "simulation/uModuleTalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "simulation/judge_host/TalkProtocol.h"

namespace k2 {

using judgehost::TTalk;

namespace {

uint32_t LoadAcquire(const uint32_t& v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }

// The name in a slot the module can write: copied first, then checked.
bool ReadName(const judgehost::TTalkName& slot, QString& name) {
  judgehost::TTalkName copy;
  std::memcpy(&copy, &slot, sizeof copy);
  // The checks below are of the copy: the compiler must not read the slot again.
  asm volatile("" ::: "memory");
  const size_t n = judgehost::TalkNameLength(copy);
  if (n == 0) return false;
  name = QString::fromLatin1(copy.Text, static_cast<qsizetype>(n));
  return true;
}

}  // namespace

bool TModuleTalk::IsValidName(const QString& name) {
  if (name.isEmpty() || name.size() > static_cast<qsizetype>(judgehost::MaxNameLength))
    return false;
  for (QChar c : name)
    if (c.unicode() > 127 || !judgehost::IsTalkNameChar(static_cast<char>(c.unicode())))
      return false;
  return true;
}

bool TModuleTalk::SetValue(const QString& name, double value) {
  if (!IsValidName(name) || !std::isfinite(value)) return false;
  auto it = User.find(name);
  if (it == User.end() && User.size() >= static_cast<size_t>(MaxParams)) return false;
  if (it != User.end() && it->second == value) return true;
  User[name] = value;
  UserChanged = true;
  for (TModuleParam& p : Registered)
    if (p.Name == name) Resolve(p);
  ++Gen;
  return true;
}

void TModuleTalk::ClearValue(const QString& name) {
  if (User.erase(name) == 0) return;
  UserChanged = true;
  for (TModuleParam& p : Registered)
    if (p.Name == name) Resolve(p);
  ++Gen;
}

void TModuleTalk::ClearValues() {
  if (User.empty()) return;
  User.clear();
  UserChanged = true;
  for (TModuleParam& p : Registered) Resolve(p);
  ++Gen;
}

void TModuleTalk::Resolve(TModuleParam& p) const {
  const auto it = User.find(p.Name);
  p.UserSet = it != User.end();
  p.Value = p.UserSet ? it->second : p.Default;
}

void TModuleTalk::ForgetModule() {
  Registered.clear();
  VariableNames.clear();
  Plotted.clear();
  Mask = 0;
  HostParams = 0;
  HostVariables.clear();
  ++Gen;
}

void TModuleTalk::HostStarting(TTalk& shared) {
  shared.ParamCount = 0;
  shared.VariableCount = 0;
  shared.PlotMask = 0;
  HostParams = 0;
  HostVariables.clear();
  UserChanged = true;
  Publish(shared);
}

void TModuleTalk::Publish(TTalk& shared) {
  if (!UserChanged) return;
  uint32_t i = 0;
  for (const auto& [name, value] : User) {
    judgehost::TUserValue& slot = shared.User[i++];
    std::memset(slot.Name.Text, 0, sizeof slot.Name.Text);
    const QByteArray bytes = name.toLatin1();
    std::memcpy(slot.Name.Text, bytes.constData(), static_cast<size_t>(bytes.size()));
    slot.Value = value;
  }
  __atomic_store_n(&shared.UserCount, i, __ATOMIC_RELEASE);
  __atomic_store_n(&shared.UserSeq, ++UserSeq, __ATOMIC_RELEASE);
  UserChanged = false;
}

void TModuleTalk::TakeParams(const TTalk& shared) {
  const uint32_t count = std::min<uint32_t>(LoadAcquire(shared.ParamCount), MaxParams);
  for (; HostParams < count; ++HostParams) {
    const judgehost::TTalkParam& slot = shared.Params[HostParams];
    QString name;
    if (!ReadName(slot.Name, name)) continue;
    double defaultValue;
    std::memcpy(&defaultValue, &slot.Default, sizeof defaultValue);
    asm volatile("" ::: "memory");
    const bool known = std::any_of(Registered.begin(), Registered.end(),
                                   [&](const TModuleParam& p) { return p.Name == name; });
    if (known || Registered.size() >= static_cast<size_t>(MaxParams)) continue;
    TModuleParam p;
    p.Name = name;
    p.Default = defaultValue;
    Resolve(p);
    Registered.push_back(p);
    ++Gen;
  }
}

void TModuleTalk::TakeVariables(const TTalk& shared) {
  const uint32_t count = std::min<uint32_t>(LoadAcquire(shared.VariableCount), MaxVariables);
  while (HostVariables.size() < count) {
    QString name;
    int ours = -1;
    if (ReadName(shared.Variables[HostVariables.size()], name)) {
      const auto it = std::find(VariableNames.begin(), VariableNames.end(), name);
      if (it != VariableNames.end()) {
        ours = static_cast<int>(it - VariableNames.begin());
      } else if (VariableNames.size() < static_cast<size_t>(MaxVariables)) {
        ours = static_cast<int>(VariableNames.size());
        VariableNames.push_back(name);
        Plotted.push_back(std::numeric_limits<double>::quiet_NaN());
        ++Gen;
      }
    }
    HostVariables.push_back(ours);
  }
}

void TModuleTalk::Collect(const TTalk& shared, bool judgeCall) {
  if (LoadAcquire(shared.ParamCount) != HostParams) TakeParams(shared);
  if (LoadAcquire(shared.VariableCount) != HostVariables.size()) TakeVariables(shared);
  if (!judgeCall) return;
  Mask = 0;
  uint32_t hostMask = __atomic_load_n(&shared.PlotMask, __ATOMIC_RELAXED);
  hostMask &= HostVariables.size() >= 32 ? ~0u : (1u << HostVariables.size()) - 1;
  while (hostMask != 0) {
    const int h = __builtin_ctz(hostMask);
    hostMask &= hostMask - 1;
    const int ours = HostVariables[static_cast<size_t>(h)];
    if (ours < 0) continue;
    std::memcpy(&Plotted[static_cast<size_t>(ours)], &shared.Plot[h], sizeof(double));
    Mask |= 1u << ours;
  }
}

}  // namespace k2
