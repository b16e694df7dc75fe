#pragma once
// The options dialog: every key of the settings file on four pages (the defaults of new
// tracks and cars, the rules, and the run disturbances, uDisturbOptions.h).
//
// The dialog reads the main settings file when it is created and writes it on Apply
// and OK; Cancel writes nothing.  The fields show the values in force (a missing key
// shows the built-in default of the field table, the one the models take), keep to
// the table's limits, and only keys the file held or whose value was changed are
// written.  "应用" is enabled exactly when a field was edited
// since the dialog opened or since the last successful Apply.
#include <QDialog>
#include <QString>
#include <array>

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace k2 {

class TNumEdit;
class TDisturbOptionsPage;

class TwdOption : public QDialog {
  Q_OBJECT

 public:
  static constexpr int FieldCount = 22;

  explicit TwdOption(QWidget* owner);

  // Reads all 22 keys into the fields, a missing key giving its built-in default.
  // False when the settings file exists but cannot be read.
  bool LoadSettings();
  // Writes the fields whose keys the file holds or whose values differ from those
  // loaded, leaving the file's other lines as they were; with nothing to write the
  // file is not touched.  False when the file cannot be written, or exists but cannot
  // be read (writing it then would lose what it holds).
  bool SaveSettings();
  // Shared change handler of the fields: enables "应用".
  void ValueChanged();
  void btnApplyClick();
  bool SaveOrReport();  // saves; on failure says so with the reason
  void btnOKClick();

  // The file the dialog reads and writes, fixed when the dialog is created.
  const QString& SettingsPath() const { return IniPath; }

 private:
  void BuildPages();
  QWidget* BuildPage(int page);

  QString IniPath;
  // The fields in the order of the pages.  A field keeps the value read from the file
  // apart from its text, so that it is written back unchanged where the display rounds.
  std::array<TNumEdit*, FieldCount> Fields{};
  // Per field, as loaded: the value shown and whether the file held the key (or has
  // been written since).
  struct TLoaded {
    double Value = 0;
    bool InFile = false;
  };
  std::array<TLoaded, FieldCount> Loaded{};
  bool SandboxLoaded = true;       // Rules/SandboxModules as loaded
  bool SandboxInFile = false;      // the file holds the key (or it has been written since)
  QTabWidget* pcOption = nullptr;  // "默认赛道参数", "默认赛车参数", "规则", "扰动"
  QTabWidget* pcCarParam = nullptr;        // "基本参数", "电机参数", "舵机参数"
  QCheckBox* chkRulesSandbox = nullptr;    // Rules/SandboxModules
  TDisturbOptionsPage* Disturb = nullptr;  // the section "Disturbance"
  QPushButton* btnOK = nullptr;

  QPushButton* btnCancel = nullptr;
  QPushButton* btnApply = nullptr;
};

}  // namespace k2
