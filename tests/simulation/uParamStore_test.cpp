// The values of a module's parameters remembered per module file in the data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>
#include <map>

#include "common/TestSupport.h"
#include "simulation/uJudge.h"
#include "simulation/uModuleTalk.h"
#include "simulation/uParamStore.h"

namespace k2 {
namespace {

using TValues = std::map<QString, double>;

class ParamStoreTest : public ::testing::Test {
 protected:
  QString Data() const { return Dir.Path(QStringLiteral("data")); }
  QString Module(const char* path) const { return Dir.Path(QString::fromUtf8(path)); }

  test::TTempDir Dir;
};

// Values written are read back exactly, for this module only: another module of the
// same name in another folder has a file of its own.  The files lie in the data folder's
// ModuleParams, never in the module's own folder (ModuleFiles), which it may write.
TEST_F(ParamStoreTest, ValuesComeBackExactlyForTheSameModuleFileOnly) {
  const TParamStore store(Data());
  const QString a = Module("teamA/Follower.so");
  const QString b = Module("teamB/Follower.so");
  const TValues values = {{QStringLiteral("Gain"), 0.1},
                          {QStringLiteral("Tiny"), 1e-300},
                          {QStringLiteral("Fast_2"), -65535.25},
                          {QStringLiteral("Big"), std::numeric_limits<double>::max()}};
  QString error;
  ASSERT_TRUE(store.Write(a, values, error)) << error.toStdString();
  EXPECT_EQ(store.Read(a), values);
  EXPECT_TRUE(store.Read(b).empty());
  // The same file through another spelling of its path.
  EXPECT_EQ(store.Read(Module("teamA/../teamA/./Follower.so")), values);

  EXPECT_NE(store.FileFor(a), store.FileFor(b));
  const QFileInfo file(store.FileFor(a));
  EXPECT_TRUE(file.isFile());
  EXPECT_EQ(file.absolutePath(), QDir(Data()).filePath(QStringLiteral("ModuleParams")));
  EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("Follower-")));
  EXPECT_NE(QFileInfo(store.FileFor(a)).absolutePath(),
            QFileInfo(TJudgeModule::WorkDirFor(Data(), a)).absolutePath());

  // Writing again replaces the values whole.
  ASSERT_TRUE(store.Write(a, {{QStringLiteral("Gain"), 2}}, error));
  EXPECT_EQ(store.Read(a), (TValues{{QStringLiteral("Gain"), 2}}));
  ASSERT_TRUE(store.Write(a, {}, error));
  EXPECT_TRUE(store.Read(a).empty());
}

// A file edited by hand or damaged gives what can be taken from it and nothing else.
TEST_F(ParamStoreTest, ReadingTakesOnlyValidLinesOfTheModulesOwnFile) {
  const TParamStore store(Data());
  const QString module = Module("odd %name\n.so");
  const QString path = QDir::cleanPath(QFileInfo(module).absoluteFilePath());
  QString escaped = path;
  escaped.replace(QStringLiteral("%"), QStringLiteral("%25"))
      .replace(QStringLiteral("\n"), QStringLiteral("%0A"));
  const struct {
    const char* Name;
    QString Text;
    TValues Want;
  } cases[] = {
      {"Good",
       "[Module]\r\nPath=" + escaped + "\r\n[Params]\r\nA=1.5\r\n B = -2 \r\n",
       {{QStringLiteral("A"), 1.5}, {QStringLiteral("B"), -2}}},
      {"BadLinesSkipped",
       "[Module]\nPath=" + escaped +
           "\n[Params]\nA=1\nbad name=2\nC=nan\nD=inf\nE=1,5\nF=\n=3\nG\n"
           "TooLong_0123456789012345678901234=4\nH=1e999\nI=0x10\nJ=7\n",
       {{QStringLiteral("A"), 1}, {QStringLiteral("J"), 7}}},
      {"ValuesOutsideTheParamsSection", "[Module]\nPath=" + escaped + "\nA=1\n[Other]\nB=2\n", {}},
      {"AnotherModulesPath", QStringLiteral("[Module]\nPath=/elsewhere/x.so\n[Params]\nA=1\n"), {}},
      {"NoPath", QStringLiteral("[Params]\nA=1\n"), {}},
      {"Binary", QString::fromLatin1(QByteArray("\x00\xff\xfe[Params]\nA=1", 15)), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = store.FileFor(module);
    QDir().mkpath(QFileInfo(file).absolutePath());
    test::WriteFile(file, c.Text.toUtf8());
    EXPECT_EQ(store.Read(module), c.Want);
  }
  // What a save writes, a read takes back, whatever the path holds.
  QString error;
  ASSERT_TRUE(store.Write(module, {{QStringLiteral("A"), 3}}, error));
  EXPECT_EQ(store.Read(module), (TValues{{QStringLiteral("A"), 3}}));

  // Too large to be a file of ours, or not a regular file: not read.
  QByteArray big = "[Module]\nPath=" + escaped.toUtf8() + "\n[Params]\nA=1\n";
  big += QByteArray(TParamStore::MaxFileBytes, '\n');
  test::WriteFile(store.FileFor(module), big);
  EXPECT_TRUE(store.Read(module).empty());
  QFile::remove(store.FileFor(module));
  QDir().mkpath(store.FileFor(module));
  EXPECT_TRUE(store.Read(module).empty());
  EXPECT_FALSE(store.Write(module, {{QStringLiteral("A"), 1}}, error));
  EXPECT_FALSE(error.isEmpty());
}

// Recall makes the remembered values the talk's, and only those; Keep writes them.
TEST_F(ParamStoreTest, RecallReplacesTheTalksValuesAndKeepWritesThem) {
  const TParamStore store(Data());
  const QString module = Module("Judgement/LightFollower.so");
  TModuleTalk talk;
  ASSERT_TRUE(talk.SetValue(QStringLiteral("Left_over"), 9));
  store.Recall(module, talk);
  EXPECT_TRUE(talk.UserValues().empty());

  ASSERT_TRUE(talk.SetValue(QStringLiteral("FastCommand"), 30000));
  QString error;
  ASSERT_TRUE(store.Keep(module, talk, error)) << error.toStdString();
  TModuleTalk next;
  store.Recall(module, next);
  EXPECT_EQ(next.UserValues(), (TValues{{QStringLiteral("FastCommand"), 30000}}));
}

}  // namespace
}  // namespace k2
