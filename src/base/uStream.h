#pragma once
// Little-endian binary streams for the document files, and the file helpers that
// every document uses.
//
// TStreamReader never reads past its end: a short read sets Failed() and returns
// zeros, so a truncated file can be refused instead of being read as garbage.
#include <QByteArray>
#include <utility>
#include <QString>
#include <cstdint>

#include "base/uFileSave.h"
#include "geometry/uVector.h"

namespace k2 {

// Collects the bytes in memory (Data()), or, given a file, passes them on to it in
// chunks as they come, so that a large file is never held whole in memory.
class TStreamWriter {
 public:
  TStreamWriter() = default;
  explicit TStreamWriter(TAtomicFile& sink) : Sink(&sink) {}
  TStreamWriter(const TStreamWriter&) = delete;
  TStreamWriter& operator=(const TStreamWriter&) = delete;

  void WriteInt32(int32_t v);
  void WriteUInt8(uint8_t v);
  void WriteFloat(float v);
  void WritePoint(TPointF p) {
    WriteFloat(p.X);
    WriteFloat(p.Y);
  }
  void WriteRect(const TRectF& r);
  void WriteBytes(const char* data, int size);
  void WriteBytes(const QByteArray& b) { WriteBytes(b.constData(), static_cast<int>(b.size())); }
  // A 32-bit byte count followed by the bytes, no terminator.
  void WriteString(const QByteArray& bytes);
  // A file head: tag length, tag, version.
  void WriteHead(const char* tag, int32_t version);

  // The bytes written so far (without a file).
  const QByteArray& Data() const { return Buffer; }
  // Passes the bytes still held on to the file; false when any write to it failed.
  bool Flush();

 private:
  void Pass();  // flushes once a chunk has come together

  QByteArray Buffer;
  TAtomicFile* Sink = nullptr;  // not owned
  bool SinkFailed = false;
};

// Reads from its own share of the bytes (QByteArray's implicit sharing: no copy of
// the data), so a reader made from a temporary stays valid.
class TStreamReader {
 public:
  explicit TStreamReader(QByteArray data) : Data(std::move(data)) {}

  int32_t ReadInt32();
  uint8_t ReadUInt8();
  float ReadFloat();
  TPointF ReadPoint();
  TRectF ReadRect();
  // Reads exactly n bytes; fails (and returns empty) when fewer remain or n < 0.
  QByteArray ReadBytes(int64_t n);
  // Reads exactly n bytes into out; fails (and fills out with zeros) when fewer remain.
  bool ReadInto(void* out, int64_t n) { return Take(out, n); }
  // Reads a counted string; a negative count reads as empty, as the file formats say.
  QByteArray ReadString();
  // Reads and checks a file head: tag length, tag (case-sensitive), version.  False,
  // with the reason, for another tag (`notThisKind`, "不是赛道文件"), another version,
  // an empty file, or a head cut short.
  bool ReadHead(const char* tag, int32_t version, const char* notThisKind);

  bool Failed() const { return Bad; }
  bool AtEnd() const { return Pos >= Data.size(); }
  int64_t Remaining() const { return Data.size() - Pos; }
  int64_t Offset() const { return Pos; }
  // Marks the stream as failed, for readers that find an implausible count; `reason`
  // says why in the user's words (the first reason given is kept).
  void Fail(const QString& reason = QString());
  // A valid file ends where its last record does: fails, naming the offset, when
  // bytes are left over.  True when the stream is whole and read to its end.
  bool ExpectEnd();
  // Why the stream failed ("文件在第 N 字节处提前结束", an implausible count, left-over
  // bytes); empty while it has not, or when nothing better than a wrong head is known.
  const QString& Reason() const { return Why; }

 private:
  bool Take(void* out, int64_t n);
  const QByteArray Data;
  int64_t Pos = 0;
  bool Bad = false;
  QString Why;
};

// Why the last document file that a loader of this thread refused was refused (the
// reader's Reason(), or UnreadableFile), for the message that reports it; empty when
// the loader knows no more than "not a readable file".  The track, car and record
// loaders set it.
const QString& LastReadError();
void SetLastReadError(const QString& reason);
// The reason given for a file that could not be read at all: "文件不存在" or
// "文件无法读取".
QString UnreadableFile(const QString& path);

// The box of a refused load: the message, then on a new line (CRLF) the file's name
// and the reason, "赛车文件加载错误！\r\ncar.kcf：不是赛车文件"; only the message when
// no reason is known.
QString LoadFailureText(const QString& message, const QString& path, const QString& reason);

// Reads a whole file.  False when it does not exist or cannot be read.
bool ReadWholeFile(const QString& path, QByteArray& out);

// The file part of a path ("Path/a.kpf" -> "a.kpf").
QString FilePart(const QString& path);

// GBK, the code page of names in record files; glibc's iconv does the conversion.
// ToGbk fails (false) when the text holds a character that GBK cannot encode.
bool ToGbk(const QString& text, QByteArray& out);
// Never fails: a character GBK cannot encode is written as its numeric reference
// "&#xHHHH;" (hexadecimal code point, as in HTML).  True when one was.
bool ToGbkSubstituting(const QString& text, QByteArray& out);
// Undecodable bytes become U+FFFD; numeric references "&#xHHHH;" become their
// characters again.
QString FromGbk(const QByteArray& bytes);

}  // namespace k2
