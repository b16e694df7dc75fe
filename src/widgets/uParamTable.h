#pragma once
// TParamTable: the group "决策参数", a table of a decision module's parameters (columns
// "名称", "值", "默认值") and the button "恢复默认" under it.
//
// Rows.  SetParams replaces the rows.  When the names of the present rows begin the new
// list (the same list, or more parameters added at its end), the rows are updated in
// place: the selection and an edit in progress stay, and the cell being edited keeps what
// the user has typed.  Otherwise the table is rebuilt, and the current row and an edit in
// progress follow their name when it is still there.  Values show with up to six
// significant digits; a row whose value differs from its default (UserSet) shows its value
// in bold.
//
// Editing.  Only the value column can be edited (double click, F2 or typing; Enter or
// leaving the cell commits, Escape cancels), and the editor starts from the exact value.
// What is committed must be a finite number with '.' as the decimal point; anything else
// leaves the cell as it was, without a message.  A committed value that differs from the
// row's value is shown at once and reported by ValueEdited as the editor closes; the page
// then sets it and calls SetParams (from the signal or later).  Arrow keys move inside the
// table; Tab leaves it.
//
// "恢复默认" is enabled while a row is UserSet, also after the group has been disabled
// and enabled again (SetGroupEnabled), and emits RestoreDefaults; the page resets the
// parameters and calls SetParams again.
//
// Ownership: Qt parenting; the table and the button are the group's direct children.
#include <QString>
#include <utility>
#include <vector>

#include "widgets/uGroupBox.h"

class QModelIndex;
class QPushButton;
class QTableWidget;

namespace k2 {

class TParamDelegate;

struct TParamRow {
  QString Name;
  double Value = 0;
  double Default = 0;
  bool UserSet = false;
};

class TParamTable : public TGroupBox {
  Q_OBJECT

 public:
  enum TColumn { NameColumn, ValueColumn, DefaultColumn };

  explicit TParamTable(QWidget* parent = nullptr);

  void SetParams(const std::vector<TParamRow>& rows);
  void Clear() { SetParams({}); }
  const std::vector<TParamRow>& Params() const { return Rows; }

  // The text a value is shown with, and the one an editor starts from.
  static QString ShownText(double value);
  static QString EditText(double value);

  QTableWidget* Table() const { return lvParams; }
  QPushButton* RestoreButton() const { return btnParamDefaults; }

 Q_SIGNALS:
  void ValueEdited(const QString& name, double value);
  void RestoreDefaults();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TParamDelegate;

  // The text committed in row `row`'s value cell.
  void Commit(int row, const QString& text);
  void ShowRow(int row);
  void Rebuild(const std::vector<TParamRow>& rows);
  void KeepValueColumnCurrent(const QModelIndex& current);
  bool AnyUserSet() const;
  void UpdateButton();
  void ReportEdits();

  std::vector<TParamRow> Rows;
  std::vector<std::pair<QString, double>> Pending;  // committed, not yet reported
  QTableWidget* lvParams = nullptr;
  QPushButton* btnParamDefaults = nullptr;
  TParamDelegate* Delegate = nullptr;  // owned by the group
};

}  // namespace k2
