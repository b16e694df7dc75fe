#pragma once
// Saving a file whole or not at all.
//
// TAtomicFile writes to a temporary file ".k2save-XXXXXX" beside the target (short, so
// that it fits wherever the target's name does), created exclusively and locked from
// before it has any permission bits until it is renamed or removed.  Every write is
// checked; Commit flushes the data to disk and renames it over the target only when
// all of that worked.  Whatever fails, the previous file stays as it was, byte for
// byte, the temporary file is removed, and Error() says why in words for the user
// ("磁盘空间不足", or the system's text).  A target that exists but is not a regular
// file (a device, a folder, a pipe) is refused, and so, unless TReplace::Any is
// given, is one the user keeps from being written: read-only for its owner ("文件只读")
// or owned by another user ("文件属于其他用户").  A symbolic link is followed, also a
// dangling one, so the file it names is written and the link stays.  Temporary files
// of ours that an earlier, killed save left in the same folder are removed on the next
// save there; those of saves under way (in any process) are never touched, so any
// number of processes may save into one folder, or onto one file, at once.
#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <cstddef>

namespace k2 {

// Which existing targets a save may replace.
enum class TReplace {
  Writable,  // regular files of this user that are not read-only
  Any,       // any regular file the folder lets us replace (the user insisted)
};

// The file a save to a path replaces or makes, as every save decides it: links are
// followed (a dangling one names the file to make); a target that is not a regular
// file is refused, and so, unless `replace` is Any, is another user's file or a
// read-only one.
struct TSaveTarget {
  QByteArray Path;  // links resolved
  QByteArray Dir;   // its folder, where the temporaries go
  bool Exists = false;
  mode_t Mode = 0;  // what the new file gets: the replaced file's, or the umask's
};
// False when refused (`refusal` says why, in the user's words) or when a system call
// failed (`refusal` empty, errno set).
bool ResolveSaveTarget(const QString& path, TReplace replace, TSaveTarget& target,
                       QString& refusal);

class TAtomicFile {
 public:
  explicit TAtomicFile(const QString& path, TReplace replace = TReplace::Writable);
  ~TAtomicFile();  // an uncommitted file is discarded
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  bool Open();
  // False once any write failed; later writes do nothing.
  bool Write(const char* data, size_t n);
  bool Commit();
  // Removes the temporary file; the target is untouched.
  void Discard();
  const QString& Error() const { return Reason; }

 private:
  bool Fail(int error);
  bool Refuse(const QString& reason);

  QString Path;
  TReplace Replace;
  QByteArray Target;  // the file replaced, links resolved
  QByteArray Temp;
  int Fd = -1;
  bool Failed = false;
  QString Reason;
};

// Writes data with a TAtomicFile.  False on failure, with LastSaveError() set.
bool SaveFileAtomic(const QString& path, const QByteArray& data,
                    TReplace replace = TReplace::Writable);
// Why the last failed save of this thread failed (empty before any failure).
const QString& LastSaveError();
void SetLastSaveError(const QString& reason);
// `message`, followed on a new line (CRLF) by LastSaveError() when there is one.
QString WithReason(const QString& message);

// A new temporary of ours in `dir` (".k2save-" and six random characters), locked and
// then given `mode`: no other save's cleaning can take it for abandoned.  Stays locked
// while the descriptor is open.  Returns the descriptor, or -1 with errno set (nothing
// left behind); the name goes to `temp`.
int CreateClaimedTemp(const QByteArray& dir, mode_t mode, QByteArray& temp);

// The user's words for a system error number (the system's own text where there are
// none of ours).
QString SaveErrorText(int error);

}  // namespace k2
