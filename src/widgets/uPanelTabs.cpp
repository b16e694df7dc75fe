#include "widgets/uPanelTabs.h"

#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace k2 {

TPanelTabs::TPanelTabs(QWidget* parent) : QTabWidget(parent) { setDocumentMode(true); }

QSize TPanelTabs::Frame() const {
  QStyleOptionTabWidgetFrame option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_TabWidget, &option, QSize(0, 0), this);
}

QSize TPanelTabs::sizeHint() const { return QTabWidget::sizeHint() - Frame(); }
QSize TPanelTabs::minimumSizeHint() const { return QTabWidget::minimumSizeHint() - Frame(); }

// As QTabWidget lays itself out (no corner widgets here): the rectangles its style gives
// the tab bar and the pages.
void TPanelTabs::LayOutPages() {
  QStyleOptionTabWidgetFrame option;
  initStyleOption(&option);
  tabBar()->setGeometry(style()->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this));
  if (auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
    stack->setGeometry(style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this));
}

}  // namespace k2
