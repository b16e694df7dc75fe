#include "app/uManual.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace k2 {

namespace {
constexpr int AnchorRole = Qt::UserRole;
constexpr int WindowWidth = 980;
constexpr int WindowHeight = 700;
}  // namespace

TwdManual::TwdManual(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("wdManual"));
  setWindowTitle(QStringLiteral("帮助文档"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  tvManualContents = new QTreeWidget;
  tvManualContents->setObjectName(QStringLiteral("tvManualContents"));
  tvManualContents->setAccessibleName(QStringLiteral("目录"));
  tvManualContents->setHeaderLabel(QStringLiteral("目录"));
  // Whole headings: the column takes the widest, the pane scrolls when it cannot.
  tvManualContents->setTextElideMode(Qt::ElideNone);
  tvManualContents->header()->setStretchLastSection(false);
  tvManualContents->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tbManual = new QTextBrowser;
  tbManual->setObjectName(QStringLiteral("tbManual"));
  tbManual->setAccessibleName(QStringLiteral("帮助文档"));
  tbManual->setOpenExternalLinks(true);
  Split = new QSplitter;
  Split->addWidget(tvManualContents);
  Split->addWidget(tbManual);
  Split->setStretchFactor(1, 1);
  Split->setSizes({240, WindowWidth - 240});
  BuildFindBar();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Split, 1);
  layout->addWidget(pnlManualFind);
  resize(WindowWidth, WindowHeight);
  connect(tvManualContents, &QTreeWidget::itemClicked, this, &TwdManual::ContentsClicked);
  connect(tvManualContents, &QTreeWidget::itemActivated, this, &TwdManual::ContentsClicked);
}

void TwdManual::BuildFindBar() {
  pnlManualFind = new QWidget;
  pnlManualFind->setObjectName(QStringLiteral("pnlManualFind"));
  auto* label = new QLabel(QStringLiteral("查找："));
  edtManualFind = new QLineEdit;
  edtManualFind->setObjectName(QStringLiteral("edtManualFind"));
  edtManualFind->setAccessibleName(QStringLiteral("查找"));
  label->setBuddy(edtManualFind);
  auto* previous = new QPushButton(QStringLiteral("上一个"));
  previous->setObjectName(QStringLiteral("btnManualFindPrevious"));
  auto* next = new QPushButton(QStringLiteral("下一个"));
  next->setObjectName(QStringLiteral("btnManualFindNext"));
  lblManualFindStatus = new QLabel;
  lblManualFindStatus->setObjectName(QStringLiteral("lblManualFindStatus"));
  auto* close = new QPushButton(QStringLiteral("关闭"));
  close->setObjectName(QStringLiteral("btnManualFindClose"));
  close->setAccessibleName(QStringLiteral("关闭查找"));
  auto* bar = new QHBoxLayout(pnlManualFind);
  bar->setContentsMargins(6, 4, 6, 4);
  bar->addWidget(label);
  bar->addWidget(edtManualFind, 1);
  bar->addWidget(previous);
  bar->addWidget(next);
  bar->addWidget(lblManualFindStatus, 1);
  bar->addWidget(close);
  pnlManualFind->hide();

  connect(edtManualFind, &QLineEdit::textEdited, this, &TwdManual::FindEdited);
  connect(edtManualFind, &QLineEdit::returnPressed, this, [this] { FindNext(); });
  connect(next, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(previous, &QPushButton::clicked, this, [this] { FindNext(true); });
  connect(close, &QPushButton::clicked, this, &TwdManual::HideFindBar);
  const auto key = [this](const QKeySequence& keys, QWidget* where, Qt::ShortcutContext context,
                          auto action) {
    auto* s = new QShortcut(keys, where);
    s->setContext(context);
    connect(s, &QShortcut::activated, this, action);
  };
  key(QKeySequence::Find, this, Qt::WindowShortcut, [this] { ShowFindBar(); });
  key(QKeySequence::FindNext, this, Qt::WindowShortcut, [this] { FindNext(); });
  key(QKeySequence::FindPrevious, this, Qt::WindowShortcut, [this] { FindNext(true); });
  key(QKeySequence(Qt::Key_Escape), pnlManualFind, Qt::WidgetWithChildrenShortcut,
      [this] { HideFindBar(); });
}

bool TwdManual::Load(const QString& htmlFile) {
  const QFileInfo file(htmlFile);
  if (!file.isFile() || !file.isReadable()) return false;
  tbManual->setSource(QUrl::fromLocalFile(file.absoluteFilePath()), QTextDocument::HtmlResource);
  if (tbManual->document()->isEmpty()) return false;
  BuildContents();
  return true;
}

// Headings of the first two levels, each with the anchor its text carries.
void TwdManual::BuildContents() {
  tvManualContents->clear();
  QTreeWidgetItem* chapter = nullptr;
  for (QTextBlock b = tbManual->document()->begin(); b.isValid(); b = b.next()) {
    const int level = b.blockFormat().headingLevel();
    if (level < 1 || level > 2 || b.text().trimmed().isEmpty()) continue;
    QString anchor;
    for (auto it = b.begin(); !it.atEnd() && anchor.isEmpty(); ++it)
      if (!it.fragment().charFormat().anchorNames().isEmpty())
        anchor = it.fragment().charFormat().anchorNames().first();
    auto* item = level == 1 || !chapter ? new QTreeWidgetItem(tvManualContents)
                                        : new QTreeWidgetItem(chapter);
    if (level == 1) chapter = item;
    item->setText(0, b.text().trimmed());
    item->setToolTip(0, item->text(0));
    item->setData(0, AnchorRole, anchor);
  }
  tvManualContents->expandAll();
  FitContents();
}

// The contents pane as wide as its widest heading, up to half the window.
void TwdManual::FitContents() {
  tvManualContents->resizeColumnToContents(0);
  const int frame = 2 * tvManualContents->frameWidth();
  const int scrollBar = tvManualContents->verticalScrollBar()->sizeHint().width();
  const int wanted = tvManualContents->header()->sectionSize(0) + frame + scrollBar;
  const int total = std::max(width(), WindowWidth);
  const int contents = std::min(wanted, total / 2);
  Split->setSizes({contents, total - contents});
}

void TwdManual::ContentsClicked(QTreeWidgetItem* item) {
  const QString anchor = item->data(0, AnchorRole).toString();
  if (!anchor.isEmpty()) tbManual->scrollToAnchor(anchor);
}

void TwdManual::ShowFindBar() {
  pnlManualFind->show();
  edtManualFind->setFocus(Qt::ShortcutFocusReason);
  edtManualFind->selectAll();
}

void TwdManual::HideFindBar() {
  pnlManualFind->hide();
  lblManualFindStatus->clear();
  tbManual->setFocus(Qt::OtherFocusReason);
}

void TwdManual::FindEdited() {
  const QTextCursor match = tbManual->textCursor();
  QTextCursor from = match;
  from.setPosition(match.selectionStart());
  tbManual->setTextCursor(from);
  if (!FindNext()) tbManual->setTextCursor(match);  // the last match stays shown
}

bool TwdManual::FindNext(bool backward) {
  const QString text = edtManualFind->text();
  lblManualFindStatus->clear();
  if (text.isEmpty()) return false;
  const QTextDocument::FindFlags flags =
      backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  if (tbManual->find(text, flags)) return true;
  // Round the end: from the other end of the manual.
  const QTextCursor before = tbManual->textCursor();
  QTextCursor from(tbManual->document());
  from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
  tbManual->setTextCursor(from);
  if (tbManual->find(text, flags)) return true;
  tbManual->setTextCursor(before);
  lblManualFindStatus->setText(QStringLiteral("未找到"));
  return false;
}

}  // namespace k2
