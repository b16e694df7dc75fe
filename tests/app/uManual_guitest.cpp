// The manual's own window: contents that show whole headings, and the find bar.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <vector>

#include "app/uManual.h"
#include "common/PageDriver.h"
#include "common/TestSupport.h"

namespace k2 {
namespace {

// Headings as long as the manual's longest, and a body in which "步长" occurs three
// times.
const char* const Html =
    "<html><body>"
    "<h1 id=\"files\">8 文件和文件夹</h1><p>程序文件夹。</p>"
    "<h2 id=\"files-ini\">8.3 配置文件 Kurvino2.ini 与选项对话框</h2><p>仿真步长：第一处。</p>"
    "<h2 id=\"judge-sandbox\">4.6 沙箱：决策程序能做什么，不能做什么</h2><p>步长第二处。</p>"
    "<h1 id=\"trouble\">9 故障排除</h1><p>回放的步长第三处。</p>"
    "</body></html>";

class ManualTest : public ::testing::Test {
 protected:
  ManualTest() : Manual(&Owner) {
    QDir().mkpath(Dir.Path(QStringLiteral("manual")));
    const QString file = Dir.Path(QStringLiteral("manual/index.html"));
    test::WriteFile(file, QByteArray(Html));
    EXPECT_TRUE(Manual.Load(file));
    Manual.show();
    QApplication::setActiveWindow(&Manual);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Manual));
  }
  // Where the current match starts, -1 without one.
  int Match() const {
    const QTextCursor c = Manual.tbManual->textCursor();
    return c.hasSelection() ? c.selectionStart() : -1;
  }
  QString Status() const { return Manual.lblManualFindStatus->text(); }

  test::TTempDir Dir;
  QWidget Owner;
  TwdManual Manual;
};

TEST_F(ManualTest, ContentsShowEveryHeadingWhole) {
  QTreeWidget* toc = Manual.tvManualContents;
  std::vector<QTreeWidgetItem*> items;
  for (int i = 0; i < toc->topLevelItemCount(); ++i) {
    items.push_back(toc->topLevelItem(i));
    for (int j = 0; j < toc->topLevelItem(i)->childCount(); ++j)
      items.push_back(toc->topLevelItem(i)->child(j));
  }
  ASSERT_EQ(items.size(), 4u);
  for (QTreeWidgetItem* item : items) {
    const QModelIndex index = toc->indexFromItem(item);
    const QRect shown = toc->visualRect(index);
    const std::string title = item->text(0).toStdString();
    EXPECT_GE(shown.width(), toc->sizeHintForIndex(index).width()) << title;
    EXPECT_GE(shown.left(), 0) << title;
    EXPECT_LE(shown.right(), toc->viewport()->width()) << title;
    EXPECT_EQ(item->toolTip(0), item->text(0));
  }
}

TEST_F(ManualTest, CtrlFFindsAndEnterFindsTheNextMatch) {
  EXPECT_FALSE(Manual.pnlManualFind->isVisible());
  QTest::keyClick(Manual.tbManual, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(Manual.pnlManualFind->isVisible());
  ASSERT_EQ(QApplication::focusWidget(), Manual.edtManualFind);
  const QString text = Manual.tbManual->toPlainText();
  const int first = static_cast<int>(text.indexOf(QStringLiteral("步长")));
  const int second = static_cast<int>(text.indexOf(QStringLiteral("步长"), first + 1));
  const int third = static_cast<int>(text.indexOf(QStringLiteral("步长"), second + 1));
  ASSERT_LT(first, second);
  ASSERT_LT(second, third);
  test::TypeKeys(Manual.edtManualFind, QStringLiteral("步长"));
  EXPECT_EQ(Match(), first);                               // found while typing
  const int expected[4] = {second, third, first, second};  // round the end
  for (int at : expected) {
    QTest::keyClick(Manual.edtManualFind, Qt::Key_Return);
    EXPECT_EQ(Match(), at);
    EXPECT_EQ(Status(), QString());
  }
  QTest::keyClick(Manual.edtManualFind, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Match(), first);
  EXPECT_EQ(QApplication::focusWidget(), Manual.edtManualFind);  // typing goes on
}

TEST_F(ManualTest, TextThatIsNowhereSaysSoAndKeepsTheMatch) {
  Manual.ShowFindBar();
  test::TypeKeys(Manual.edtManualFind, QStringLiteral("步长"));
  const int match = Match();
  ASSERT_GE(match, 0);
  test::TypeKeys(Manual.edtManualFind, QStringLiteral("不存在的词"));
  EXPECT_EQ(Status(), QStringLiteral("未找到"));
  QTest::keyClick(Manual.edtManualFind, Qt::Key_Return);
  EXPECT_EQ(Status(), QStringLiteral("未找到"));
  EXPECT_EQ(Match(), match);
  // Back to a text that is there: found again, the message gone.
  for (int i = 0; i < 5; ++i) QTest::keyClick(Manual.edtManualFind, Qt::Key_Backspace);
  EXPECT_EQ(Match(), match);
  EXPECT_EQ(Status(), QString());
}

TEST_F(ManualTest, EscapeHidesTheFindBar) {
  Manual.ShowFindBar();
  QTest::keyClick(Manual.edtManualFind, Qt::Key_Escape);
  EXPECT_FALSE(Manual.pnlManualFind->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), Manual.tbManual);
}

}  // namespace
}  // namespace k2
