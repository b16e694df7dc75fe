#pragma once
// The values the user set for a decision module's parameters, remembered per module
// file for the next time it is loaded.
//
// Each module file has a small text file of its own in the data folder,
// DATA/ModuleParams/<base name>-<hash>.ini, the hash taken from the module's absolute
// path (so two modules of one name in different folders keep their own values).  The
// folder is not the module's own (ModuleFiles), which a sandboxed module may write:
// nothing a module does reaches the values another run starts with.
//
//   [Module]
//   Path=/absolute/path/of/the/module.so
//   [Params]
//   NAME=VALUE          (one line per value, in name order, shortest exact form)
//
// Writing goes through the atomic save: a file is there whole or not at all.  Reading
// takes what it can: a file whose Path is another module's (a hash shared by two
// paths) gives nothing; lines that are not NAME=VALUE with a valid name and a finite
// value are skipped; a file that is not a regular file or is larger than MaxFileBytes
// is not read.
#include <QString>
#include <map>

namespace k2 {

class TModuleTalk;

class TParamStore {
 public:
  static constexpr qint64 MaxFileBytes = 64 * 1024;

  // `dataDir`: the data folder (with or without a trailing '/').
  explicit TParamStore(const QString& dataDir) : DataFolder(dataDir) {}

  // The file that keeps the values of the module at `modulePath`.
  QString FileFor(const QString& modulePath) const;

  // The values remembered for the module (empty when none or unreadable).
  std::map<QString, double> Read(const QString& modulePath) const;
  // Replaces the remembered values of the module with `values`; false with `error` set
  // (the reason in the user's words) when the file could not be saved.
  bool Write(const QString& modulePath, const std::map<QString, double>& values,
             QString& error) const;

  // The talk's user values become those remembered for the module: cleared, then set.
  void Recall(const QString& modulePath, TModuleTalk& talk) const;
  // Remembers the talk's user values for the module (Write).
  bool Keep(const QString& modulePath, const TModuleTalk& talk, QString& error) const;

 private:
  QString DataFolder;
};

}  // namespace k2
