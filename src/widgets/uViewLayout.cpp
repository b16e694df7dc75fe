#include "widgets/uViewLayout.h"

#include <QGroupBox>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "widgets/uPlacement.h"
#include "widgets/uRasterView.h"

namespace k2 {

namespace {

// A raster view that shows a raster of another size than itself scaled into it, whole
// and centred: a car test keeps drawing at the sizes it started with while the page is
// resized.  A raster of the view's size is shown as TRasterView shows it.
class TFittingView : public TRasterView {
 public:
  explicit TFittingView(QWidget* parent) : TRasterView(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QImage* img = Image();
    if (Updating() || !img || img->isNull() || img->size() == size()) {
      TRasterView::paintEvent(event);
      return;
    }
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QSize fitted = img->size().scaled(size(), Qt::KeepAspectRatio);
    const QPoint corner((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(corner, fitted), *img);
  }
};

}  // namespace

TViewBorder::TViewBorder(const char* name, QWidget* parent)
    : QFrame(parent), Shown(new TFittingView(this)) {
  const QString frameName = QString::fromLatin1(name) + QStringLiteral("Border");
  setObjectName(frameName);
  setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid palette(mid); "
                               "border-radius: 4px; }")
                    .arg(frameName));
  Shown->setObjectName(QString::fromLatin1(name));
}

void TViewBorder::SetViewSize(QSize size) {
  setFixedSize(size.width() + 2 * Inset, size.height() + 2 * Inset);
  // Placed here rather than by a layout, so that the view has its size at once, even
  // in a page that has never been shown.
  Shown->setGeometry(Inset, Inset, size.width(), size.height());
}

QSize TViewBorder::ViewSize() const { return Shown->size(); }

TFitLayout::TFitLayout(QLayout* inner, QSize minimum, QSize hint, std::function<void(QSize)> fit)
    : Inner(inner), Minimum(minimum), Hint(hint), Fit(std::move(fit)) {
  setContentsMargins(0, 0, 0, 0);
  addChildLayout(inner);
}

TFitLayout::~TFitLayout() { delete Inner; }

void TFitLayout::addItem(QLayoutItem*) {}  // holds its inner layout only

QLayoutItem* TFitLayout::itemAt(int index) const { return index == 0 ? Inner : nullptr; }

QLayoutItem* TFitLayout::takeAt(int index) {
  if (index != 0 || !Inner) return nullptr;
  // The caller owns what it takes.
  if (QLayout* l = Inner->layout(); l && l->parent() == this) l->setParent(nullptr);
  return std::exchange(Inner, nullptr);
}

int TFitLayout::count() const { return Inner ? 1 : 0; }

QSize TFitLayout::sizeHint() const { return Hint; }

QSize TFitLayout::minimumSize() const { return Minimum; }

Qt::Orientations TFitLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

namespace {

// Forgets the sizes `item` and everything inside it have worked out.  (Invalidating a
// layout asks for one more layout pass of the page.)
void Forget(QLayoutItem* item) {
  item->invalidate();
  if (QLayout* l = item->layout())
    for (int i = 0; QLayoutItem* child = l->itemAt(i); ++i) Forget(child);
}

}  // namespace

void TFitLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (!Inner) return;
  // The views first, once per size: the inner layout then works from their new sizes.
  if (Fit && rect.size() != FittedFor) {
    FittedFor = rect.size();
    Fit(FittedFor);
    Forget(Inner);
  }
  Inner->setGeometry(rect);
}

void SetFitLayout(QWidget* page, QLayout* inner, QSize minimum, QSize hint,
                  const std::function<void(QSize)>& fit) {
  page->setLayout(new TFitLayout(inner, minimum, hint, fit));
  page->resize(hint);
  fit(hint);
  LayOutNow(page);
}

void SetGroupMargins(QGroupBox* group, QLayout* layout, const QMargins& inside) {
  const QMargins frame = group->contentsMargins();
  layout->setContentsMargins(
      std::max(0, inside.left() - frame.left()), std::max(0, inside.top() - frame.top()),
      std::max(0, inside.right() - frame.right()), std::max(0, inside.bottom() - frame.bottom()));
}

}  // namespace k2
