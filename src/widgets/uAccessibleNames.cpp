#include "widgets/uAccessibleNames.h"

#include <QWidget>

namespace k2 {

void SetAccessibleNames(std::initializer_list<TControlName> names) {
  for (const TControlName& n : names) n.Control->setAccessibleName(QString::fromUtf8(n.Name));
}

QString NameOfLabel(const char* label) {
  const QString text = QString::fromUtf8(label);
  const qsizetype colon = text.lastIndexOf(QChar(u'：'));
  return (colon < 0 ? text : text.left(colon)).trimmed();
}

}  // namespace k2
