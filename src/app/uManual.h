#pragma once
// The manual in a window of the program: for a machine where no viewer opens the PDF.
// A table of contents (the manual's chapter and section headings) beside a text
// browser showing ProgramDir + "manual/index.html", the same manual as the PDF, and a
// find bar under them.
//
// The contents show every heading whole: no eliding, the column as wide as the widest
// heading, and the contents pane as wide as that column up to half the window (beyond,
// the pane scrolls sideways and the heading's tooltip holds it whole).
//
// Finding: Ctrl+F shows the find bar with its field focused.  Typing finds the text from
// where the current match starts; Enter, F3 and "下一个" find the next match, Shift+F3
// and "上一个" the previous one, going round the end of the manual; the bar says
// "未找到" while the text is nowhere in it.  Escape in the bar (or "关闭") hides it.
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace k2 {

class TwdManual : public QWidget {
  Q_OBJECT

 public:
  // A top-level window owned by `owner` (deleted with it).
  explicit TwdManual(QWidget* owner);

  // Loads the HTML manual; false when the file cannot be read.
  bool Load(const QString& htmlFile);

  // Shows the find bar and puts the keyboard in its field, the field's text selected.
  void ShowFindBar();
  void HideFindBar();
  // Finds the field's text after the current match (before it when `backward`), going
  // round the end; false, with "未找到" on the bar, when the manual does not hold it.
  bool FindNext(bool backward = false);

  QTreeWidget* tvManualContents = nullptr;  // one item per heading, by level
  QTextBrowser* tbManual = nullptr;
  QWidget* pnlManualFind = nullptr;  // the find bar, hidden until Ctrl+F
  QLineEdit* edtManualFind = nullptr;
  QLabel* lblManualFindStatus = nullptr;  // "未找到", or empty

 private:
  void BuildContents();
  void BuildFindBar();
  void FitContents();
  void ContentsClicked(QTreeWidgetItem* item);
  // Typing: the match grows or shrinks from where it starts.
  void FindEdited();

  QSplitter* Split = nullptr;
};

}  // namespace k2
