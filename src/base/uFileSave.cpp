#include "base/uFileSave.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <climits>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace k2 {

namespace {

constexpr char TempMark[] = ".k2save-";
constexpr int TempRandomChars = 6;

QString& LastError() {
  thread_local QString reason;
  return reason;
}

QByteArray DirOf(const QByteArray& path) {
  QByteArray copy = path;
  return QByteArray(dirname(copy.data()));
}

// Whether `name` is one of our temporaries: "<anything>.k2save-XXXXXX" (earlier saves
// put the target's name in front; ours are ".k2save-XXXXXX").
bool IsTempName(const char* name) {
  const char* mark = std::strstr(name, TempMark);
  return mark && std::strlen(mark) == sizeof TempMark - 1 + TempRandomChars;
}

// Temporary files of ours in `dir` that their save has provably let go of.  A save
// creates its temporary with no permission bits, locks it and only then gives it its
// final mode, and keeps it locked until it is renamed or removed.  So a temporary
// that can be locked here and has permission bits belongs to no save under way: its
// save was killed.  One with none is being claimed this very moment and is left.
void RemoveStaleTemps(const QByteArray& dir) {
  DIR* d = opendir(dir.constData());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (!IsTempName(e->d_name)) continue;
    const QByteArray path = dir + '/' + e->d_name;
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;  // a fresh temporary of another user's save, or gone already
    struct stat st, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & 07777) != 0 && lstat(path.constData(), &named) == 0 &&
        named.st_ino == st.st_ino && named.st_dev == st.st_dev)
      unlink(path.constData());
    close(fd);
  }
  closedir(d);
}

// Creates a fresh temporary in `dir` with no permission bits, so that no other save's
// cleaning takes it for abandoned before it is locked.  The name is ".k2save-" and six
// random characters, whatever the target's name, so that it fits wherever the target
// does.  Returns the descriptor (-1 with errno set) and the name in `temp`.
int CreateTemp(const QByteArray& dir, QByteArray& temp) {
  static constexpr char Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[TempRandomChars];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    temp = dir + '/' + TempMark;
    for (unsigned char r : random) temp += Chars[r % (sizeof Chars - 1)];
    const int fd = open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Follows symbolic links from `path` as far as they go, also to a name that does not
// exist yet (a dangling link names the file to create).  False with errno for a loop.
bool FollowLinks(QByteArray& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    QByteArray link(PATH_MAX, '\0');
    const ssize_t n = readlink(path.constData(), link.data(), static_cast<size_t>(link.size()));
    if (n < 0) return false;
    link.truncate(n);
    path = link.startsWith('/') ? link : DirOf(path) + '/' + link;
  }
  errno = ELOOP;
  return false;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int CreateClaimedTemp(const QByteArray& dir, mode_t mode, QByteArray& temp) {
  const int fd = CreateTemp(dir, temp);
  if (fd < 0) return -1;
  // Claimed: locked first, then given its mode (see RemoveStaleTemps).  Another save's
  // cleaning may hold the lock for a moment; wait for it.
  int error = 0;
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) {
      error = errno;
      break;
    }
  if (error == 0 && fchmod(fd, mode) != 0) error = errno;
  if (error == 0) return fd;
  unlink(temp.constData());
  close(fd);
  errno = error;
  return -1;
}

QString SaveErrorText(int error) {
  switch (error) {
    case ENOSPC:
      return QStringLiteral("磁盘空间不足");
    case EDQUOT:
      return QStringLiteral("磁盘配额已用完");
    case EFBIG:
      return QStringLiteral("文件超出允许的大小");
    case EACCES:
    case EPERM:
      return QStringLiteral("没有写入权限");
    case EROFS:
      return QStringLiteral("文件系统只读");
    case ENOENT:
    case ENOTDIR:
      return QStringLiteral("文件夹不存在");
    default:
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

const QString& LastSaveError() { return LastError(); }
void SetLastSaveError(const QString& reason) { LastError() = reason; }

QString WithReason(const QString& message) {
  return LastError().isEmpty() ? message : message + QStringLiteral("\r\n") + LastError();
}

TAtomicFile::TAtomicFile(const QString& path, TReplace replace) : Path(path), Replace(replace) {}

TAtomicFile::~TAtomicFile() { Discard(); }

bool TAtomicFile::Fail(int error) {
  if (!Failed) Reason = SaveErrorText(error);
  Failed = true;
  return false;
}

bool TAtomicFile::Refuse(const QString& reason) {
  if (!Failed) Reason = reason;
  Failed = true;
  return false;
}

bool ResolveSaveTarget(const QString& path, TReplace replace, TSaveTarget& target,
                       QString& refusal) {
  refusal.clear();
  if (path.isEmpty()) {
    errno = ENOENT;
    return false;
  }
  target.Path = QFile::encodeName(path);
  // Replace the file a link names, not the link; a dangling link names the new file.
  if (!FollowLinks(target.Path)) return false;
  struct stat st;
  target.Exists = stat(target.Path.constData(), &st) == 0;
  if (target.Exists && !S_ISREG(st.st_mode)) refusal = QStringLiteral("目标不是普通文件");
  if (target.Exists && refusal.isEmpty() && replace == TReplace::Writable) {
    // The folder's permissions would let the rename through: the file's own are
    // what the user set to keep it.
    if (st.st_uid != geteuid())
      refusal = QStringLiteral("文件属于其他用户");
    else if ((st.st_mode & S_IWUSR) == 0)
      refusal = QStringLiteral("文件只读");
  }
  if (!refusal.isEmpty()) return false;
  target.Dir = DirOf(target.Path);
  // The new file keeps the permissions of the one it replaces.
  target.Mode = target.Exists ? (st.st_mode & 07777) : NewFileMode();
  return true;
}

bool TAtomicFile::Open() {
  TSaveTarget t;
  QString refusal;
  if (!ResolveSaveTarget(Path, Replace, t, refusal))
    return refusal.isEmpty() ? Fail(errno) : Refuse(refusal);
  Target = t.Path;
  RemoveStaleTemps(t.Dir);
  Fd = CreateClaimedTemp(t.Dir, t.Mode, Temp);
  if (Fd < 0) {
    Temp.clear();
    return Fail(errno);
  }
  return true;
}

bool TAtomicFile::Write(const char* data, size_t n) {
  if (Failed || Fd < 0) return false;
  while (n > 0) {
    const ssize_t w = write(Fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool TAtomicFile::Commit() {
  if (Failed || Fd < 0) {
    Discard();
    return false;
  }
  // Written data may still fail on its way to the disk: only what reached it counts.
  if (fsync(Fd) != 0 && errno != EINVAL) {
    Fail(errno);
    Discard();
    return false;
  }
  // Renamed while still locked, so that no cleaning takes it for abandoned on the way.
  if (rename(Temp.constData(), Target.constData()) != 0) {
    Fail(errno);
    Discard();
    return false;
  }
  Temp.clear();
  const int fd = Fd;
  Fd = -1;
  close(fd);  // after fsync and rename, a close error loses nothing
  // The rename itself reaches the disk with the folder.
  const int dirFd = open(DirOf(Target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

void TAtomicFile::Discard() {
  // Removed while still locked, then closed.
  if (!Temp.isEmpty()) unlink(Temp.constData());
  Temp.clear();
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

bool SaveFileAtomic(const QString& path, const QByteArray& data, TReplace replace) {
  TAtomicFile file(path, replace);
  const bool ok = file.Open() && file.Write(data.constData(), static_cast<size_t>(data.size())) &&
                  file.Commit();
  if (!ok) SetLastSaveError(file.Error());
  return ok;
}

}  // namespace k2
