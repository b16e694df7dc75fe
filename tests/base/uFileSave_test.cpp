// Saving whole or not at all: a full disk (a file-size limit stands in for it), a
// target that is no regular file or one the user keeps, links, temporaries a killed
// save left behind, and many processes saving into one folder at once.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/uFileSave.h"
#include "common/TestSupport.h"

namespace k2 {
namespace {

// Files of this process may not grow beyond `bytes` while it lives: a write past it
// fails with EFBIG, as one on a full disk fails with ENOSPC.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &Saved);
    OldHandler = signal(SIGXFSZ, SIG_IGN);
    const rlimit low{bytes, Saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &low);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Saved);
    signal(SIGXFSZ, OldHandler);
  }

 private:
  rlimit Saved{};
  sighandler_t OldHandler;
};

QStringList Entries(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

TEST(AtomicSave, AFailedWriteKeepsThePreviousFileAndLeavesNoTemporary) {
  test::TTempDir dir;
  const QString target = dir.Path(QStringLiteral("a.kpf"));
  test::WriteFile(target, "previous");
  {
    TFileSizeLimit full(64);
    EXPECT_FALSE(SaveFileAtomic(target, QByteArray(4096, 'x')));
  }
  EXPECT_EQ(LastSaveError(), QStringLiteral("文件超出允许的大小"));
  EXPECT_EQ(test::ReadFile(target), QByteArray("previous"));
  EXPECT_EQ(Entries(dir.Dir()), QStringList{QStringLiteral("a.kpf")});
  // The same save with room succeeds.
  ASSERT_TRUE(SaveFileAtomic(target, QByteArray(4096, 'x')));
  EXPECT_EQ(test::ReadFile(target), QByteArray(4096, 'x'));
}

TEST(AtomicSave, RefusesTargetsThatAreNoRegularFileAndFollowsLinks) {
  test::TTempDir dir;
  const QString fifo = dir.Path(QStringLiteral("pipe.krf"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_FALSE(SaveFileAtomic(fifo, "data"));
  EXPECT_FALSE(LastSaveError().isEmpty());
  struct stat st = {};
  ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));                // still the pipe, not a file put in its place
  EXPECT_FALSE(SaveFileAtomic(dir.Dir(), "data"));  // a folder

  const QString real = dir.Path(QStringLiteral("real.kcf")),
                link = dir.Path(QStringLiteral("link.kcf"));
  test::WriteFile(real, "old");
  ASSERT_TRUE(QFile::link(real, link));
  ASSERT_TRUE(SaveFileAtomic(link, "new"));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(test::ReadFile(real), QByteArray("new"));
}

TEST(AtomicSave, TemporariesOfAKilledSaveAreCleanedOnTheNextSaveThere) {
  test::TTempDir dir;
  const QString stale = dir.Path(QStringLiteral(".a.kpf.k2save-Ab3xYz"));
  const QString foreign = dir.Path(QStringLiteral("notes.k2save.txt"));
  test::WriteFile(stale, "half a track");
  test::WriteFile(foreign, "mine");
  ASSERT_TRUE(SaveFileAtomic(dir.Path(QStringLiteral("b.kpf")), "track"));
  EXPECT_FALSE(QFileInfo::exists(stale));
  EXPECT_TRUE(QFileInfo::exists(foreign));
}

// What the user keeps from being replaced is refused unless the save insists; the
// refused file keeps its bytes and no temporary is left.
struct TProtectedCase {
  const char* Name;
  mode_t Mode;
  bool OtherOwner;
  const char* Reason;
};

class AtomicSaveProtected : public ::testing::TestWithParam<TProtectedCase> {};

TEST_P(AtomicSaveProtected, IsRefusedWithTheReasonUnlessReplacingAny) {
  const TProtectedCase& c = GetParam();
  if (c.OtherOwner && geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  test::TTempDir dir;
  const QString target = dir.Path(QStringLiteral("a.kcf"));
  const QByteArray path = QFile::encodeName(target);
  test::WriteFile(target, "previous");
  ASSERT_EQ(chmod(path.constData(), c.Mode), 0);
  if (c.OtherOwner) {
    ASSERT_EQ(chown(path.constData(), 65534, 65534), 0);
  }

  EXPECT_FALSE(SaveFileAtomic(target, "new"));
  EXPECT_EQ(LastSaveError(), QString::fromUtf8(c.Reason));
  EXPECT_EQ(test::ReadFile(target), QByteArray("previous"));
  EXPECT_EQ(Entries(dir.Dir()), QStringList{QStringLiteral("a.kcf")});

  ASSERT_TRUE(SaveFileAtomic(target, "new", TReplace::Any));
  EXPECT_EQ(test::ReadFile(target), QByteArray("new"));
  struct stat st = {};
  ASSERT_EQ(stat(path.constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, c.Mode);  // the permissions stay
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicSaveProtected,
    ::testing::Values(TProtectedCase{"ReadOnly", 0444, false, "文件只读"},
                      TProtectedCase{"OwnerCannotWrite", 0464, false, "文件只读"},
                      TProtectedCase{"OtherUsers", 0644, true, "文件属于其他用户"}),
    test::TCaseName());

TEST(AtomicSave, ADanglingLinkStaysALinkAndNamesTheNewFile) {
  test::TTempDir dir;
  ASSERT_TRUE(QDir(dir.Dir()).mkdir(QStringLiteral("sub")));
  const QString link = dir.Path(QStringLiteral("link.kpf"));
  // Relative to the link's folder, through a second link.
  ASSERT_TRUE(QFile::link(QStringLiteral("hop.kpf"), link));
  ASSERT_TRUE(QFile::link(QStringLiteral("sub/real.kpf"), dir.Path(QStringLiteral("hop.kpf"))));
  ASSERT_TRUE(SaveFileAtomic(link, "track"));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo(dir.Path(QStringLiteral("hop.kpf"))).isSymLink());
  EXPECT_EQ(test::ReadFile(dir.Path(QStringLiteral("sub/real.kpf"))), QByteArray("track"));
}

TEST(AtomicSave, ANameAsLongAsTheFileSystemAllowsIsSaved) {
  test::TTempDir dir;
  const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".kpf");  // 255 bytes
  ASSERT_TRUE(SaveFileAtomic(dir.Path(name), "track")) << LastSaveError().toStdString();
  EXPECT_EQ(test::ReadFile(dir.Path(name)), QByteArray("track"));
  EXPECT_EQ(Entries(dir.Dir()), QStringList{name});
}

// Each of many processes saves its own pattern again and again, into one folder:
// every save succeeds, and every file left is one whole pattern.
struct TCrowdCase {
  const char* Name;
  bool OneFile;  // all onto the same file, or each onto its own
};

class AtomicSaveCrowd : public ::testing::TestWithParam<TCrowdCase> {};

QByteArray Pattern(int process) {
  QByteArray p = "save of process " + QByteArray::number(process) + '\n';
  return p.repeated(200);
}

TEST_P(AtomicSaveCrowd, NoSaveDisturbsAnother) {
  constexpr int Processes = 12, Saves = 150;
  test::TTempDir dir;
  const auto target = [&](int i) {
    return dir.Path(GetParam().OneFile ? QStringLiteral("same.krf")
                                       : QStringLiteral("f%1.krf").arg(i));
  };
  // A temporary of a killed save among them, to be cleaned while they work.
  test::WriteFile(dir.Path(QStringLiteral(".k2save-Ab3xYz")), "half a record");
  std::vector<pid_t> children;
  for (int i = 0; i < Processes; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failed = 0;
      for (int k = 0; k < Saves; ++k)
        if (!SaveFileAtomic(target(i), Pattern(i))) ++failed;
      _exit(failed > 255 ? 255 : failed);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed saves of one process";
  }
  if (GetParam().OneFile) {
    const QByteArray last = test::ReadFile(target(0));
    bool whole = false;
    for (int i = 0; i < Processes; ++i) whole = whole || last == Pattern(i);
    EXPECT_TRUE(whole);
    EXPECT_EQ(Entries(dir.Dir()), QStringList{QStringLiteral("same.krf")});
  } else {
    for (int i = 0; i < Processes; ++i) EXPECT_EQ(test::ReadFile(target(i)), Pattern(i));
    EXPECT_EQ(Entries(dir.Dir()).size(), Processes);  // the stale temporary is gone too
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicSaveCrowd,
                         ::testing::Values(TCrowdCase{"OwnFiles", false},
                                           TCrowdCase{"OneFile", true}),
                         test::TCaseName());

}  // namespace
}  // namespace k2
