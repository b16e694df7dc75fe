// The file commands (dump, build) and what every command shares: the failure message,
// the PNG writer, the same-file test.
#include <QBuffer>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "base/uFileSave.h"
#include "base/uStream.h"
#include "cli/CliCommands.h"
#include "cli/CliJson.h"
#include "cli/CliOptions.h"

namespace k2::cli {

namespace {

const TFileKind* KindByMagic(const QByteArray& bytes) {
  for (const TFileKind* k : {&TrackKind(), &CarKind(), &RecordKind()}) {
    TStreamReader r(bytes);
    const int32_t n = r.ReadInt32();
    if (!r.Failed() && n == static_cast<int32_t>(std::strlen(k->Magic)) &&
        r.ReadBytes(n) == QByteArray(k->Magic))
      return k;
  }
  return nullptr;
}

}  // namespace

bool DumpFile(const QString& path, std::string& json, QString& error) {
  QByteArray bytes;
  if (!ReadWholeFile(path, bytes)) {
    error = path + QStringLiteral(": cannot read the file");
    return false;
  }
  const TFileKind* kind = KindByMagic(bytes);
  if (!kind) {
    error = path + QStringLiteral(": not a track, car or record file");
    return false;
  }
  TJsonWriter w;
  QString why;
  if (!kind->Dump(bytes, w, why)) {
    error = path + QStringLiteral(": ") + why;
    return false;
  }
  json = w.Text();
  return true;
}

bool BuildDocument(const std::string& text, const QString& in, const QString& out, TReplace replace,
                   QString& error) {
  TJsonValue doc;
  QString why;
  const auto fail = [&](const QString& file, const QString& message) {
    error = file + QStringLiteral(": ") + message;
    return false;
  };
  if (!ParseJson(text, doc, why)) return fail(in, why);
  const TJsonValue* type = doc.IsObject() ? doc.Find("type") : nullptr;
  if (!type || type->Type != TJsonValue::TType::String)
    return fail(in, QStringLiteral("the document needs a \"type\""));
  for (const TFileKind* k : {&TrackKind(), &CarKind(), &RecordKind()}) {
    if (type->Text != k->Type) continue;
    QByteArray bytes;
    if (!k->Build(doc, bytes, why)) return fail(in, why);
    if (!SaveFileAtomic(out, bytes, replace))
      return fail(out, QStringLiteral("cannot write the file: ") + LastSaveError());
    return true;
  }
  return fail(in, QStringLiteral("unknown type \"%1\"").arg(QString::fromStdString(type->Text)));
}

int CmdDump(const QStringList& arguments) {
  TCommandLine line(
      {"dump", "FILE",
       "Prints a track (.kpf), car (.kcf) or record (.krf) file as one JSON document;\n"
       "the kind is told by the file's tag."},
      {});
  if (!line.Parse(arguments)) return line.Code();
  const QStringList args = line.Positional();
  if (args.size() != 1) return Fail(QStringLiteral("dump takes one FILE (see --help)"));
  std::string json;
  QString error;
  if (!DumpFile(args[0], json, error)) return Fail(error);
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? ExitOk : ExitBadInput;
}

int CmdBuild(const QStringList& arguments) {
  TCommandLine line(
      {"build", "IN.json OUT",
       "Writes the file described by a JSON document: a dump, or the design form of a\n"
       "track or car.  build of a dump gives back the same bytes."},
      {Flag("force", "replace an OUT that is read-only or another user's")});
  if (!line.Parse(arguments)) return line.Code();
  const TReplace replace = line.IsSet("force") ? TReplace::Any : TReplace::Writable;
  const QStringList args = line.Positional();
  if (args.size() != 2) return Fail(QStringLiteral("build takes IN.json and OUT (see --help)"));
  const QString& in = args[0];
  const QString& out = args[1];
  if (SameFile(in, out)) return Fail(out + QStringLiteral(": 输出文件与输入文件是同一个文件"));
  QByteArray text;
  if (!ReadWholeFile(in, text)) return Fail(in + QStringLiteral(": cannot read the file"));
  QString error;
  if (!BuildDocument(text.toStdString(), in, out, replace, error)) return Fail(error);
  return ExitOk;
}

bool SameFile(const QString& a, const QString& b) {
  struct stat sa, sb;
  return stat(QFile::encodeName(a).constData(), &sa) == 0 &&
         stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int Fail(const QString& message, int code) {
  std::fprintf(stderr, "kurvino2-cli: %s\n", message.toUtf8().constData());
  return code;
}

int WritePng(const QImage& image, const QString& path) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG"))
    return Fail(path + QStringLiteral(": cannot encode the picture"));
  if (!SaveFileAtomic(path, png))
    return Fail(path + QStringLiteral(": cannot write the file: ") + LastSaveError());
  return ExitOk;
}

}  // namespace k2::cli
