#pragma once
// Checks of a page laid out at a size: its controls (buttons, fields, lists, labels,
// views, dials and the groups holding them) stand inside the page and inside the widget
// that holds them, and no two of them overlap.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <initializer_list>
#include <gtest/gtest.h>
#include <vector>

#include "widgets/uDialGauge.h"
#include "widgets/uRasterView.h"
#include "widgets/uPlacement.h"
#include "widgets/uViewLayout.h"

namespace k2::test {

// A widget the user sees as one control of the page, not a part of another control
// (a list's header, a combo box's parts).
inline bool IsPageControl(const QWidget* w) {
  const QWidget* holder = w->parentWidget();
  const bool placed = qobject_cast<const QGroupBox*>(holder) ||
                      qobject_cast<const TViewBorder*>(holder) || holder == w->window();
  return placed &&
         (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
          qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
          qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w) ||
          qobject_cast<const TRasterView*>(w) || qobject_cast<const TDialGauge*>(w));
}

inline QString Describe(const QWidget* w) {
  QString name = w->objectName();
  if (name.isEmpty()) {
    if (auto* l = qobject_cast<const QLabel*>(w)) name = QStringLiteral("label ") + l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) name = b->text();
  }
  return QStringLiteral("%1 in %2").arg(name, w->parentWidget()->objectName());
}

// `page` is a top-level window, shown and laid out at its size.
inline void ExpectControlsApart(QWidget* page) {
  std::vector<QWidget*> controls;
  for (QWidget* w : page->findChildren<QWidget*>())
    if (w->isVisibleTo(page) && IsPageControl(w)) controls.push_back(w);
  ASSERT_GT(controls.size(), 20u);
  std::vector<QRect> rects;
  for (QWidget* w : controls) {
    const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
    rects.push_back(r);
    EXPECT_FALSE(r.isEmpty()) << Describe(w).toStdString();
    EXPECT_TRUE(page->rect().contains(r)) << Describe(w).toStdString();
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << Describe(w).toStdString();
  }
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* a = controls[i];
      QWidget* b = controls[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      EXPECT_FALSE(rects[i].intersects(rects[j]))
          << Describe(a).toStdString() << " and " << Describe(b).toStdString();
    }
}

// Counts the layout passes asked for `page` and the widgets inside it.
class TLayoutRequests : public QObject {
 public:
  explicit TLayoutRequests(QWidget* page) : Page(page) { qApp->installEventFilter(this); }
  ~TLayoutRequests() override { qApp->removeEventFilter(this); }
  int Count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w == Page || Page->isAncestorOf(w)) ++Count;
    }
    return false;
  }

 private:
  QWidget* Page;
};

// A page shown and laid out stays still: no layout pass asks for another one.
inline void ExpectLayoutSettled(QWidget* page) {
  TLayoutRequests requests(page);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_EQ(requests.Count, 0);
}

// Shows `page` as a window of `size` and lets it lay itself out.
inline void ShowAt(QWidget* page, QSize size) {
  page->resize(size);
  page->show();
  QApplication::processEvents();
  QApplication::processEvents();
}

// Where a control stands in its page: its rectangle, give or take `Slack` pixels.
struct TPlace {
  const char* Name;
  QRect Place;
  int Slack;
};

// Every control of `places` (found by objectName below `page`) stands at its place.
inline void ExpectPlaces(QWidget* page, std::initializer_list<TPlace> places) {
  for (const TPlace& p : places) {
    SCOPED_TRACE(p.Name);
    auto* w = page->findChild<QWidget*>(QString::fromLatin1(p.Name));
    ASSERT_NE(w, nullptr);
    const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
    EXPECT_LE(std::abs(r.x() - p.Place.x()), p.Slack);
    EXPECT_LE(std::abs(r.y() - p.Place.y()), p.Slack);
    EXPECT_LE(std::abs(r.width() - p.Place.width()), p.Slack);
    EXPECT_LE(std::abs(r.height() - p.Place.height()), p.Slack);
  }
}

}  // namespace k2::test
