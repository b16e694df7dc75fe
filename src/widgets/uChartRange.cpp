#include "widgets/uChartRange.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/uFuncProc.h"
#include "widgets/uAccessibleNames.h"
#include "widgets/uNumEdit.h"

namespace k2 {

namespace {

// Up to six decimals, shown only where they are not zero: a range may be as small as a
// sensor's reading or as large as a count.
const QString RangeFormat = QStringLiteral("0.######;-0.######");

TNumEdit* MakeRangeEdit(QWidget* parent, const char* name) {
  auto* e = new TNumEdit(TNumEdit::TKind::Real, parent);
  e->setObjectName(QString::fromLatin1(name));
  e->SetDisplayFormat(RangeFormat);
  e->SetLimits(-TwdChartRange::Limit, TwdChartRange::Limit, true);
  e->setMinimumWidth(120);
  return e;
}

}  // namespace

TwdChartRange::TwdChartRange(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("设定量程"));
  nedtRangeMin = MakeRangeEdit(this, "nedtRangeMin");
  nedtRangeMax = MakeRangeEdit(this, "nedtRangeMax");
  auto* fields = new QGridLayout;
  const struct {
    const char* Text;
    TNumEdit* Edit;
  } rows[] = {{"最小值：", nedtRangeMin}, {"最大值：", nedtRangeMax}};
  for (int r = 0; r < 2; ++r) {
    auto* label = new QLabel(QString::fromUtf8(rows[r].Text), this);
    label->setBuddy(rows[r].Edit);
    fields->addWidget(label, r, 0);
    fields->addWidget(rows[r].Edit, r, 1);
  }

  btnOK = new QPushButton(QStringLiteral("确定"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancel = new QPushButton(QStringLiteral("取消"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnOK->setDefault(true);  // Enter in a field; Escape cancels
  connect(btnOK, &QPushButton::clicked, this, &TwdChartRange::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto* column = new QVBoxLayout(this);
  column->addLayout(fields);
  column->addSpacing(6);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);
  SetAccessibleNames({{nedtRangeMin, "最小值"}, {nedtRangeMax, "最大值"}});
}

void TwdChartRange::LoadRange(double minimum, double maximum) {
  nedtRangeMin->SetValue(minimum);
  nedtRangeMax->SetValue(maximum);
}

double TwdChartRange::Minimum() const { return nedtRangeMin->Value(); }
double TwdChartRange::Maximum() const { return nedtRangeMax->Value(); }

void TwdChartRange::btnOKClick() {
  if (!(Minimum() < Maximum())) {
    ErrorBox(this, QStringLiteral("最小值必须小于最大值，请重新输入！"));
    return;
  }
  accept();
}

}  // namespace k2
