#pragma once
// The options dialog's page "扰动": the master switch of the run disturbances, the seed
// and one edit per entry of DisturbSpecs(), all of the settings file's section
// "Disturbance".
//
// The page keeps the section as it was read and which of its keys the file held, so
// that the dialog writes only keys the file held or whose value was changed (the rule
// of its other pages).  While the master switch is off the seed and the settings are
// greyed but keep their values.
#include <QWidget>
#include <array>
#include <vector>

#include "simulation/uDisturb.h"

class QCheckBox;

namespace k2 {

class TIniFile;
class TNumEdit;

class TDisturbOptionsPage : public QWidget {
  Q_OBJECT

 public:
  // The keys of the section in the order WriteDisturbance writes them: the master
  // switch, the seed, then the settings in the order of DisturbSpecs().
  static constexpr size_t KeyCount = DisturbKeyCount + 2;

  explicit TDisturbOptionsPage(QWidget* parent = nullptr);

  // Shows the section of `ini` (ReadDisturbance: a missing or unreadable key is off).
  void Load(const TIniFile& ini);
  // The settings the controls show.
  TDisturbance Shown() const;
  // Puts into `ini` the keys the file held and those whose value differs from the one
  // loaded, each as WriteDisturbance writes it.  Returns their indices (KeyCount order).
  std::vector<size_t> WriteTo(TIniFile& ini) const;
  // The file now holds `keys` (written by WriteTo and saved): a later change back to the
  // value loaded is written too.
  void MarkInFile(const std::vector<size_t>& keys);

  QCheckBox* chkDisturbEnabled = nullptr;
  TNumEdit* nedtDisturbSeed = nullptr;
  std::array<TNumEdit*, DisturbKeyCount> nedtDisturb{};  // in the order of DisturbSpecs()

 Q_SIGNALS:
  // The user changed a control (not Load).
  void Edited();

 private:
  TNumEdit* MakeEdit(const TDisturbSpec& spec, QWidget* parent);
  void Show(const TDisturbance& d);
  // The seed and the settings usable exactly while the master switch is on.
  void FollowSwitch();

  QWidget* Params = nullptr;  // the scrolled rows of the settings
  QList<QWidget*> SeedRow;    // the seed's label and edit
  TDisturbance Loaded;
  std::array<bool, KeyCount> InFile{};
};

}  // namespace k2
