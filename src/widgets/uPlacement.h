#pragma once
// Making the controls of pages and dialogs.  Each helper creates the control as a
// child of `parent` (which owns it) and gives it its objectName.
//
// Two ways of placing them:
// - Place*: at fixed pixel positions (dialogs, and pages not yet laid out).
// - Make*: without a position, for pages laid out with Qt layouts (QGridLayout,
//   QHBoxLayout, QVBoxLayout).  Such a page has its default layout at the window's
//   default size: each control's size hint is its size there, and the views take the
//   room a larger window gives (see MakeView and TViewRasters in uRasterView.h).
#include <QRect>
#include <QSize>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace k2 {

class TGroupBox;
class TNumEdit;
class TRasterView;

// A label sized to its text, its top-left at (x, y); `name` may be null.
QLabel* PlaceLabel(QWidget* parent, const char* text, int x, int y, const char* name = nullptr);
QPushButton* PlaceButton(QWidget* parent, const char* name, const char* caption, const QRect& r);
TGroupBox* PlaceGroup(QWidget* parent, const char* name, const char* title, const QRect& r);
// A whole-number edit ("0;-0") without limits, 21 pixels high.
TNumEdit* PlaceIntEdit(QWidget* parent, const char* name, int x, int y, int width);
// A raster view of w x h pixels inside a rounded border; the view's top-left lands
// on (x, y) and the border around it is named after the view plus "Border".
TRasterView* PlaceView(QWidget* parent, const char* name, int x, int y, int w, int h);

// ---- for layouts -------------------------------------------------------------------

QLabel* MakeLabel(QWidget* parent, const char* text, const char* name = nullptr);
// A button `size` large by default; it may shrink to its text and grow no higher.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QSize size);
// A button of exactly `size` at every window size.
QPushButton* MakeFixedButton(QWidget* parent, const char* name, const char* caption, QSize size);
TGroupBox* MakeGroup(QWidget* parent, const char* name, const char* title);
// A whole-number edit ("0;-0") without limits, `width` wide and 21 pixels high.
TNumEdit* MakeIntEdit(QWidget* parent, const char* name, int width);
// A raster view inside its rounded border (named after the view plus "Border"), which
// is what goes into the layout: ViewBorder(view).  The view prefers `size` (its size
// in the window's default size), shrinks down to `minimum` and grows into whatever
// room the layout gives it.
TRasterView* MakeView(QWidget* parent, const char* name, QSize size, QSize minimum);
QFrame* ViewBorder(TRasterView* view);
// Applies the layouts of `root` and of every widget inside it at their present sizes,
// as showing them would.  A page calls it once built (after resize(sizeHint())), so
// that its controls and views have their default geometry before it is first shown:
// Qt lays hidden widgets out only when they are shown (panel tabs included, whose
// pages it places: TPanelTabs::LayOutPages).
void LayOutNow(QWidget* root);

}  // namespace k2
