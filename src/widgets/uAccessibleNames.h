#pragma once
// Accessible names: what a control is called for screen readers and test robots (AT-SPI).
//
// Qt names a button by its caption and a field by its buddy label, or else by the caption
// of the group box around it, which leaves the fields of one group with one name ("X:" and
// "Y:" say nothing on their own).  Pages and dialogs name such fields from a table.
#include <QString>
#include <initializer_list>

class QWidget;

namespace k2 {

struct TControlName {
  QWidget* Control;
  const char* Name;  // UTF-8
};

void SetAccessibleNames(std::initializer_list<TControlName> names);

// The name a field's label gives it: the label up to its closing colon, without the
// colon and what follows it ("车长：" and "前轮最大转角：±" name "车长" and "前轮最大转角").
QString NameOfLabel(const char* label);

}  // namespace k2
