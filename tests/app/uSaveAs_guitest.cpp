// 另存为 on the two design pages, and the status bar's word after a save: driven through
// the pages' buttons with scripted boxes and file dialogs.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "app/uMain.h"
#include "base/uSettings.h"
#include "base/uStream.h"
#include "common/PageDriver.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"

namespace k2 {
namespace {

using Btn = QMessageBox::StandardButton;

struct TSaveAsCase {
  const char* Name;
  int Page;
  const char* New;  // the buttons
  const char* Save;
  const char* SaveAs;
  const char* Folder;
  const char* NewName;
  const char* CaptionPrefix;  // of the window with a saved document
};
void PrintTo(const TSaveAsCase& c, std::ostream* os) { *os << c.Name; }

const TSaveAsCase SaveAsCases[] = {
    {"Track", 0, "btnNewPath", "btnSavePath", "btnSavePathAs", "Path", "新建赛道.kpf",
     "Kurvino2 - "},
    {"Car", 1, "btnNewCar", "btnSaveCar", "btnSaveCarAs", "Car", "新建赛车.kcf", "Kurvino2 "},
};

class SaveAsTest : public ::testing::TestWithParam<TSaveAsCase>, protected test::TPageDriver {
 protected:
  SaveAsTest() {
    QDir(Dir.Dir()).mkdir(QLatin1String(GetParam().Folder));
    Main = std::make_unique<TwdMain>();
    Main->SwitchPage(GetParam().Page);
    SetRoot(Main.get());
  }
  void TearDown() override { EXPECT_TRUE(Dialogs.AllAnswersUsed()); }

  QString File(const char* name) const {
    return Dir.Path(QLatin1String(GetParam().Folder) + QLatin1Char('/') + QLatin1String(name) +
                    QString::fromUtf8(GetParam().NewName).right(4));
  }
  QString Status() const { return Main->StatusPane(TStatusPane::Info)->text(); }
  // Answers the save dialog with `file` and presses 另存为.
  void SaveAs(const QString& file) {
    Dialogs.AnswerFile(file);
    Click(GetParam().SaveAs);
  }

  test::TTempDir Dir;
  test::TScriptedDialogs Dialogs;
  std::unique_ptr<TwdMain> Main;
};

// 另存为 asks for a name even for a saved document, proposing its file; the document
// takes the new name (caption, later saves), and a failed one leaves it the old name.
TEST_P(SaveAsTest, SaveAsAlwaysAsksAndTheDocumentTakesTheNewName) {
  const TSaveAsCase& c = GetParam();
  auto* button = W<QPushButton>(c.SaveAs);
  EXPECT_EQ(button->text(), QStringLiteral("另存为"));
  EXPECT_FALSE(button->accessibleName().isEmpty());
  EXPECT_FALSE(button->isEnabled());
  Click(c.New);
  EXPECT_TRUE(button->isEnabled());

  const QString first = File("first");
  SaveAs(first);
  ASSERT_EQ(Dialogs.FileDialogs.size(), 1u);
  EXPECT_TRUE(Dialogs.FileDialogs[0].Save);
  EXPECT_EQ(QDir::cleanPath(Dialogs.FileDialogs[0].Proposed),
            QDir::cleanPath(Dir.Path(QLatin1String(c.Folder) + QLatin1Char('/') +
                                     QString::fromUtf8(c.NewName))));
  EXPECT_EQ(Main->windowTitle(), QString::fromUtf8(c.CaptionPrefix) + FilePart(first));
  EXPECT_FALSE(Main->State().DocModified || Main->State().DocIsNew);
  EXPECT_FALSE(Enabled(c.Save));
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(Status(), QStringLiteral("已保存：") + first);
  const QByteArray bytes = test::ReadFile(first);
  ASSERT_FALSE(bytes.isEmpty());

  const QString second = File("second");
  SaveAs(second);
  EXPECT_EQ(Dialogs.FileDialogs.back().Proposed, first);
  EXPECT_EQ(test::ReadFile(second), bytes);
  EXPECT_EQ(Main->windowTitle(), QString::fromUtf8(c.CaptionPrefix) + FilePart(second));
  EXPECT_EQ(Status(), QStringLiteral("已保存：") + second);

  Dialogs.AnswerBox(Btn::Ok);
  SaveAs(Dir.Path(QStringLiteral("NoSuchFolder/lost") + QString::fromUtf8(c.NewName).right(4)));
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_TRUE(Dialogs.Boxes[0].Text.startsWith(QStringLiteral("lost")));
  EXPECT_EQ(Main->windowTitle(), QString::fromUtf8(c.CaptionPrefix) + FilePart(second));

  SaveAs(QString());  // cancelled: nothing happens
  EXPECT_EQ(Dialogs.FileDialogs.back().Proposed, second);
  EXPECT_EQ(Dialogs.FileDialogs.size(), 4u);
  EXPECT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(test::ReadFile(first), bytes);
}

INSTANTIATE_TEST_SUITE_P(Pages, SaveAsTest, ::testing::ValuesIn(SaveAsCases), test::TCaseName());

// The word after a save stands in the pointer pane until it times out; what the page
// shows there meanwhile comes back then.
TEST(TransientStatus, StandsOverThePaneAndGivesItBack) {
  test::TTempDir dir;
  TwdMain main;
  QLabel* pane = main.StatusPane(TStatusPane::Info);
  auto* timer = main.findChild<QTimer*>(QStringLiteral("tmrTransientStatus"));
  ASSERT_TRUE(timer);
  main.SetStatusText(TStatusPane::Info, QStringLiteral("before"));
  main.ShowTransientStatus(QStringLiteral("已保存：/x/y.kpf"));
  EXPECT_EQ(pane->text(), QStringLiteral("已保存：/x/y.kpf"));
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  main.SetStatusText(TStatusPane::Info, QStringLiteral("meanwhile"));
  EXPECT_EQ(pane->text(), QStringLiteral("已保存：/x/y.kpf"));
  main.SetStatusText(TStatusPane::Zoom, QStringLiteral("2.00x"));
  EXPECT_EQ(main.StatusPane(TStatusPane::Zoom)->text(), QStringLiteral("2.00x"));
  main.EndTransientStatus();
  EXPECT_EQ(pane->text(), QStringLiteral("meanwhile"));
  EXPECT_FALSE(timer->isActive());
  main.SetStatusText(TStatusPane::Info, QStringLiteral("after"));
  EXPECT_EQ(pane->text(), QStringLiteral("after"));
}

}  // namespace
}  // namespace k2
