#include "widgets/uElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace k2 {

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
  // Any width will do: the text is cut to fit it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::SetFullText(const QString& text) {
  Full = text;
  setToolTip(text);
  setAccessibleDescription(text);
  Elide();
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void TElidedLabel::Elide() {
  setText(fontMetrics().elidedText(Full, Qt::ElideRight, std::max(contentsRect().width(), 0)));
}

}  // namespace k2
