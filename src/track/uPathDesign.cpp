#include "track/uPathDesign.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QUndoCommand>
#include <QWheelEvent>
#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "ui/uFuncProc.h"
#include "ui/uPageHost.h"
#include "base/uSettings.h"
#include "base/uStream.h"
#include "geometry/uConstants.h"
#include "track/uPath.h"
#include "track/uPathParam.h"
#include "widgets/uGroupBox.h"
#include "widgets/uNumEdit.h"
#include "widgets/uRasterView.h"

namespace k2 {

namespace {

constexpr int DesignSpan = 3000;    // mm across the design view at zoom 1
constexpr int OverviewSpan = 6000;  // mm across a new overview
constexpr TDocumentKind TrackDocument = {
    "Path",
    "赛道文件(*.kpf)|*.kpf",
    "新建赛道.kpf",
    "Kurvino2 - ",
    "新建赛道文件失败！",
    "赛道文件打开错误！",
    {"新建赛道", "是否继续创建新赛道？"},
    {"打开赛道", "是否继续打开新赛道？"},
    {"关闭赛道", "继续关闭？"},
};

QString PointText(TPointF p) {
  return QStringLiteral("(%1, %2)").arg(RoundHalfEven(p.X)).arg(RoundHalfEven(p.Y));
}

// Zoom limits of the design view: the zoom buttons stop at these factors.
constexpr float ZoomInLimit = 0.5f;   // "放大" is off at or below it
constexpr float ZoomOutLimit = 1.5f;  // "缩小" is off at or above it
// Zoom steps from the default: four each way.
constexpr int ZoomSteps = 4;
// The part of the design view the fitted track may fill across.
constexpr double FitShare = 0.95;

// One step of the mouse wheel, eighths of a degree.
constexpr int WheelStep = 120;

// One edit of the track: the track's body before and after it.  The edit has been
// made when the command is pushed, so its first redo does nothing.
class TTrackEdit : public QUndoCommand {
 public:
  TTrackEdit(const QString& text, QByteArray before, QByteArray after,
             std::function<void(const QByteArray&)> restore)
      : QUndoCommand(text),
        Before(std::move(before)),
        After(std::move(after)),
        Restore(std::move(restore)) {}
  void undo() override { Restore(Before); }
  void redo() override {
    if (Pushed)
      Restore(After);
    else
      Pushed = true;
  }

 private:
  const QByteArray Before;
  const QByteArray After;
  const std::function<void(const QByteArray&)> Restore;
  bool Pushed = false;
};

bool IsEnterKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The keys of undo and redo, which the page takes from its fields (a field's own undo
// of its text would otherwise have them).
const QKeySequence UndoKeys[1] = {QKeySequence(Qt::CTRL | Qt::Key_Z)};
const QKeySequence RedoKeys[2] = {QKeySequence(Qt::CTRL | Qt::Key_Y),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};

bool IsEditKey(const QEvent* event) {
  const auto* key = static_cast<const QKeyEvent*>(event);
  const QKeySequence pressed(key->keyCombination());
  return std::any_of(std::begin(UndoKeys), std::end(UndoKeys),
                     [&](const QKeySequence& k) { return k == pressed; }) ||
         std::any_of(std::begin(RedoKeys), std::end(RedoKeys),
                     [&](const QKeySequence& k) { return k == pressed; });
}

}  // namespace

TPathDesignPage::TPathDesignPage(IPageHost& host, QWidget* parent)
    : QWidget(parent), Host(host), S(host.State()), Flow(host, TrackDocument, *this) {
  BuildControls();
  BuildEditKeys();
  EnableTrackControls(false);
  btnSavePath->setEnabled(false);
  ShowUndoButtons();
}

TPathDesignPage::~TPathDesignPage() {
  // The stack empties itself on destruction and would report a clean state to a
  // host that may already be gone (the main window releases its state first).
  Undo.blockSignals(true);
}

// ---- keys and wheel ------------------------------------------------------------

void TPathDesignPage::BuildEditKeys() {
  // While the page is shown.
  const auto add = [this](const QKeySequence& keys, void (TPathDesignPage::*action)()) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, action] {
      if (isVisible()) (this->*action)();
    });
  };
  for (const QKeySequence& k : UndoKeys) add(k, &TPathDesignPage::btnUndoPathClick);
  for (const QKeySequence& k : RedoKeys) add(k, &TPathDesignPage::btnRedoPathClick);
}

bool TPathDesignPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgPathDraw) {
    if (event->type() == QEvent::Wheel) {
      const auto* wheel = static_cast<const QWheelEvent*>(event);
      WheelOverDesign(wheel->position().toPoint(), wheel->angleDelta().y());
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  // The fields: Enter presses the group's button; undo and redo keys go to the page's
  // shortcuts (a key event left unaccepted at the shortcut stage goes on to them).
  if (event->type() == QEvent::ShortcutOverride && IsEditKey(event)) return true;
  if (IsEnterKey(event)) return EnterInField(watched);
  return QWidget::eventFilter(watched, event);
}

bool TPathDesignPage::EnterInField(QObject* field) {
  auto* edit = qobject_cast<TNumEdit*>(field);
  if (!edit || !S.CurTrack) return false;
  edit->SetValue(edit->Value());  // shown in the display format, as when it is left
  const bool line = edit == nedtLineX || edit == nedtLineY;
  const size_t before = S.CurTrack->Elements.size();
  if (line)
    btnLineClick();
  else
    btnArcClick();
  // Added: the group's first field is ready for the next element.
  if (S.CurTrack && S.CurTrack->Elements.size() > before) {
    TNumEdit* first = line ? nedtLineX : nedtArcX;
    first->setFocus(Qt::OtherFocusReason);
    first->selectAll();
  }
  return true;
}

void TPathDesignPage::EnableTrackControls(bool on) {
  btnClosePath->setEnabled(on);
  btnSavePathAs->setEnabled(on);
  btnFitPath->setEnabled(on);
  btnZoomOut->setEnabled(on);
  btnZoomIn->setEnabled(on);
  for (TGroupBox* g : {grpPathDesignLine, grpPathDesignArc, grpPathDesignOther, grpPathZoom,
                       grpPathList, grpPathParam})
    g->SetGroupEnabled(on);
  if (on)
    imgPathDraw->setCursor(Qt::SizeAllCursor);
  else
    imgPathDraw->unsetCursor();
}

// ---- small helpers ------------------------------------------------------------

void TPathDesignPage::CreateTrack() {
  DrawRaster = QImage(imgPathDraw->width(), imgPathDraw->height(), QImage::Format_ARGB32);
  DrawRaster.fill(DesignBackground);
  ViewRaster = QImage(imgPathView->width(), imgPathView->height(), QImage::Format_ARGB32);
  ViewRaster.fill(OverviewBackground);
  // New and opened tracks start from the data folder's settings, read afresh for each,
  // so that what the options dialog wrote counts from the next track on.
  S.CurTrack = std::make_unique<TPath>(&DrawRaster, DesignSpan, &ViewRaster, OverviewSpan,
                                       ReadModelDefaults(MainSettingsPath()));
  S.CurTrack->ShowStartMarker = true;
}

namespace {

// The transform `t` for a view now `size` pixels, showing `span` mm across its width at
// zoom 1 and the same world point at its centre.
void FollowView(TTransformRect& t, QSize size, double span) {
  t.ViewWidth = size.width();
  t.ViewHeight = size.height();
  t.Scale = static_cast<float>(span / size.width());
  t.UpdateVisibleRect();
}

}  // namespace

void TPathDesignPage::FollowViewSizes() {
  if (!S.CurTrack) return;
  TPath& t = *S.CurTrack;
  const QSize design = imgPathDraw->size();
  const QSize overview = imgPathView->size();
  if (DrawRaster.size() == design && ViewRaster.size() == overview) return;
  TViewBatch batch({imgPathDraw, imgPathView});
  if (DrawRaster.size() != design) {
    DrawRaster = QImage(design, QImage::Format_ARGB32);
    FollowView(*t.DrawTransform, design, DesignSpan);
  }
  if (ViewRaster.size() != overview) {
    const TTransformRect& v = *t.ViewTransform;
    const double span = static_cast<double>(v.Scale) * v.ViewWidth;
    ViewRaster = QImage(overview, QImage::Format_ARGB32);
    FollowView(*t.ViewTransform, overview, span);
    t.FitOverview();
  }
  if (!RectInside(t.DrawTransform->VisibleRect, t.ViewTransform->VisibleRect)) t.ClampDrawView();
  t.DrawOverview(true);
  t.DrawDesignView(true);
}

void TPathDesignPage::AddListRow(const TPathElement& e) {
  const int row = lvPathDataList->rowCount();
  lvPathDataList->insertRow(row);
  const bool arc = e.Kind == TElementKind::Arc;
  QString texts[ListColumns] = {QString::number(row + 1),
                                arc ? QStringLiteral("弧") : QStringLiteral("直线"),
                                PointText(e.StartPoint), PointText(e.EndPoint)};
  QString hint;
  if (arc) {
    const auto& a = static_cast<const TArcData&>(e);
    texts[4] = QString::number(RoundHalfEven(a.Center.X));
    texts[5] = QString::number(RoundHalfEven(a.Center.Y));
    texts[6] = QString::number(RoundHalfEven(a.Radius));
    texts[7] = QStringLiteral("%1°").arg(a.SweepAngle);
    hint = QStringLiteral("圆心 %1，半径 %2 mm，扫过角度 %3")
               .arg(PointText(a.Center), texts[6], texts[7]);
  }
  for (int i = 0; i < ListColumns; ++i) {
    auto* item = new QTableWidgetItem(texts[i]);
    if (arc) item->setToolTip(hint);
    lvPathDataList->setItem(row, i, item);
  }
}

void TPathDesignPage::ShowPathParam() {
  const TPath& t = *S.CurTrack;
  stxtPathParam->setText(QString::asprintf("道宽：%dmm\n线宽：%dmm\n摩擦系数：%.3f", t.PathWidth,
                                           t.LineWidth, static_cast<double>(t.Miu)));
}

void TPathDesignPage::ShowZoom() {
  // The magnification is the inverse of the zoom factor.
  const double zoom = S.CurTrack->DrawTransform->ZoomFactor;
  Host.SetStatusText(TStatusPane::Zoom, QString::asprintf("%.2fx", 1.0 / zoom));
}

void TPathDesignPage::UpdateCloseButton() {
  btnPathClose->setEnabled(!PointsEqual(CurrentEndPoint, TPointF{}));
}

void TPathDesignPage::MarkEdited() {
  btnSavePath->setEnabled(true);
  S.MarkDocModified();
  Host.ShowCaption(true);
}

void TPathDesignPage::ShowZoomLimits() {
  const float zoom = S.CurTrack->DrawTransform->ZoomFactor;
  if (zoom < ZoomOutLimit)
    btnZoomIn->setEnabled(true);
  else
    DisableZoomButton(btnZoomIn);
  if (zoom > ZoomInLimit)
    btnZoomOut->setEnabled(true);
  else
    DisableZoomButton(btnZoomOut);
  ShowZoom();
}

// ---- undo ---------------------------------------------------------------------

QByteArray TPathDesignPage::TrackBody() const {
  TStreamWriter s;
  S.CurTrack->SaveToStream(s);
  return s.Data();
}

void TPathDesignPage::PushEdit(const QString& text, const QByteArray& before) {
  Undo.push(new TTrackEdit(text, before, TrackBody(),
                           [this](const QByteArray& body) { RestoreTrack(body); }));
}

void TPathDesignPage::RestoreTrack(const QByteArray& body) {
  if (!S.CurTrack) return;
  TPath& t = *S.CurTrack;
  // The selection belongs to rows that are about to go.
  lvPathDataList->clearSelection();
  t.HighlightFrom = -1;
  t.Clear();
  TStreamReader reader(body);
  t.LoadFromStream(reader);  // a body this page wrote: it reads back whole
  lvPathDataList->setRowCount(0);
  for (const auto& e : t.Elements) AddListRow(*e);
  CurrentEndPoint = t.LastEndPoint();
  UpdateCloseButton();
  btnPathDelete->setEnabled(false);
  ShowPathParam();
  TViewBatch batch({imgPathDraw, imgPathView});
  t.FitOverview();
  if (!RectInside(t.DrawTransform->VisibleRect, t.ViewTransform->VisibleRect)) t.ClampDrawView();
  t.DrawOverview(true);
  t.DrawDesignView(true);
}

// A save marks the clean state; undoing or redoing back to it leaves the track as
// saved, and away from it modified.  Nothing while the flow is opening or closing a
// document (it sets the flags itself).
void TPathDesignPage::UndoCleanChanged(bool clean) {
  if (!S.CurTrack || !S.DocOpen) return;
  if (!clean) {
    MarkEdited();
    return;
  }
  // Only a saved track has a clean state (a new one has none until its first save).
  S.MarkDocSaved();
  btnSavePath->setEnabled(false);
  Host.ShowCaption(false);
}

void TPathDesignPage::ShowUndoButtons() {
  btnUndoPath->setEnabled(Undo.canUndo());
  btnRedoPath->setEnabled(Undo.canRedo());
  const auto tip = [](const char* action, const QString& what, const char* keys) {
    return what.isEmpty() ? QString()
                          : QStringLiteral("%1%2 (%3)")
                                .arg(QString::fromUtf8(action), what, QString::fromUtf8(keys));
  };
  btnUndoPath->setToolTip(tip("撤销", Undo.undoText(), "Ctrl+Z"));
  btnRedoPath->setToolTip(tip("重做", Undo.redoText(), "Ctrl+Y"));
}

void TPathDesignPage::btnUndoPathClick() {
  if (S.CurTrack && Undo.canUndo()) Undo.undo();
}

void TPathDesignPage::btnRedoPathClick() {
  if (S.CurTrack && Undo.canRedo()) Undo.redo();
}

template <class F>
void TPathDesignPage::MoveDesignView(F change) {
  TPath& t = *S.CurTrack;
  TViewBatch batch({imgPathDraw, imgPathView});
  t.DrawOverviewFrame();  // erases the frame at the old place
  change(*t.DrawTransform);
  t.DrawDesignView(true);
  t.DrawOverviewFrame();
}

// ---- documents ----------------------------------------------------------------

bool TPathDesignPage::HasDocument() const { return S.CurTrack != nullptr; }

QString TPathDesignPage::DocumentFile() const {
  return S.CurTrack ? S.CurTrack->FileName : QString();
}

void TPathDesignPage::SetDocumentFile(const QString& path) {
  if (S.CurTrack) S.CurTrack->FileName = path;
}

bool TPathDesignPage::SaveDocument() { return S.CurTrack && S.CurTrack->SaveToFile(); }

void TPathDesignPage::CreateDocument() { CreateTrack(); }

bool TPathDesignPage::LoadDocument(const QString& path) {
  CreateTrack();
  S.CurTrack->FileName = path;
  return S.CurTrack->LoadFromFile();
}

void TPathDesignPage::ShowNewDocument() {
  TPath& t = *S.CurTrack;
  {
    TViewBatch batch({imgPathDraw, imgPathView});
    t.DrawOverviewFrame();
    t.DrawAxes();
  }
  ShowPathParam();
  lvPathDataList->setRowCount(0);
  EnableTrackControls(true);
  btnSavePath->setEnabled(true);
  btnPathDelete->setEnabled(false);
  btnPathClose->setEnabled(false);
  CurrentEndPoint = TPointF{};
  ShowZoom();
  // A new track has no saved state to come back to.
  Undo.clear();
  Undo.resetClean();
}

void TPathDesignPage::ShowOpenedDocument() {
  TPath& t = *S.CurTrack;
  EnableTrackControls(true);
  ShowPathParam();
  lvPathDataList->setRowCount(0);
  for (const auto& e : t.Elements) AddListRow(*e);
  CurrentEndPoint = t.LastEndPoint();
  UpdateCloseButton();
  btnPathDelete->setEnabled(false);
  ShowZoom();
  Undo.clear();
  TViewBatch batch({imgPathDraw, imgPathView});
  t.FitOverview();
  t.DrawOverview(true);
  t.DrawDesignView(true);
}

void TPathDesignPage::DocumentSaved() {
  btnSavePath->setEnabled(false);
  Undo.setClean();
}

void TPathDesignPage::DiscardDocument() {
  S.CurTrack.reset();
  Undo.clear();
}

void TPathDesignPage::CloseDocument() {
  S.CurTrack.reset();
  Undo.clear();
  DrawRaster = QImage();
  ViewRaster = QImage();
  imgPathDraw->Refresh();
  imgPathView->Refresh();
  lvPathDataList->setRowCount(0);
  EnableTrackControls(false);
  btnSavePath->setEnabled(false);
  stxtPathParam->clear();
  Host.SetStatusText(TStatusPane::Zoom, QString());
  for (TNumEdit* e : {nedtLineX, nedtLineY, nedtArcX, nedtArcY, nedtSweepAngle}) e->SetValue(0);
  PathDragging = false;
  CurrentEndPoint = TPointF{};
}

bool TPathDesignPage::ConfirmLeave(TLeaving how) {
  if (how == TLeaving::Switch) return Flow.ConfirmUnsaved({"切换页面", "继续切换页面？"}, true);
  return Flow.ConfirmUnsaved({"退出程序", "继续退出程序？"}, false);
}

void TPathDesignPage::ClosePage() { Flow.CloseWithoutAsking(); }

bool TPathDesignPage::RunCommand(TPageCommand command) {
  return PressCommandButton(command, {{TPageCommand::New, btnNewPath},
                                      {TPageCommand::Open, btnOpenPath},
                                      {TPageCommand::Save, btnSavePath},
                                      {TPageCommand::SaveAs, btnSavePathAs}});
}

void TPathDesignPage::btnNewPathClick() { Flow.New(); }
void TPathDesignPage::btnOpenPathClick() { Flow.Open(); }
void TPathDesignPage::btnSavePathClick() { Flow.Save(); }
void TPathDesignPage::btnSavePathAsClick() { Flow.SaveAs(); }
void TPathDesignPage::btnClosePathClick() { Flow.Close(); }

// ---- elements -----------------------------------------------------------------

void TPathDesignPage::btnLineClick() {
  if (!S.CurTrack) return;
  QString error;
  auto line = BuildLine(CurrentEndPoint, static_cast<float>(nedtLineX->Value()),
                        static_cast<float>(nedtLineY->Value()), error);
  if (!line) {
    ErrorBox(Host.Window(), error);
    return;
  }
  const QByteArray before = TrackBody();
  CurrentEndPoint = line->EndPoint;
  AddListRow(*line);
  {
    TViewBatch batch({imgPathDraw, imgPathView});
    S.CurTrack->AddLine(std::move(line));
  }
  UpdateCloseButton();
  MarkEdited();
  PushEdit(QStringLiteral("添加直线"), before);
}

void TPathDesignPage::btnArcClick() {
  if (!S.CurTrack) return;
  QString error;
  auto arc = BuildArc(CurrentEndPoint, static_cast<float>(nedtArcX->Value()),
                      static_cast<float>(nedtArcY->Value()), nedtSweepAngle->IntValue(), S.MinPathR,
                      error);
  if (!arc) {
    ErrorBox(Host.Window(), error);
    return;
  }
  const QByteArray before = TrackBody();
  CurrentEndPoint = arc->EndPoint;
  AddListRow(*arc);
  {
    TViewBatch batch({imgPathDraw, imgPathView});
    S.CurTrack->AddArc(std::move(arc));
  }
  UpdateCloseButton();
  MarkEdited();
  PushEdit(QStringLiteral("添加弧"), before);
}

void TPathDesignPage::btnPathCloseClick() {
  // Offered only while the track is open-ended, so the closing line is never empty.
  if (!S.CurTrack || PointsEqual(CurrentEndPoint, TPointF{})) return;
  const QByteArray before = TrackBody();
  auto line = BuildCloseLine(CurrentEndPoint);
  AddListRow(*line);
  {
    TViewBatch batch({imgPathDraw, imgPathView});
    S.CurTrack->AddLine(std::move(line));
  }
  CurrentEndPoint = TPointF{};
  btnPathClose->setEnabled(false);
  btnPathDelete->setEnabled(true);
  MarkEdited();
  PushEdit(QStringLiteral("封闭赛道"), before);
}

void TPathDesignPage::btnPathDeleteClick() {
  const QList<QTableWidgetItem*> selected = lvPathDataList->selectedItems();
  if (!S.CurTrack || selected.isEmpty()) return;
  const int row = selected.first()->row();
  const QString text = QString::fromUtf8("确定删除NO.%1及之后的赛道元素？").arg(row + 1);
  if (ConfirmBox(Host.Window(), text, QStringLiteral("删除赛道元素")) != QMessageBox::Yes) return;
  TPath& t = *S.CurTrack;
  const QByteArray before = TrackBody();
  // The selected row goes; no other row becomes selected in its place.
  lvPathDataList->setCurrentItem(nullptr);
  lvPathDataList->clearSelection();
  for (int i = lvPathDataList->rowCount() - 1; i >= row; --i) lvPathDataList->removeRow(i);
  lvPathDataList->clearSelection();
  CurrentEndPoint = t.DeleteFrom(row);
  if (t.Elements.empty()) btnPathDelete->setEnabled(false);
  UpdateCloseButton();
  MarkEdited();
  {
    TViewBatch batch({imgPathDraw, imgPathView});
    t.DrawOverview(true);
    t.DrawDesignView(true);
  }
  PushEdit(QStringLiteral("删除赛道元素"), before);
}

void TPathDesignPage::lvPathDataListSelectionChanged() {
  const QList<QTableWidgetItem*> selected = lvPathDataList->selectedItems();
  btnPathDelete->setEnabled(!selected.isEmpty());
  if (!S.CurTrack) return;
  // The selected element and what deleting it would remove are highlighted.
  TPath& t = *S.CurTrack;
  const int from = selected.isEmpty() ? -1 : selected.first()->row();
  if (from == t.HighlightFrom) return;
  t.HighlightFrom = from;
  TViewBatch batch({imgPathDraw});
  t.DrawDesignView(true);
}

void TPathDesignPage::btnPathParamClick() {
  if (!S.CurTrack) return;
  TPath& t = *S.CurTrack;
  TwdPathParam dialog(Host.Window());
  dialog.setWindowTitle(QStringLiteral("赛道参数"));
  dialog.LoadFromPath(t);
  if (Dialogs().ExecDialog(dialog) != QDialog::Accepted) return;
  const QByteArray before = TrackBody();
  dialog.StoreToPath(t);
  S.MarkDocModified();
  btnSavePath->setEnabled(true);
  {
    TViewBatch batch({imgPathDraw, imgPathView});
    t.DrawDesignView(true);  // the overview does not show the widths
  }
  ShowPathParam();
  Host.ShowCaption(true);
  // An edit even when no value changed, as the track counts as modified.
  PushEdit(QStringLiteral("修改赛道参数"), before);
}

// ---- zoom ---------------------------------------------------------------------

void TPathDesignPage::btnZoomInClick() {
  if (!S.CurTrack) return;
  MoveDesignView([](TTransformRect& d) { d.IncreaseZoomFactor(); });
  btnZoomOut->setEnabled(true);
  ShowZoom();
  if (S.CurTrack->DrawTransform->ZoomFactor >= 1.5f) DisableZoomButton(btnZoomIn);
}

void TPathDesignPage::btnZoomOutClick() {
  if (!S.CurTrack) return;
  MoveDesignView([](TTransformRect& d) { d.DecreaseZoomFactor(); });
  btnZoomIn->setEnabled(true);
  ShowZoom();
  if (S.CurTrack->DrawTransform->ZoomFactor <= 0.5f) DisableZoomButton(btnZoomOut);
}

// A button that disables itself under the keyboard's focus would send the focus on
// along the tab chain (to the arc's fields): it stays in the zoom group instead.
void TPathDesignPage::DisableZoomButton(QPushButton* button) {
  if (button->hasFocus()) btnZoomDefault->setFocus(Qt::OtherFocusReason);
  button->setEnabled(false);
}

void TPathDesignPage::btnZoomDefaultClick() {
  if (!S.CurTrack) return;
  MoveDesignView([](TTransformRect& d) { d.ResetZoom(); });
  btnZoomIn->setEnabled(true);
  btnZoomOut->setEnabled(true);
  ShowZoom();
}

namespace {

// The zoom factor `steps` steps from the default (negative: magnified), reached as the
// zoom buttons reach it, so that it is the same float.
float ZoomStep(int steps) {
  TTransformRect t(1, 1, 1);
  for (int i = 0; i < steps; ++i) t.IncreaseZoomFactor();
  for (int i = 0; i > steps; --i) t.DecreaseZoomFactor();
  return t.ZoomFactor;
}

}  // namespace

void TPathDesignPage::btnFitPathClick() {
  if (!S.CurTrack) return;
  TPath& t = *S.CurTrack;
  // The centre line as drawn, and the surface's half width around it.
  const TRectF r = t.SweptBounds();
  const double half = t.PathWidth / 2.0;
  const double width = static_cast<double>(r.Right) - r.Left + 2 * half;
  const double height = static_cast<double>(r.Top) - r.Bottom + 2 * half;
  const TTransformRect& d = *t.DrawTransform;
  int steps = -ZoomSteps;
  for (; steps < ZoomSteps; ++steps) {
    const double mm = static_cast<double>(d.Scale) * ZoomStep(steps);
    if (width <= FitShare * d.ViewWidth * mm && height <= FitShare * d.ViewHeight * mm) break;
  }
  const float zoom = ZoomStep(steps);
  const TPointF centre =
      MakePointF(static_cast<float>((static_cast<double>(r.Left) + r.Right) / 2),
                 static_cast<float>((static_cast<double>(r.Top) + r.Bottom) / 2));
  MoveDesignView([&](TTransformRect& view) {
    view.ZoomFactor = zoom;
    view.SetOffset(MakePointF(-centre.X, -centre.Y));
  });
  ShowZoomLimits();
}

void TPathDesignPage::ZoomAtPixel(QPoint pos, bool in) {
  if (!S.CurTrack) return;
  const float zoom = S.CurTrack->DrawTransform->ZoomFactor;
  if (in ? zoom <= ZoomInLimit : zoom >= ZoomOutLimit) return;
  const TPointF w = S.CurTrack->DrawTransform->ViewToWorld(TPoint{pos.x(), pos.y()});
  MoveDesignView([&](TTransformRect& d) {
    if (in)
      d.DecreaseZoomFactor();
    else
      d.IncreaseZoomFactor();
    // The offset that puts w back under the pixel (ViewToWorld solved for it).
    const double mm = static_cast<double>(d.Scale) * d.ZoomFactor;
    d.SetOffset(MakePointF(static_cast<float>((pos.x() - d.ViewWidth / 2.0) * mm - w.X),
                           static_cast<float>((d.ViewHeight / 2.0 - pos.y()) * mm - w.Y)));
  });
  ShowZoomLimits();
}

// Whole wheel steps zoom, one step each; a finer wheel adds up to them.  Turning away
// from the user magnifies.
void TPathDesignPage::WheelOverDesign(QPoint pos, int delta) {
  if (!S.DocOpen || !S.CurTrack) return;
  WheelRest += delta;
  while (std::abs(WheelRest) >= WheelStep) {
    const bool in = WheelRest > 0;
    WheelRest += in ? -WheelStep : WheelStep;
    ZoomAtPixel(pos, in);
  }
}

// ---- mouse --------------------------------------------------------------------

void TPathDesignPage::imgPathDrawMouseDown(Qt::MouseButton, QPoint pos) {
  if (!S.DocOpen || !S.CurTrack) return;
  PathDragging = true;
  PathDragLast = MakePointF(static_cast<float>(pos.x()), static_cast<float>(pos.y()));
}

void TPathDesignPage::imgPathDrawMouseMove(Qt::MouseButtons, QPoint pos) {
  if (!S.DocOpen || !S.CurTrack) return;
  TPath& t = *S.CurTrack;
  if (PathDragging) {
    MoveDesignView([&](TTransformRect& d) {
      d.PanByPixels(RoundHalfEven(PathDragLast.X - pos.x()),
                    RoundHalfEven(PathDragLast.Y - pos.y()));
      if (!RectInside(d.VisibleRect, t.ViewTransform->VisibleRect)) t.ClampDrawView();
    });
    PathDragLast = MakePointF(static_cast<float>(pos.x()), static_cast<float>(pos.y()));
  }
  Host.SetStatusText(TStatusPane::Info,
                     PointText(t.DrawTransform->ViewToWorld(TPoint{pos.x(), pos.y()})));
}

void TPathDesignPage::imgPathDrawMouseUp(Qt::MouseButton, QPoint) { PathDragging = false; }

void TPathDesignPage::imgPathDrawMouseLeave() { Host.SetStatusText(TStatusPane::Info, QString()); }

void TPathDesignPage::imgPathViewMouseDown(Qt::MouseButton, QPoint pos) {
  if (!S.DocOpen || !S.CurTrack) return;
  TPath& t = *S.CurTrack;
  MoveDesignView([&](TTransformRect& d) {
    const TPointF w = t.ViewTransform->ViewToWorld(TPoint{pos.x(), pos.y()});
    d.SetOffset(MakePointF(-w.X, -w.Y));  // centres the design view on the click
    if (!RectInside(d.VisibleRect, t.ViewTransform->VisibleRect)) t.ClampDrawView();
  });
}

}  // namespace k2
