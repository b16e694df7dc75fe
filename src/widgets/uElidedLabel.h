#pragma once
// A one-line label for a text that may not fit: what does not fit ends in "…", and the
// whole text is the tool tip and the accessible description, so nothing is lost.
#include <QLabel>
#include <QString>

namespace k2 {

class TElidedLabel : public QLabel {
 public:
  explicit TElidedLabel(QWidget* parent);
  void SetFullText(const QString& text);
  const QString& FullText() const { return Full; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();
  QString Full;
};

}  // namespace k2
