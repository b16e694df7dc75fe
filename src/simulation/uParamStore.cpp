#include "simulation/uParamStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <cmath>

#include "base/uFileSave.h"
#include "simulation/uModuleTalk.h"

namespace k2 {

namespace {

const QString Folder = QStringLiteral("ModuleParams");
const QString ModuleSection = QStringLiteral("[Module]");
const QString ParamsSection = QStringLiteral("[Params]");
const QString PathKey = QStringLiteral("Path=");

// Characters of the base name kept in the file's name; the rest become '_', and long
// names are cut, so that the name stays well inside a file name's 255 bytes.
constexpr qsizetype BaseNameLength = 48;
constexpr int HashHexDigits = 12;

// The module's path as the key: absolute, without "." or ".." parts.
QString ModuleKey(const QString& modulePath) {
  return QDir::cleanPath(QFileInfo(modulePath).absoluteFilePath());
}

QString SafeBaseName(const QString& modulePath) {
  QString base = QFileInfo(modulePath).completeBaseName().left(BaseNameLength);
  for (QChar& c : base)
    if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) ||
        c.isSurrogate())
      c = QLatin1Char('_');
  return base.isEmpty() ? QStringLiteral("module") : base;
}

// The path on one line of the file: '%', CR and LF as %25, %0D and %0A.
QString EscapedPath(const QString& path) {
  QString out = path;
  out.replace(QLatin1Char('%'), QStringLiteral("%25"));
  out.replace(QLatin1Char('\r'), QStringLiteral("%0D"));
  out.replace(QLatin1Char('\n'), QStringLiteral("%0A"));
  return out;
}
QString UnescapedPath(const QString& text) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// The shortest text that reads back as the same double.
QString ValueText(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

bool ParseValue(const QString& text, double& value) {
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  value = c.toDouble(text, &ok);
  return ok && std::isfinite(value);
}

// The file's text, or nothing when it is absent, not a regular file or too large.
bool ReadSmallFile(const QString& path, QByteArray& bytes) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > TParamStore::MaxFileBytes) return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  bytes = f.read(TParamStore::MaxFileBytes + 1);
  return bytes.size() <= TParamStore::MaxFileBytes;
}

}  // namespace

QString TParamStore::FileFor(const QString& modulePath) const {
  const QString key = ModuleKey(modulePath);
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256)
                              .toHex()
                              .left(HashHexDigits);
  return QDir(DataFolder)
      .filePath(Folder + QLatin1Char('/') + SafeBaseName(key) + QLatin1Char('-') +
                QString::fromLatin1(hash) + QStringLiteral(".ini"));
}

std::map<QString, double> TParamStore::Read(const QString& modulePath) const {
  std::map<QString, double> values;
  QByteArray bytes;
  if (!ReadSmallFile(FileFor(modulePath), bytes)) return values;
  const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
  bool ours = false;
  QString section;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
      continue;
    if (line.startsWith(QLatin1Char('['))) {
      section = line;
      continue;
    }
    if (section == ModuleSection && line.startsWith(PathKey)) {
      // The path as written (spaces at its ends are the path's).
      QString path = raw.mid(raw.indexOf(PathKey) + PathKey.size());
      if (path.endsWith(QLatin1Char('\r'))) path.chop(1);
      ours = UnescapedPath(path) == ModuleKey(modulePath);
      continue;
    }
    if (section != ParamsSection) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString name = line.left(eq).trimmed();
    double value = 0;
    if (!TModuleTalk::IsValidName(name) || !ParseValue(line.mid(eq + 1).trimmed(), value)) continue;
    if (values.size() < static_cast<size_t>(TModuleTalk::MaxParams) || values.count(name))
      values[name] = value;
  }
  if (!ours) values.clear();
  return values;
}

bool TParamStore::Write(const QString& modulePath, const std::map<QString, double>& values,
                        QString& error) const {
  const QString file = FileFor(modulePath);
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
    error = QStringLiteral("无法建立文件夹 ") + QFileInfo(file).absolutePath();
    return false;
  }
  QString text = ModuleSection + QLatin1Char('\n') + PathKey + EscapedPath(ModuleKey(modulePath)) +
                 QLatin1Char('\n') + ParamsSection + QLatin1Char('\n');
  for (const auto& [name, value] : values)
    if (TModuleTalk::IsValidName(name) && std::isfinite(value))
      text += name + QLatin1Char('=') + ValueText(value) + QLatin1Char('\n');
  if (SaveFileAtomic(file, text.toUtf8())) return true;
  error = LastSaveError();
  return false;
}

void TParamStore::Recall(const QString& modulePath, TModuleTalk& talk) const {
  talk.ClearValues();
  for (const auto& [name, value] : Read(modulePath)) talk.SetValue(name, value);
}

bool TParamStore::Keep(const QString& modulePath, const TModuleTalk& talk, QString& error) const {
  return Write(modulePath, talk.UserValues(), error);
}

}  // namespace k2
