#include "track/uPathParam.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "track/uPath.h"
#include "widgets/uAccessibleNames.h"
#include "widgets/uPlacement.h"
#include "widgets/uNumEdit.h"

namespace k2 {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y) {
  return PlaceLabel(parent, text, x, y, name);
}

// Kind, format and limits are the field table's.
TNumEdit* MakeEdit(QWidget* parent, const char* name, TFieldId field, int y) {
  auto* e = new TNumEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  ApplyFieldSpec(*e, Field(field));
  e->setGeometry(22, y, 112, 21);
  return e;
}

}  // namespace

TwdPathParam::TwdPathParam(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setFixedSize(188, 202);

  auto* border = new QFrame(this);
  border->setObjectName(QStringLiteral("bvlPathParam"));
  border->setGeometry(8, 8, 172, 152);
  border->setStyleSheet(QStringLiteral(
      "QFrame#bvlPathParam { border: 1px solid palette(mid); border-radius: 6px; }"));

  // Each label stands above its edit; the widths carry their unit to the right.
  MakeLabel(this, "lblPathWidth", "赛道宽度：", 22, 16);
  nedtPathWidth = MakeEdit(this, "nedtPathWidth", TFieldId::PathWidth, 34);
  MakeLabel(this, "lblPathWidthUnit", "mm", 140, 37);
  MakeLabel(this, "lblLineWidth", "中心线宽度：", 22, 62);
  nedtLineWidth = MakeEdit(this, "nedtLineWidth", TFieldId::LineWidth, 80);
  MakeLabel(this, "lblLineWidthUnit", "mm", 140, 83);
  MakeLabel(this, "lblMiu", "摩擦系数：", 22, 108);
  nedtMiu = MakeEdit(this, "nedtMiu", TFieldId::Miu, 126);

  btnOK = new QPushButton(QStringLiteral("确定"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(14, 168, 75, 26);
  btnCancel = new QPushButton(QStringLiteral("取消"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(99, 168, 75, 26);
  btnOK->setDefault(true);  // Enter in a field; Escape cancels
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  SetAccessibleNames(
      {{nedtPathWidth, "赛道宽度"}, {nedtLineWidth, "中心线宽度"}, {nedtMiu, "摩擦系数"}});
}

void TwdPathParam::LoadFromPath(const TPath& track) {
  nedtPathWidth->SetValue(track.PathWidth);
  nedtLineWidth->SetValue(track.LineWidth);
  nedtMiu->SetValue(track.Miu);
}

void TwdPathParam::StoreToPath(TPath& track) const {
  track.PathWidth = nedtPathWidth->IntValue();
  track.LineWidth = nedtLineWidth->IntValue();
  track.Miu = static_cast<float>(nedtMiu->Value());
}

}  // namespace k2
