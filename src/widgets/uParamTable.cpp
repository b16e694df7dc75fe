#include "widgets/uParamTable.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "widgets/uPlacement.h"
#include "widgets/uViewLayout.h"

namespace k2 {

namespace {

constexpr int ColumnCount = 3;
const char* const Headers[ColumnCount] = {"名称", "值", "默认值"};
// The widest text a number column shows ('g' with six significant digits).
const QString WidestNumber = QStringLiteral("-8.88888e-88");
// Set on an editor once it has its text: the cell's later changes leave the typing alone.
const char* const EditorStarted = "k2EditorStarted";

}  // namespace

// The value column's editor: a plain line edit that starts from the exact value and hands
// the committed text to the table, which checks it.
class TParamDelegate : public QStyledItemDelegate {
 public:
  explicit TParamDelegate(TParamTable& table) : QStyledItemDelegate(&table), Owner(table) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex&) const override {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setAccessibleName(QStringLiteral("参数值"));
    return e;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (editor->property(EditorStarted).toBool()) return;
    editor->setProperty(EditorStarted, true);
    const size_t row = static_cast<size_t>(index.row());
    if (row < Owner.Rows.size())
      static_cast<QLineEdit*>(editor)->setText(TParamTable::EditText(Owner.Rows[row].Value));
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    Owner.Commit(index.row(), static_cast<QLineEdit*>(editor)->text());
  }

  // Closes `editor` without committing, as Escape does.
  void Close(QWidget* editor) { Q_EMIT closeEditor(editor, RevertModelCache); }

 private:
  TParamTable& Owner;
};

TParamTable::TParamTable(QWidget* parent) : TGroupBox(QStringLiteral("决策参数"), parent) {
  setObjectName(QStringLiteral("grpJudgeParams"));
  lvParams = new QTableWidget(0, ColumnCount, this);
  lvParams->setObjectName(QStringLiteral("lvParams"));
  lvParams->setAccessibleName(QStringLiteral("决策参数表"));
  QStringList headers;
  for (const char* h : Headers) headers << QString::fromUtf8(h);
  lvParams->setHorizontalHeaderLabels(headers);
  lvParams->verticalHeader()->hide();
  lvParams->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView* top = lvParams->horizontalHeader();
  top->setSectionsClickable(false);
  top->setHighlightSections(false);
  top->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
  const int numberWidth = fontMetrics().horizontalAdvance(WidestNumber) + 12;
  for (int c : {ValueColumn, DefaultColumn}) {
    top->setSectionResizeMode(c, QHeaderView::Interactive);
    lvParams->setColumnWidth(c, numberWidth);
  }
  lvParams->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvParams->setSelectionMode(QAbstractItemView::SingleSelection);
  lvParams->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
  lvParams->setTabKeyNavigation(false);  // Tab goes on to the button
  lvParams->setWordWrap(false);
  Delegate = new TParamDelegate(*this);
  lvParams->setItemDelegateForColumn(ValueColumn, Delegate);  // the view's connections first
  connect(Delegate, &QAbstractItemDelegate::closeEditor, this, &TParamTable::ReportEdits);
  lvParams->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  lvParams->setMinimumHeight(60);
  connect(lvParams->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TParamTable::KeepValueColumnCurrent);

  btnParamDefaults = MakeButton(this, "btnParamDefaults", "恢复默认", {78, 27});
  btnParamDefaults->setAccessibleName(QStringLiteral("恢复参数默认值"));
  connect(btnParamDefaults, &QPushButton::clicked, this, &TParamTable::RestoreDefaults);
  btnParamDefaults->installEventFilter(this);

  auto* column = new QVBoxLayout(this);
  column->setSpacing(6);
  column->addWidget(lvParams, 1);
  column->addWidget(btnParamDefaults, 0, Qt::AlignRight);
  SetGroupMargins(this, column, {6, 20, 6, 6});
  UpdateButton();
}

QString TParamTable::ShownText(double value) { return QString::number(value, 'g', 6); }

QString TParamTable::EditText(double value) {
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void TParamTable::SetParams(const std::vector<TParamRow>& rows) {
  const bool sameStart =
      rows.size() >= Rows.size() &&
      std::equal(Rows.begin(), Rows.end(), rows.begin(),
                 [](const TParamRow& a, const TParamRow& b) { return a.Name == b.Name; });
  if (!sameStart) {
    Rebuild(rows);
    return;
  }
  Rows = rows;
  lvParams->setRowCount(static_cast<int>(Rows.size()));
  for (int r = 0; r < lvParams->rowCount(); ++r) ShowRow(r);
  UpdateButton();
}

void TParamTable::Rebuild(const std::vector<TParamRow>& rows) {
  // The current row and an edit in progress follow their name.
  const QModelIndex current = lvParams->currentIndex();
  QString currentName, typed;
  bool editing = false;
  if (current.isValid() && static_cast<size_t>(current.row()) < Rows.size()) {
    currentName = Rows[static_cast<size_t>(current.row())].Name;
    auto* editor = qobject_cast<QLineEdit*>(lvParams->indexWidget(current));
    editing = editor != nullptr;
    if (editing) {
      typed = editor->text();
      Delegate->Close(editor);  // rather than let the rows' removal take it away
    }
  }
  Rows = rows;
  lvParams->setRowCount(0);
  lvParams->setRowCount(static_cast<int>(Rows.size()));
  for (int r = 0; r < lvParams->rowCount(); ++r) ShowRow(r);
  UpdateButton();

  const auto found = std::find_if(Rows.begin(), Rows.end(),
                                  [&](const TParamRow& p) { return p.Name == currentName; });
  if (currentName.isEmpty() || found == Rows.end()) return;
  const int row = static_cast<int>(found - Rows.begin());
  lvParams->setCurrentCell(row, ValueColumn);
  if (!editing) return;
  const QModelIndex cell = lvParams->model()->index(row, ValueColumn);
  lvParams->edit(cell);
  if (auto* editor = qobject_cast<QLineEdit*>(lvParams->indexWidget(cell))) editor->setText(typed);
}

void TParamTable::ShowRow(int row) {
  const TParamRow& p = Rows[static_cast<size_t>(row)];
  const QString texts[ColumnCount] = {p.Name, ShownText(p.Value), ShownText(p.Default)};
  for (int c = 0; c < ColumnCount; ++c) {
    QTableWidgetItem* item = lvParams->item(row, c);
    if (!item) {
      item = new QTableWidgetItem;
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (c == ValueColumn) flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      if (c != NameColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      lvParams->setItem(row, c, item);
    }
    item->setText(texts[c]);
  }
  lvParams->item(row, NameColumn)->setToolTip(p.Name);
  QFont font = lvParams->font();
  font.setBold(p.UserSet);
  lvParams->item(row, ValueColumn)->setFont(font);
}

void TParamTable::Commit(int row, const QString& text) {
  if (row < 0 || static_cast<size_t>(row) >= Rows.size()) return;
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double value = c.toDouble(text.trimmed(), &ok);
  TParamRow& p = Rows[static_cast<size_t>(row)];
  if (!ok || !std::isfinite(value) || value == p.Value) {
    ShowRow(row);
    return;
  }
  p.Value = value;
  p.UserSet = value != p.Default;
  ShowRow(row);
  UpdateButton();
  // Reported once the editor has closed, so that a page answering with SetParams never
  // changes the rows under the view's commit: when the delegate closes it, or, when the
  // view closed it itself (another row made current), from the event loop.
  if (Pending.empty())
    QMetaObject::invokeMethod(this, &TParamTable::ReportEdits, Qt::QueuedConnection);
  Pending.push_back({p.Name, value});
}

void TParamTable::ReportEdits() {
  std::vector<std::pair<QString, double>> edits;
  edits.swap(Pending);
  for (const auto& [name, value] : edits) Q_EMIT ValueEdited(name, value);
}

void TParamTable::KeepValueColumnCurrent(const QModelIndex& current) {
  if (current.isValid() && current.column() != ValueColumn)
    lvParams->selectionModel()->setCurrentIndex(current.siblingAtColumn(ValueColumn),
                                                QItemSelectionModel::NoUpdate);
}

bool TParamTable::AnyUserSet() const {
  return std::any_of(Rows.begin(), Rows.end(), [](const TParamRow& p) { return p.UserSet; });
}

void TParamTable::UpdateButton() { btnParamDefaults->setEnabled(AnyUserSet()); }

bool TParamTable::eventFilter(QObject* watched, QEvent* event) {
  // SetGroupEnabled(true) enables again what was enabled when the group was disabled,
  // whatever the rows have become since.
  if (watched == btnParamDefaults && event->type() == QEvent::EnabledChange &&
      btnParamDefaults->isEnabled() && !AnyUserSet())
    btnParamDefaults->setEnabled(false);
  return TGroupBox::eventFilter(watched, event);
}

}  // namespace k2
