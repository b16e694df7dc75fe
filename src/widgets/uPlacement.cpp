#include "widgets/uPlacement.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/uGroupBox.h"
#include "widgets/uNumEdit.h"
#include "widgets/uPanelTabs.h"
#include "widgets/uRasterView.h"

namespace k2 {

namespace {

constexpr int BorderWidth = 3;  // between a view and its rounded border

QFrame* MakeBorder(QWidget* parent, const char* viewName) {
  auto* border = new QFrame(parent);
  const QString frameName = QString::fromLatin1(viewName) + QStringLiteral("Border");
  border->setObjectName(frameName);
  border->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid palette(mid); "
                                       "border-radius: 4px; }")
                            .arg(frameName));
  return border;
}

TNumEdit* NewIntEdit(QWidget* parent, const char* name) {
  auto* e = new TNumEdit(TNumEdit::TKind::Integer, parent);
  e->setObjectName(QString::fromLatin1(name));
  e->SetDisplayFormat(QStringLiteral("0;-0"));
  return e;
}

// A push button whose size hint is its size in the default layout rather than its
// caption's: a layout with room gives it that size, one without shrinks it.
class TSizedButton : public QPushButton {
 public:
  TSizedButton(const QString& caption, QSize size, QWidget* parent)
      : QPushButton(caption, parent), Hint(size) {}
  QSize sizeHint() const override { return Hint; }

 private:
  QSize Hint;
};

}  // namespace

QLabel* PlaceLabel(QWidget* parent, const char* text, int x, int y, const char* name) {
  QLabel* l = MakeLabel(parent, text, name);
  l->move(x, y);
  l->adjustSize();
  return l;
}

QPushButton* PlaceButton(QWidget* parent, const char* name, const char* caption, const QRect& r) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(r);
  return b;
}

TGroupBox* PlaceGroup(QWidget* parent, const char* name, const char* title, const QRect& r) {
  TGroupBox* g = MakeGroup(parent, name, title);
  g->setGeometry(r);
  return g;
}

TNumEdit* PlaceIntEdit(QWidget* parent, const char* name, int x, int y, int width) {
  TNumEdit* e = NewIntEdit(parent, name);
  e->setGeometry(x, y, width, 21);
  return e;
}

TRasterView* PlaceView(QWidget* parent, const char* name, int x, int y, int w, int h) {
  QFrame* border = MakeBorder(parent, name);
  border->setGeometry(x - BorderWidth, y - BorderWidth, w + 2 * BorderWidth, h + 2 * BorderWidth);
  auto* view = new TRasterView(border);
  view->setObjectName(QString::fromLatin1(name));
  view->setGeometry(BorderWidth, BorderWidth, w, h);
  return view;
}

// ---- for layouts -------------------------------------------------------------------

QLabel* MakeLabel(QWidget* parent, const char* text, const char* name) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  if (name) l->setObjectName(QString::fromLatin1(name));
  return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QSize size) {
  auto* b = new TSizedButton(QString::fromUtf8(caption), size, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Never larger than in the default layout; smaller down to what the caption needs.
  b->setMinimumSize(b->minimumSizeHint().boundedTo(size));
  b->setMaximumSize(size);
  return b;
}

QPushButton* MakeFixedButton(QWidget* parent, const char* name, const char* caption, QSize size) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFixedSize(size);
  return b;
}

TGroupBox* MakeGroup(QWidget* parent, const char* name, const char* title) {
  auto* g = new TGroupBox(QString::fromUtf8(title), parent);
  g->setObjectName(QString::fromLatin1(name));
  return g;
}

TNumEdit* MakeIntEdit(QWidget* parent, const char* name, int width) {
  TNumEdit* e = NewIntEdit(parent, name);
  e->setFixedSize(width, 21);
  return e;
}

TRasterView* MakeView(QWidget* parent, const char* name, QSize size, QSize minimum) {
  QFrame* border = MakeBorder(parent, name);
  auto* layout = new QVBoxLayout(border);
  // The style's 1-pixel border already keeps the contents in by one pixel.
  const int gap = BorderWidth - border->contentsMargins().left();
  layout->setContentsMargins(gap, gap, gap, gap);
  auto* view = new TRasterView(border);
  view->setObjectName(QString::fromLatin1(name));
  view->SetPreferredSize(size);
  view->setMinimumSize(minimum);
  view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  layout->addWidget(view);
  return view;
}

QFrame* ViewBorder(TRasterView* view) { return qobject_cast<QFrame*>(view->parentWidget()); }

void LayOutNow(QWidget* root) {
  // findChildren lists every widget before the widgets inside it, so each layout is
  // applied after its widget has been given its size.
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (auto* tabs = qobject_cast<TPanelTabs*>(w)) tabs->LayOutPages();
    if (QLayout* l = w->layout()) l->setGeometry(w->contentsRect());
  }
}

}  // namespace k2
