#include "simulation/uLapPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QVariant>
#include <cmath>

#include "simulation/uLaps.h"

namespace k2 {

namespace {

const QString Dash = QStringLiteral("–");

// A caption and its value, side by side in row `row` of the panel's grid.  The value
// keeps the room of the longest it shows (a lap of minutes).
QLabel* AddFigure(TGroupBox* panel, QGridLayout* grid, const QString& name, const char* caption,
                  int row) {
  auto* title = new QLabel(QString::fromUtf8(caption), panel);
  auto* value = new QLabel(Dash, panel);
  value->setObjectName(name);
  value->setProperty("caption", QString::fromUtf8(caption));
  value->setAccessibleName(QString::fromUtf8(caption) + QLatin1Char(' ') + Dash);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("00:00.00")));
  title->setBuddy(value);
  grid->addWidget(title, row, 0);
  grid->addWidget(value, row, 1);
  return value;
}

// The value, and for screen readers the caption with the value in one name.
void SetFigure(QLabel* value, const QString& text) {
  if (value->text() == text) return;
  value->setText(text);
  value->setAccessibleName(value->property("caption").toString() + QLatin1Char(' ') + text);
}

}  // namespace

TLapPanel::TLapPanel(QWidget* parent, const char* prefix)
    : TGroupBox(QStringLiteral("圈速"), parent) {
  const QString p = QString::fromLatin1(prefix);
  setObjectName(QStringLiteral("grp") + p + QStringLiteral("Laps"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(0);
  const struct {
    QLabel** Value;
    const char* Name;
    const char* Caption;
  } figures[3] = {{&lblLaps, "Laps", "圈数"},
                  {&lblLastLap, "LastLap", "上一圈"},
                  {&lblBestLap, "BestLap", "最快圈"}};
  for (int i = 0; i < 3; ++i)
    *figures[i].Value =
        AddFigure(this, grid, QStringLiteral("lbl") + p + QString::fromLatin1(figures[i].Name),
                  figures[i].Caption, i);
  // Room to spare goes below the figures, not between them.
  grid->setRowStretch(3, 1);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  setToolTip(QStringLiteral("闭合赛道上的完成圈数、上一圈用时和最快有效圈（全程未出赛道）用时"));
}

QString TLapPanel::LapText(double seconds) {
  const double hundredths = std::round(seconds * 100);
  if (hundredths < 6000) return QString::number(hundredths / 100, 'f', 2) + QLatin1Char('s');
  const double minutes = std::floor(hundredths / 6000);
  return QStringLiteral("%1:%2")
      .arg(minutes, 0, 'f', 0)
      .arg((hundredths - minutes * 6000) / 100, 5, 'f', 2, QLatin1Char('0'));
}

void TLapPanel::Show(const TLapFigures& figures, bool closed) {
  if (!closed) {
    Clear();
    return;
  }
  SetFigure(lblLaps, QString::number(figures.Laps));
  SetFigure(lblLastLap, figures.LastLapS ? LapText(*figures.LastLapS) : Dash);
  SetFigure(lblBestLap, figures.BestLapS ? LapText(*figures.BestLapS) : Dash);
}

void TLapPanel::Clear() {
  for (QLabel* l : {lblLaps, lblLastLap, lblBestLap}) SetFigure(l, Dash);
}

}  // namespace k2
