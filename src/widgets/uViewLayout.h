#pragma once
// Pieces for pages laid out with Qt layouts whose raster views follow the page's size.
//
// A page sizes its views itself, from the size its layout is given (a square design
// view as tall as the page allows, an overview that grows with the room left...), and
// lets ordinary box layouts place them with the other controls:
//
//   TViewBorder  a raster view inside a rounded border, sized in view pixels (a raster
//                of another size, which a car test keeps while the page is resized,
//                is shown scaled into the view);
//   TFitLayout   the page's top layout: before its inner layout places the controls at
//                a new size, it lets the page size its views for that size;
//
// The controls themselves come from the Make* helpers of uPlacement.h, and LayOutNow
// there gives a page built while hidden its views' sizes before it is first shown.
#include <QFrame>
#include <QLayout>
#include <QMargins>
#include <QSize>
#include <functional>

class QGroupBox;

namespace k2 {

class TRasterView;

class TViewBorder : public QFrame {
  Q_OBJECT

 public:
  // The border is named `name` + "Border", the view inside it `name`.  Both are owned
  // by `parent` (Qt ownership).
  TViewBorder(const char* name, QWidget* parent);

  TRasterView* View() const { return Shown; }
  // Fixes the view at `size` pixels and the border around it.
  void SetViewSize(QSize size);
  QSize ViewSize() const;

  // Pixels of the border on every side of the view.
  static constexpr int Inset = 3;

 private:
  TRasterView* Shown;
};

class TFitLayout : public QLayout {
 public:
  // `fit` is called with each new size the inner layout is about to get, before it
  // places the controls (it sizes the views and the groups around them for that size,
  // and must depend on nothing else); `minimum` and `hint` are the page's smallest and
  // default sizes (the inner layout's own would depend on the views' current sizes).
  TFitLayout(QLayout* inner, QSize minimum, QSize hint, std::function<void(QSize)> fit);
  ~TFitLayout() override;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QLayoutItem* Inner;
  QSize Minimum, Hint;
  std::function<void(QSize)> Fit;
  QSize FittedFor;  // the size the views were last fitted for
};

// Makes a TFitLayout of `inner` the layout of `page` and gives the page its default
// size `hint`, views fitted and controls placed, so that a page built while hidden has
// them before it is first shown.
void SetFitLayout(QWidget* page, QLayout* inner, QSize minimum, QSize hint,
                  const std::function<void(QSize)>& fit);

// Gives `layout`, the layout of `group`, the margins that put its contents at `inside`
// from the group's edges (the group box's own frame and title margins included).
void SetGroupMargins(QGroupBox* group, QLayout* layout, const QMargins& inside);

}  // namespace k2
