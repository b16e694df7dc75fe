#pragma once
// The track design page: the design view and overview of the current track, the
// element editors, the element list, zoom, and New/Open/Save/Close of track files.
//
// The page works on the shared state of its host (CurTrack, the document flags,
// CaptionBase, MinPathR, the status panes); the host outlives the page.  The page
// owns the two rasters the current track draws into, so they outlive the track.
// New, Open, Save and Close go through the shared document flow.
// Controls carry their names as objectName (btnNewPath, nedtLineX, lvPathDataList...).
//
// The page is laid out by Qt layouts; it has a default size (944 x 601, the classic
// arrangement) and a smallest one.  Its two views follow its size, and the design view
// keeps its world span: a larger view shows the same area larger.
//
// Every edit of the track (an element added, elements deleted, the track closed, the
// parameters changed) is one command on the page's undo stack, holding the track's
// body (parameters, bounds, elements) before and after it.  The document flags follow
// the stack: a save marks its clean state, and undoing or redoing back to it leaves
// the track unmodified.  New, Open and Close empty the stack.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUndoStack>
#include <QWidget>

#include "geometry/uVector.h"
#include "ui/uDocumentFlow.h"
#include "ui/uPageHost.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

namespace k2 {

class TPathElement;
class TRasterView;
class TNumEdit;
class TGroupBox;
class TViewBorder;

class TPathDesignPage : public QWidget, public IPage, private IDocumentPage {
  Q_OBJECT

 public:
  // The page works on the shared state of `host`, which outlives it.
  explicit TPathDesignPage(IPageHost& host, QWidget* parent = nullptr);
  ~TPathDesignPage() override;

  // ---- page state ---------------------------------------------------------
  TPointF CurrentEndPoint;    // start of the next element
  bool PathDragging = false;  // a button went down in the design view
  TPointF PathDragLast;       // design-view pixel of the previous drag step

  // ---- commands (the button handlers) ------------------------------------
  void btnNewPathClick();
  void btnOpenPathClick();
  void btnSavePathClick();
  void btnSavePathAsClick();
  void btnClosePathClick();
  void btnLineClick();
  void btnArcClick();
  void btnPathCloseClick();
  void btnPathDeleteClick();
  void btnPathParamClick();
  void btnZoomInClick();
  void btnZoomOutClick();
  void btnZoomDefaultClick();
  void DisableZoomButton(QPushButton* button);
  void btnUndoPathClick();
  void btnRedoPathClick();
  // Centres the design view on the track and picks the closest zoom step that shows
  // all of it (the farthest step when none does).
  void btnFitPathClick();
  // One zoom step about the design-view pixel `pos`, which keeps showing the same
  // world point; `in` magnifies.  Nothing beyond the zoom buttons' limits.
  void ZoomAtPixel(QPoint pos, bool in);

  // Columns of the element list: number, kind, start and end points, and an arc's
  // centre X and Y, radius and sweep.
  static constexpr int ListColumns = 8;

  // The edits' history (owned by the page).
  const QUndoStack& UndoStack() const { return Undo; }

  // ---- leaving the page ----------------------------------------------------
  // A modified track asks whether to save it first.
  bool ConfirmLeave(TLeaving how) override;
  // Releases the track and puts the page back into its no-track state.
  void ClosePage() override;
  // New, Open, Save and Save As, as their buttons.
  bool RunCommand(TPageCommand command) override;

 private:
  // The track as the document flow sees it.
  bool HasDocument() const override;
  QString DocumentFile() const override;
  void SetDocumentFile(const QString& path) override;
  bool SaveDocument() override;
  void CreateDocument() override;
  bool LoadDocument(const QString& path) override;
  void ShowNewDocument() override;
  void ShowOpenedDocument() override;
  void DocumentSaved() override;
  void DiscardDocument() override;
  void CloseDocument() override;

  // ---- controls and layout (uPathDesignLayout.cpp) ----
  void BuildControls();
  void BuildParamGroup();
  void BuildFileGroup();
  void BuildZoomGroup();
  void BuildOtherGroup();
  void BuildLineGroup();
  void BuildArcGroup();
  void BuildListGroup();
  QHBoxLayout* PointRow(TGroupBox* group, TNumEdit* x, TNumEdit* y);
  void BuildPageLayout();
  // Sizes the two views for a page of `page` pixels (the page's layout calls it before
  // it places the controls).
  void FitViews(QSize page);
  // The rasters and the track's transforms after a view changed its size: the design
  // view keeps its world span at every zoom step (a larger view shows the same area
  // larger), the overview its span before it is fitted to the track again.
  void FollowViewSizes();
  void BuildEditKeys();
  void EnableTrackControls(bool on);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Enter in a field of the line or arc group: the field takes its value and the
  // group's button is pressed.
  bool EnterInField(QObject* field);
  void WheelOverDesign(QPoint pos, int delta);
  // Sizes and clears both rasters as for a new track and creates CurTrack on them.
  void CreateTrack();
  void AddListRow(const TPathElement& e);
  void ShowPathParam();
  void ShowZoom();
  void UpdateCloseButton();
  void MarkEdited();
  // The zoom buttons as the zoom factor allows, and the zoom pane.
  void ShowZoomLimits();

  // ---- undo -----------------------------------------------------------------------
  // The track's body as the track file holds it after its head.
  QByteArray TrackBody() const;
  // Records an edit made since `before` was taken as one command.
  void PushEdit(const QString& text, const QByteArray& before);
  // Puts the track back to `body` and shows it: rows, end point, parameters, views.
  void RestoreTrack(const QByteArray& body);
  void UndoCleanChanged(bool clean);
  void ShowUndoButtons();
  // Erases the overview frame, runs `change` on the track's design transform,
  // redraws the design view and the frame.
  template <class F>
  void MoveDesignView(F change);

  void imgPathDrawMouseDown(Qt::MouseButton button, QPoint pos);
  void imgPathDrawMouseMove(Qt::MouseButtons buttons, QPoint pos);
  void imgPathDrawMouseUp(Qt::MouseButton button, QPoint pos);
  void imgPathDrawMouseLeave();
  void imgPathViewMouseDown(Qt::MouseButton button, QPoint pos);
  void lvPathDataListSelectionChanged();

  IPageHost& Host;
  TSharedState& S;
  TDocumentFlow Flow;
  QImage DrawRaster;  // shown by imgPathDraw, drawn into by CurTrack
  QImage ViewRaster;  // shown by imgPathView
  QUndoStack Undo;
  int WheelRest = 0;  // wheel turn not yet used for a zoom step, eighths of a degree

  TViewBorder* DesignBorder = nullptr;
  TViewBorder* OverviewBorder = nullptr;
  TRasterView* imgPathDraw = nullptr;  // 558 x 558 at the page's default size
  TRasterView* imgPathView = nullptr;  // 140 x 140 at the page's default size
  TGroupBox* grpPathParam = nullptr;
  QLabel* stxtPathParam = nullptr;
  QPushButton* btnPathParam = nullptr;
  TGroupBox* grpPathFileProcess = nullptr;
  QPushButton* btnNewPath = nullptr;
  QPushButton* btnOpenPath = nullptr;
  QPushButton* btnSavePath = nullptr;
  QPushButton* btnSavePathAs = nullptr;  // "另存为"
  QPushButton* btnClosePath = nullptr;
  TGroupBox* grpPathDesignLine = nullptr;
  TNumEdit* nedtLineX = nullptr;
  TNumEdit* nedtLineY = nullptr;
  QPushButton* btnLine = nullptr;
  TGroupBox* grpPathZoom = nullptr;
  QPushButton* btnZoomOut = nullptr;
  QPushButton* btnZoomDefault = nullptr;
  QPushButton* btnZoomIn = nullptr;
  TGroupBox* grpPathDesignArc = nullptr;
  TNumEdit* nedtArcX = nullptr;
  TNumEdit* nedtArcY = nullptr;
  TNumEdit* nedtSweepAngle = nullptr;
  QPushButton* btnArc = nullptr;
  TGroupBox* grpPathDesignOther = nullptr;
  QPushButton* btnPathClose = nullptr;
  QPushButton* btnPathDelete = nullptr;
  TGroupBox* grpPathList = nullptr;
  QTableWidget* lvPathDataList = nullptr;
  QPushButton* btnUndoPath = nullptr;  // "撤销"
  QPushButton* btnRedoPath = nullptr;  // "重做"
  QPushButton* btnFitPath = nullptr;   // "适合窗口"
};

}  // namespace k2
