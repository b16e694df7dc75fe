#pragma once
// The settings file "Kurvino2.ini": an INI text file read and written by section and
// key, the program folder and data folder, and the rules.  The keys themselves, with
// their limits and built-in defaults, are the table of base/uFields.h.
//
// Reading yields the caller's default for a missing file, section or key, and for a
// value that is not a number of the expected kind.  Writing changes only the lines
// of the keys written; every other line, comment and blank line stays as it was.
// Section and key names match case-insensitively, as the platform's profile files do.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "base/uFields.h"

namespace k2 {

class TIniFile {
 public:
  // Loads the file if it exists; a missing or unreadable file reads as empty, and so
  // does anything that is not a regular file or exceeds 1 MiB.
  explicit TIniFile(const QString& path);

  const QString& Path() const { return FilePath; }
  bool Loaded() const { return Exists; }

  int32_t ReadInteger(const QString& section, const QString& key, int32_t def) const;
  double ReadFloat(const QString& section, const QString& key, double def) const;
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Whether the file holds a line for the key (whatever its value).
  bool HasKey(const QString& section, const QString& key) const;

  // Changes are kept in memory until UpdateFile.
  void WriteInteger(const QString& section, const QString& key, int32_t value);
  // Shortest general form with up to 15 significant digits, '.' as decimal point.
  void WriteFloat(const QString& section, const QString& key, double value);
  void WriteString(const QString& section, const QString& key, const QString& value);
  // Writes the file through a temporary file and a rename; true on success.
  bool UpdateFile();

  // Formats a real the way WriteFloat stores it.
  static QString FormatFloat(double value);

 private:
  int FindSection(const QString& section) const;  // line index of "[section]", or -1
  int FindKey(int sectionLine, const QString& key) const;
  bool Lookup(const QString& section, const QString& key, QString& value) const;

  QString FilePath;
  QStringList Lines;                         // without their line ends
  QString LineBreak = QStringLiteral("\n");  // the file's own, "\r\n" or "\n"
  bool Exists = false;
};

// A short-lived process (the command-line tool) reads each settings file once and
// reuses the bytes while the file stays the same.
void SetSettingsReadOnce(bool on);

// The folder of the executables, the decision-module host and the manual, with a
// trailing '/'.  Set once at start-up.
const QString& ProgramDir();
// Sets ProgramDir, and DataDir to the same folder.
void SetProgramDir(const QString& dir);
// The folder of the data folders "Path", "Car", "Record", "Judgement", of
// "Default.kpf" and of the settings file, with a trailing '/': ProgramDir itself,
// unless that cannot be written (an installed copy), when it is a per-user folder.
const QString& DataDir();
void SetDataDir(const QString& dir);
// Sets ProgramDir from the running executable's folder, and DataDir: ProgramDir when
// it is writable, else `PerUserDataDir()`, seeded from ProgramDir's samples.
void InitProgramDirFromApplication();
// The same for a program folder given (the Python package's, which is no application's).
void InitProgramDir(const QString& dir);
// $XDG_DATA_HOME/Kurvino2/ (~/.local/share/Kurvino2/).
QString PerUserDataDir();
// Makes `dataDir` and its four folders; when it did not exist yet, copies into it
// the files of ProgramDir's folders, Default.kpf and Kurvino2.ini (never over an
// existing file).  False when the folders cannot be made.
bool SeedDataDir(const QString& programDir, const QString& dataDir);

// DataDir + "Kurvino2.ini": the file of the main window, the options dialog and the
// defaults of new documents (ReadModelDefaults); a tool may point it elsewhere (the
// CLI's --settings).
QString MainSettingsPath();
void SetMainSettingsPath(const QString& path);  // empty restores the default

// Built-in rule values.
constexpr int32_t DefaultMaxSensorCount = BuiltInInt(TFieldId::MaxSensorCount);
constexpr int32_t DefaultMinPathR = BuiltInInt(TFieldId::MinPathR);

// Whether decision modules run confined (key "SandboxModules" of "Rules", 1 or 0).
inline const char* const SandboxKey = "SandboxModules";
constexpr bool DefaultSandboxModules = true;

struct TRules {
  int32_t MaxSensorCount = DefaultMaxSensorCount;
  int32_t MinPathR = DefaultMinPathR;
  bool SandboxModules = DefaultSandboxModules;
};
// Reads the rules from a settings file.
TRules ReadRules(const QString& path);

// The strip charts whose range follows their data (the charts' "自动量程"): section
// "Charts", one key per chart ("SimuSpeedAutoRange", "SimuWarpAutoRange",
// "ReplaySpeedAutoRange", "ReplayWarpAutoRange"), 1 or 0.  A missing file or key, or
// a value that is not a whole number, reads as off (the fixed range).
enum class TChart { SimuSpeed, SimuWarp, ReplaySpeed, ReplayWarp };
inline const char* const SecCharts = "Charts";
const char* ChartAutoRangeKey(TChart chart);
bool ReadChartAutoRange(const QString& path, TChart chart);
// Writes the chart's key and keeps every other line.  False when the file cannot be
// written, or exists but could not be read (it is then left as it is).
bool WriteChartAutoRange(const QString& path, TChart chart, bool on);

// The main window's size and state as it was last closed, section "Window": "Width"
// and "Height" (pixels of the window without its frame, in its normal state, menu
// bar included) and "Maximized" (1 or 0).  A missing file or key, or a value that is
// not a whole number, reads as 0 (no size: the default one) or not maximised.
struct TWindowPlacement {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Maximized = false;
};
inline const char* const SecWindow = "Window";
TWindowPlacement ReadWindowPlacement(const QString& path);
// Writes the three keys and keeps every other line; false as WriteChartAutoRange.
bool WriteWindowPlacement(const QString& path, const TWindowPlacement& placement);

}  // namespace k2
