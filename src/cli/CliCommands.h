#pragma once
// The commands of kurvino2-cli and the file kinds that dump and build know.
//
// Contract: bad input prints one message naming the file on stderr and exits with
// ExitBadInput; a failed Judge call exits with ExitJudgeFailed, and so does a race in
// which no module ran its course; an interrupted run exits with ExitInterrupted.
// build never leaves a half-written output file (files are written through a
// temporary file and a rename).
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "base/uFileSave.h"
#include "cli/CliJson.h"
#include "simulation/uLaps.h"

namespace k2 {
class TPath;
class TRecords;
}  // namespace k2

namespace k2::cli {

constexpr int ExitOk = 0;
constexpr int ExitBadInput = 2;
constexpr int ExitJudgeFailed = 3;
// run: a signal (SIGINT, SIGTERM, SIGHUP) or a lack of memory ended the run before its
// end; with --out the record holds the steps made.
constexpr int ExitInterrupted = 4;

// Prints "kurvino2-cli: <message>" to stderr and returns `code`.
int Fail(const QString& message, int code = ExitBadInput);
// " " and a reason, or nothing when there is none.
inline QString WithSpace(const QString& reason) {
  return reason.isEmpty() ? reason : QStringLiteral(" ") + reason;
}
// ": " and a reason, or nothing when there is none.
inline QString WithColon(const QString& reason) {
  return reason.isEmpty() ? reason : QStringLiteral(": ") + reason;
}
// Whether two paths name one existing file (through links, "..", hard links).
bool SameFile(const QString& a, const QString& b);
// Writes a picture as PNG through a temporary file: ExitOk, or the failure reported.
int WritePng(const QImage& image, const QString& path);

// One kind of document file.  The kind of a file is told by its magic text.
struct TFileKind {
  const char* Magic;  // the file's tag, e.g. "PathFile"
  const char* Type;   // the JSON "type", e.g. "track"
  // Writes the JSON document for a file's bytes; false (with a message) when refused.
  bool (*Dump)(const QByteArray& bytes, TJsonWriter& out, QString& error);
  // Builds a file's bytes from a JSON document.
  bool (*Build)(const TJsonValue& doc, QByteArray& bytes, QString& error);
};

const TFileKind& TrackKind();
const TFileKind& CarKind();
const TFileKind& RecordKind();

// The track's fields without "type", shared by the track and record documents.
void WriteTrackFields(TJsonWriter& w, const TPath& track);
// Fills a new track from a track document (element form or design form).  `at` is the
// path of the track's object in the document, empty for a track document itself (which
// alone may carry "type"); messages name fields by their path from there.
bool ReadTrackFields(const TJsonValue& doc, const QString& at, TPath& track, QString& error);

// A track, car or record file as the JSON document dump prints; false with the message
// dump gives (the file named, why).
bool DumpFile(const QString& path, std::string& json, QString& error);
// Writes the file a JSON document describes (a dump, or a design form) to `out`, as
// build does; `in` names the document in messages.  False with the message.
bool BuildDocument(const std::string& text, const QString& in, const QString& out, TReplace replace,
                   QString& error);
// A record file's document without its "Records" (`head`), its steps (`records`) and
// the progress along the track after each step, mm (as export-csv's progress_mm);
// false with dump's message.
bool ReadRecordDocument(const QString& path, std::string& head, TRecords& records,
                        std::vector<double>& progress, QString& error);
// A record's lap figures as laps --json prints them; false with the message.
bool LapsJson(const QString& path, std::string& json, QString& error);

// The commands; `args` are the command's own arguments.
int CmdDump(const QStringList& args);
int CmdBuild(const QStringList& args);
int CmdRenderTrack(const QStringList& args);
int CmdRenderCar(const QStringList& args);
int CmdRun(const QStringList& args);
int CmdRenderFrame(const QStringList& args);
int CmdExportCsv(const QStringList& args);
int CmdLaps(const QStringList& args);
int CmdRace(const QStringList& args);
int CmdSweep(const QStringList& args);
int CmdMerge(const QStringList& args);
int CmdCompare(const QStringList& args);
int CmdRobust(const QStringList& args);

// The lap keys of run's and laps' JSON summaries, in this order: "track_length_mm",
// "laps", "lap_times_s", "lap_valid", "best_lap_s" (null when no lap is valid),
// "progress_mm" and "off_track_steps".
void WriteLapKeys(TJsonWriter& w, double trackLengthMm, const std::vector<TLap>& laps,
                  const TLapFigures& last);

}  // namespace k2::cli
