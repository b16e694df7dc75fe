#pragma once
// The main window: toolbar, four pages without tabs, menus, status bar, the run
// clock, and the state that the pages share.
//
// Ownership: the window owns the shared state (the current track, car, simulation
// engine and replay engine, each none or one object), the run clock and, through Qt
// parenting, every page and control.  The pages reach all of it through the window's
// IPageHost; only the window knows the pages by their types.
#include <QMainWindow>
#include <QSize>
#include <QString>

#include "ui/uPageHost.h"
#include "ui/uRunClock.h"

class QAction;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QResizeEvent;
class QStackedWidget;
class QToolButton;

namespace k2 {

class TPathDesignPage;
class TCarDesignPage;
class TSimuPage;
class TReplayPage;
class TwdJudgeOutput;
class TArrowKeys;
class TCarTest;
class TwdManual;

class TwdMain : public QMainWindow, public IPageHost {
  Q_OBJECT

 public:
  explicit TwdMain(QWidget* parent = nullptr);
  ~TwdMain() override;

  // ---- IPageHost --------------------------------------------------------------
  QWidget* Window() override { return this; }
  TSharedState& State() override { return Shared; }
  TRunClock& RunClock() override { return *Clock; }
  void SetStatusText(TStatusPane pane, const QString& text) override;
  void ShowTransientStatus(const QString& text) override;
  void ShowCaption(bool modified) override;
  void ShowDisturbanceMark(const QString& summary) override;
  // The transient text is over: the Info pane shows its own text again.  (Called by
  // TransientTimer, TransientStatusMs after ShowTransientStatus.)
  void EndTransientStatus();

  // Reads MaxSensorCount and MinPathR from the main settings file.
  void ReadRules();
  QLabel* StatusPane(TStatusPane pane) const;
  // "扰动" beside the Info pane, shown while the page's run is disturbed.
  QLabel* DisturbanceMark() const { return paneDisturb; }
  QToolButton* ToolButton(int index) const;

  // Shows the page with that index after the page shown has agreed to be left (its
  // questions) and has been emptied.  The toolbar then shows the page that is shown,
  // whether the switch happened or not.  A switch to the page shown does nothing.
  void SwitchPage(int index);
  int CurrentPage() const;
  // The page with that index (pcMain may show it inside a scroll area), or null.
  QWidget* Page(int index) const;
  // The window's size in its default layout: the pages' default size below the menu.
  QSize DefaultSize() const;
  // The close guard: the page shown agrees to be left and is emptied, or the close
  // request is refused.  True when the window may close.
  bool FormClose();

  // The run clock's tick: one step of the activity RunMode names.
  void tmrRunTimer();

  void actExitExecute();
  void actSetOptionExecute();
  // Shows the window of what the decision module printed (not modal).
  void actJudgeOutputExecute();
  void actHelpExecute();
  void actAboutExecute();
  // Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+Shift+S: the command goes to the page shown, which runs it
  // as its button for it, or ignores it.
  void RunPageCommand(TPageCommand command);

  QStackedWidget* pcMain = nullptr;
  TPathDesignPage* PathPage = nullptr;
  TCarDesignPage* CarPage = nullptr;
  TSimuPage* SimuPage = nullptr;
  TReplayPage* ReplayPage = nullptr;
  TwdJudgeOutput* JudgeOutput = nullptr;
  TwdManual* wdManual = nullptr;  // made on the first Help without a PDF viewer; a child window

  TArrowKeys* Keys = nullptr;
  TCarTest* CarTest = nullptr;

 protected:
  // A key that reaches the window while no widget has the focus goes to the page shown,
  // which takes the focus, as if it had been clicked.
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenus();
  // The document commands' keys, window-wide and in no menu.
  void BuildCommandKeys();
  void BuildToolbar();
  void BuildPages();
  void BuildStatusBar();
  void BuildDisturbanceMark();
  // The size and state the window was last closed in (settings section "Window"),
  // fitted to the screen; the default size at the first start.
  void RestorePlacement();
  // Called when the window closes.
  void SavePlacement() const;
  void UpdateClock();
  IPage* ShownPage() const;
  // Every toolbar button shows whether its page is the one shown.
  void SyncToolButtons();

  TSharedState Shared;
  TRunClock* Clock = nullptr;
  QAction* PageButtonActions[4] = {};
  QToolButton* ToolButtons[4] = {};
  IPage* Pages[4] = {};
  QLabel* Panes[4] = {};
  QLabel* paneDisturb = nullptr;
  QProgressBar* pb1 = nullptr;
  QTimer* ClockTimer = nullptr;
  QTimer* TransientTimer = nullptr;  // single shot: ends the transient status text
  QString InfoText;                  // the Info pane's own text, kept under a transient one
  QSize NormalSize;                  // the window's size when last neither maximised nor minimised
};

}  // namespace k2
