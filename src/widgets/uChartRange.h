#pragma once
// TwdChartRange: the modal dialog "设定量程" for a chart's fixed value range: two number
// fields, "最小值" and "最大值".  OK with a minimum that is not below the maximum is
// refused with an error box (the dialog stays open); Cancel or Escape leave it.  The caller
// loads the dialog, runs it through the dialog service (Dialogs().ExecDialog) and reads
// the range only when it closed with OK.
#include <QDialog>

class QPushButton;

namespace k2 {

class TNumEdit;

class TwdChartRange : public QDialog {
  Q_OBJECT

 public:
  // The largest magnitude either end may have; typed values beyond are taken as it.
  static constexpr double Limit = 1e9;

  explicit TwdChartRange(QWidget* owner = nullptr);

  void LoadRange(double minimum, double maximum);
  double Minimum() const;
  double Maximum() const;

  TNumEdit* nedtRangeMin = nullptr;
  TNumEdit* nedtRangeMax = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 private:
  void btnOKClick();
};

}  // namespace k2
