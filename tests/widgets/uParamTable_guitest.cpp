// TParamTable: rows shown with their values and defaults, edits of the value column
// committed as numbers or refused, SetParams while the user edits a cell, and the button
// "恢复默认".
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <vector>

#include "common/PageDriver.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "widgets/uParamTable.h"

namespace k2 {
namespace {

const std::vector<TParamRow> Start = {
    {"kp", 1.5, 1.5, false},
    {"ki", 0.25, 0.1, true},
    {"limit", 100, 100, false},
};

// A key pressed, and what it set going (the editor commits Enter queued, and the table
// reports an edit queued).
void Press(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::processEvents();
}

class ParamTableTest : public ::testing::Test {
 protected:
  ParamTableTest() {
    Params.resize(360, 240);
    Params.SetParams(Start);
    Params.show();
    QApplication::setActiveWindow(&Params);
    Table()->setFocus();
    QApplication::processEvents();
  }
  QTableWidget* Table() const { return Params.Table(); }
  QString Cell(int row, int column) const { return Table()->item(row, column)->text(); }
  QModelIndex ValueIndex(int row) const {
    return Table()->model()->index(row, TParamTable::ValueColumn);
  }
  // The editor open on `row`'s value, or null.
  QLineEdit* Editor(int row) const {
    return qobject_cast<QLineEdit*>(Table()->indexWidget(ValueIndex(row)));
  }
  // Selects `row` and opens its value's editor with F2.
  QLineEdit* StartEdit(int row) {
    Table()->setCurrentCell(row, TParamTable::NameColumn);
    Press(Table(), Qt::Key_F2);
    return Editor(row);
  }

  test::TScriptedDialogs Dialogs;  // no box is expected
  TParamTable Params;
  // Every ValueEdited, in order.
  struct TEdit {
    QString Name;
    double Value;
  };
  std::vector<TEdit> Edited;
  QMetaObject::Connection Recording = QObject::connect(&Params, &TParamTable::ValueEdited,
                                                       [this](const QString& name, double value) {
                                                         Edited.push_back({name, value});
                                                       });
};

TEST_F(ParamTableTest, ShowsNamesValuesAndDefaults) {
  EXPECT_EQ(Params.title(), QStringLiteral("决策参数"));
  const QStringList headers = {"名称", "值", "默认值"};
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Table()->horizontalHeaderItem(c)->text(), headers[c]);
  ASSERT_EQ(Table()->rowCount(), 3);
  EXPECT_EQ(Cell(1, 0), QStringLiteral("ki"));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("0.25"));
  EXPECT_EQ(Cell(1, 2), QStringLiteral("0.1"));
  // Only a value that differs from its default is bold, and only values can be edited.
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(Table()->item(r, 1)->font().bold(), r == 1) << r;
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(Table()->item(r, c)->flags().testFlag(Qt::ItemIsEditable), c == 1) << r << c;
  }
  EXPECT_EQ(Params.RestoreButton()->text(), QStringLiteral("恢复默认"));
  EXPECT_FALSE(Table()->accessibleName().isEmpty());

  // Six significant digits shown, the exact value edited.
  EXPECT_EQ(TParamTable::ShownText(1.23456789), QStringLiteral("1.23457"));
  EXPECT_EQ(TParamTable::ShownText(2.5), QStringLiteral("2.5"));
  EXPECT_EQ(TParamTable::EditText(1.23456789), QStringLiteral("1.23456789"));
  EXPECT_EQ(TParamTable::EditText(0.1), QStringLiteral("0.1"));
}

TEST_F(ParamTableTest, ArrowKeysMoveAndTabLeavesTheTable) {
  Table()->setCurrentCell(0, TParamTable::NameColumn);
  EXPECT_EQ(Table()->currentColumn(), TParamTable::ValueColumn);  // the one to edit
  Press(Table(), Qt::Key_Down);
  EXPECT_EQ(Table()->currentRow(), 1);
  EXPECT_TRUE(Table()->selectionModel()->isRowSelected(1, {}));
  Press(Table(), Qt::Key_Tab);
  EXPECT_TRUE(Params.RestoreButton()->hasFocus());
}

// ---- editing -----------------------------------------------------------------------------

struct TEditCase {
  const char* Name;
  const char* Text;  // typed over the value of "kp" (1.5)
  int Key;           // that ends the edit
  bool Reported;
  double Value;  // of "kp" afterwards
  const char* Shown;
};
void PrintTo(const TEditCase& c, std::ostream* os) { *os << c.Name; }

class ParamTableEditTest : public ParamTableTest,
                           public ::testing::WithParamInterface<TEditCase> {};

TEST_P(ParamTableEditTest, CommitsFiniteNumbersOnly) {
  const TEditCase& c = GetParam();
  QLineEdit* editor = StartEdit(0);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->text(), QStringLiteral("1.5"));
  test::TypeOver(editor, QString::fromLatin1(c.Text));
  Press(editor, c.Key);
  EXPECT_FALSE(Editor(0));  // closed
  ASSERT_EQ(Edited.size(), c.Reported ? 1u : 0u);
  if (c.Reported) {
    EXPECT_EQ(Edited[0].Name, QStringLiteral("kp"));
    EXPECT_EQ(Edited[0].Value, c.Value);
  }
  EXPECT_EQ(Params.Params()[0].Value, c.Value);
  EXPECT_EQ(Cell(0, 1), QString::fromLatin1(c.Shown));
  EXPECT_EQ(Table()->item(0, 1)->font().bold(), c.Value != 1.5);
  EXPECT_EQ(Params.RestoreButton()->isEnabled(), true);  // "ki" differs anyway
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamTableEditTest,
    ::testing::Values(TEditCase{"Number", "2.75", Qt::Key_Return, true, 2.75, "2.75"},
                      TEditCase{"Exponent", "-1e-3", Qt::Key_Enter, true, -0.001, "-0.001"},
                      TEditCase{"ManyDigits", "3.14159265", Qt::Key_Return, true, 3.14159265,
                                "3.14159"},
                      TEditCase{"Spaces", " 4 ", Qt::Key_Return, true, 4, "4"},
                      TEditCase{"SameValue", "1.50", Qt::Key_Return, false, 1.5, "1.5"},
                      TEditCase{"Escape", "9", Qt::Key_Escape, false, 1.5, "1.5"},
                      TEditCase{"Text", "abc", Qt::Key_Return, false, 1.5, "1.5"},
                      TEditCase{"Comma", "1,5", Qt::Key_Return, false, 1.5, "1.5"},
                      TEditCase{"Empty", "", Qt::Key_Return, false, 1.5, "1.5"},
                      TEditCase{"Infinity", "inf", Qt::Key_Return, false, 1.5, "1.5"},
                      TEditCase{"NotANumber", "nan", Qt::Key_Return, false, 1.5, "1.5"},
                      TEditCase{"Overflow", "1e999", Qt::Key_Return, false, 1.5, "1.5"}),
    test::TCaseName());

TEST_F(ParamTableTest, TypingOnARowStartsEditingItsValue) {
  Table()->setCurrentCell(2, TParamTable::NameColumn);
  test::TypeKeys(Table(), QStringLiteral("4"));
  QLineEdit* editor = Editor(2);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->text(), QStringLiteral("4"));  // the key replaces the value
  test::TypeKeys(editor, QStringLiteral("2"));
  Press(editor, Qt::Key_Return);
  ASSERT_EQ(Edited.size(), 1u);
  EXPECT_EQ(Edited[0].Name, QStringLiteral("limit"));
  EXPECT_EQ(Edited[0].Value, 42.0);
}

// ---- new rows while editing ----------------------------------------------------------------

struct TUpdateCase {
  const char* Name;
  std::vector<TParamRow> Rows;
  int EditedRow;  // where "kp" and its editor are afterwards; -1: gone
};
void PrintTo(const TUpdateCase& c, std::ostream* os) { *os << c.Name; }

class ParamTableUpdateTest : public ParamTableTest,
                             public ::testing::WithParamInterface<TUpdateCase> {};

TEST_P(ParamTableUpdateTest, SetParamsKeepsTheEditInProgress) {
  const TUpdateCase& c = GetParam();
  QLineEdit* editor = StartEdit(0);
  ASSERT_TRUE(editor);
  test::TypeOver(editor, QStringLiteral("7"));
  Params.SetParams(c.Rows);
  ASSERT_EQ(Table()->rowCount(), static_cast<int>(c.Rows.size()));
  for (size_t r = 0; r < c.Rows.size(); ++r)
    EXPECT_EQ(Cell(static_cast<int>(r), 0), c.Rows[r].Name);
  if (c.EditedRow < 0) {
    EXPECT_TRUE(Edited.empty());
    return;
  }
  EXPECT_EQ(Table()->currentIndex().row(), c.EditedRow);
  EXPECT_TRUE(Table()->selectionModel()->isRowSelected(c.EditedRow, {}));
  editor = Editor(c.EditedRow);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->text(), QStringLiteral("7"));
  Press(editor, Qt::Key_Return);
  ASSERT_EQ(Edited.size(), 1u);
  EXPECT_EQ(Edited[0].Name, QStringLiteral("kp"));
  EXPECT_EQ(Edited[0].Value, 7.0);
  EXPECT_EQ(Cell(c.EditedRow, 1), QStringLiteral("7"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamTableUpdateTest,
    ::testing::Values(
        TUpdateCase{
            "NewValues", {{"kp", 2, 1.5, true}, {"ki", 0.1, 0.1, false}, {"limit", 5, 5}}, 0},
        TUpdateCase{"OneMore", {Start[0], Start[1], Start[2], {"kd", 0, 0, false}}, 0},
        TUpdateCase{"Reordered", {{"gain", 1, 1, false}, Start[1], Start[0]}, 2},
        TUpdateCase{"Gone", {Start[1], Start[2]}, -1}),
    test::TCaseName());

// The page answers ValueEdited at once with SetParams, rows of other names included.
TEST_F(ParamTableTest, SetParamsFromTheSignalEndsTheEdit) {
  QObject::connect(&Params, &TParamTable::ValueEdited, &Params, [this](const QString&, double v) {
    Params.SetParams({{"gain", 1, 1, false}, {"kp", v, 1.5, true}});
  });
  QLineEdit* editor = StartEdit(0);
  ASSERT_TRUE(editor);
  test::TypeOver(editor, QStringLiteral("3"));
  Press(editor, Qt::Key_Return);
  EXPECT_EQ(Edited.size(), 1u);
  EXPECT_FALSE(Editor(0));
  EXPECT_FALSE(Editor(1));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("3"));
}

// ---- "恢复默认" --------------------------------------------------------------------------------

TEST_F(ParamTableTest, RestoreDefaultsIsEnabledWhileAValueDiffersFromItsDefault) {
  int restore = 0;
  QObject::connect(&Params, &TParamTable::RestoreDefaults, [&] { ++restore; });
  QPushButton* button = Params.RestoreButton();
  EXPECT_TRUE(button->isEnabled());
  button->click();
  EXPECT_EQ(restore, 1);

  Params.SetParams({{"kp", 1.5, 1.5, false}, {"ki", 0.1, 0.1, false}});
  EXPECT_FALSE(button->isEnabled());
  button->click();
  EXPECT_EQ(restore, 1);

  // A value edited away from its default enables it.
  QLineEdit* editor = StartEdit(1);
  ASSERT_TRUE(editor);
  test::TypeOver(editor, QStringLiteral("0.5"));
  Press(editor, Qt::Key_Return);
  EXPECT_TRUE(button->isEnabled());

  // A group disabled while the button was enabled and enabled again after the rows came
  // back to their defaults.
  Params.SetGroupEnabled(false);
  Params.SetParams({{"kp", 1.5, 1.5, false}, {"ki", 0.1, 0.1, false}});
  Params.SetGroupEnabled(true);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(Table()->isEnabled());

  Params.SetParams({{"kp", 2, 1.5, true}});
  EXPECT_TRUE(button->isEnabled());
  Params.Clear();
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_FALSE(button->isEnabled());
}

}  // namespace
}  // namespace k2
