#pragma once
// TPanelTabs: tabs over a part of a page, in document mode (no frame around the pages,
// which stand flat on the page as the controls beside them).
//
// Its size hints are its pages' and its tab bar's: a plain QTabWidget adds to them the
// frame its style draws around the pages, which document mode leaves out, so a layout
// built from the hints would give the pages more room than it planned for.
//
// A QTabWidget places its tab bar and pages only once it is shown; LayOutPages places
// them at once, as the tab widget will (LayOutNow calls it, so that a page never shown
// has its controls at their sizes).
#include <QSize>
#include <QTabWidget>

namespace k2 {

class TPanelTabs : public QTabWidget {
  Q_OBJECT

 public:
  explicit TPanelTabs(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The tab bar and the pages placed in the present size, and the pages' layouts told.
  void LayOutPages();

 private:
  // What the style adds to the pages' size for the frame.
  QSize Frame() const;
};

}  // namespace k2
