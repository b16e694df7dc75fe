// The track design page, driven through its controls on the offscreen platform with
// scripted message boxes and file dialogs.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>
#include <QtWidgets/qtestsupport_widgets.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/uMain.h"
#include "base/uSettings.h"
#include "base/uStream.h"
#include "cli/CliTestSupport.h"
#include "common/PageDriver.h"
#include "common/PageLayoutCheck.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "geometry/uConstants.h"
#include "track/uPath.h"
#include "track/uPathDesign.h"
#include "track/uPathParam.h"
#include "widgets/uGroupBox.h"
#include "widgets/uNumEdit.h"
#include "widgets/uRasterView.h"
#include "widgets/uPlacement.h"

// Exported by QtGui and declared by Qt Test's keyboard header: the shortcut stage of a
// key press, as the platform runs it before the key reaches a widget.  This test
// program is not linked with Qt Test, so KeyClick below does what QTest::keyClick does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

namespace k2 {
namespace {

using Btn = QMessageBox::StandardButton;
const QString CRLF2 = QStringLiteral("\r\n");

// Controls are looked up in the whole main window.
class PathPageTest : public ::testing::Test, protected test::TPageDriver {
 protected:
  PathPageTest() {
    QDir(Dir.Dir()).mkdir(QStringLiteral("Path"));
    Main = std::make_unique<TwdMain>();
    Page = Main->PathPage;
    SetRoot(Main.get());
  }

  void Set(const char* edit, double v) { W<TNumEdit>(edit)->SetValue(v); }
  void AddLine(double x, double y) {
    Set("nedtLineX", x);
    Set("nedtLineY", y);
    Click("btnLine");
  }
  void AddArc(double cx, double cy, int sweep) {
    Set("nedtArcX", cx);
    Set("nedtArcY", cy);
    Set("nedtSweepAngle", sweep);
    Click("btnArc");
  }
  QTableWidget* List() const { return W<QTableWidget>("lvPathDataList"); }
  QStringList Row(int r) const {
    QStringList s;
    for (int c = 0; c < 4; ++c) s << List()->item(r, c)->text();
    return s;
  }
  QImage Design() const { return *W<TRasterView>("imgPathDraw")->Image(); }
  QImage Overview() const { return *W<TRasterView>("imgPathView")->Image(); }
  TPath& Track() const { return *Main->State().CurTrack; }
  QString Pane(int i) const { return Main->StatusPane(static_cast<TStatusPane>(i))->text(); }

  void Mouse(const char* view, QEvent::Type type, QPoint p, Qt::MouseButton b) {
    auto* v = W<TRasterView>(view);
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(b);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : b;
    QMouseEvent e(type, QPointF(p), v->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
  }

  // A track file written directly through the model.
  QString WriteTrack(const QString& name, const std::function<void(TPath&)>& build) {
    TPath t(nullptr, 3000, nullptr, 6000, TModelDefaults{});
    build(t);
    t.FileName = Dir.Path(QStringLiteral("Path/") + name);
    EXPECT_TRUE(t.SaveToFile());
    return t.FileName;
  }
  QString NewTrackWithLine() {
    Click("btnNewPath");
    AddLine(1000, 500);
    return Main->windowTitle();
  }
  // The track's body as its file holds it after the head.
  QByteArray Body() const {
    TStreamWriter w;
    Track().SaveToStream(w);
    return w.Data();
  }
  // Every cell of the list, row by row.
  QStringList Cells() const {
    QStringList s;
    for (int r = 0; r < List()->rowCount(); ++r)
      for (int c = 0; c < List()->columnCount(); ++c) s << List()->item(r, c)->text();
    return s;
  }
  void Wheel(QPoint p, int delta) {
    auto* v = W<TRasterView>("imgPathDraw");
    QWheelEvent e(QPointF(p), v->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v, &e);
  }
  bool Modified() const { return Main->State().DocModified; }
  // Lays the page out at `size`, as the main window does when it is resized.
  void ResizePage(QSize size) {
    Page->resize(size);
    LayOutNow(Page);
  }
  // The overview after the page's erase-and-redraw of the frame must equal a fresh
  // drawing of it.
  void ExpectOverviewFresh() {
    const QImage shown = Overview();
    Track().DrawOverview(true);
    EXPECT_EQ(Overview(), shown);
  }

  test::TTempDir Dir;
  test::TScriptedDialogs Dialogs;
  std::unique_ptr<TwdMain> Main;
  TPathDesignPage* Page = nullptr;
};

// The page's default size and a large one.
const QSize PageSizes[] = {{944, 601}, {1900, 950}};

void AppendLine(TPath& t, float x, float y) {
  QString e;
  t.AddLine(BuildLine(t.LastEndPoint(), x, y, e));
}

TEST_F(PathPageTest, WithoutATrackOnlyNewAndOpenAreOffered) {
  EXPECT_TRUE(Enabled("btnNewPath"));
  EXPECT_TRUE(Enabled("btnOpenPath"));
  for (const char* name : {"btnSavePath", "btnClosePath", "btnLine", "btnArc", "btnPathClose",
                           "btnPathDelete", "btnZoomIn", "btnZoomOut", "btnZoomDefault",
                           "btnPathParam", "nedtLineX", "nedtSweepAngle", "lvPathDataList"})
    EXPECT_FALSE(Enabled(name)) << name;
  for (const char* name : {"grpPathDesignLine", "grpPathDesignArc", "grpPathDesignOther",
                           "grpPathZoom", "grpPathList", "grpPathParam"})
    EXPECT_FALSE(W<TGroupBox>(name)->GroupEnabled()) << name;
  EXPECT_EQ(Main->windowTitle(), QStringLiteral("Kurvino2 "));
  EXPECT_FALSE(W<TRasterView>("imgPathDraw")->testAttribute(Qt::WA_SetCursor));
}

TEST_F(PathPageTest, NewShowsAnEmptyUnsavedTrack) {
  Click("btnNewPath");
  EXPECT_EQ(Main->windowTitle(), QStringLiteral("Kurvino2 - 新建赛道.kpf *"));
  EXPECT_EQ(Track().FileName, Dir.Path(QStringLiteral("Path/新建赛道.kpf")));
  EXPECT_EQ(List()->rowCount(), 0);
  EXPECT_EQ(Pane(1), QStringLiteral("1.00x"));
  EXPECT_EQ(W<QLabel>("stxtPathParam")->text(),
            QStringLiteral("道宽：300mm\n线宽：30mm\n摩擦系数：0.010"));
  for (const char* name : {"btnNewPath", "btnOpenPath", "btnSavePath", "btnClosePath", "btnLine",
                           "btnArc", "btnZoomIn", "btnZoomOut", "btnZoomDefault", "btnPathParam"})
    EXPECT_TRUE(Enabled(name)) << name;
  EXPECT_FALSE(Enabled("btnPathClose"));
  EXPECT_FALSE(Enabled("btnPathDelete"));
  EXPECT_TRUE(Main->State().DocIsNew && Main->State().DocModified && Main->State().DocOpen);
  EXPECT_EQ(W<TRasterView>("imgPathDraw")->cursor().shape(), Qt::SizeAllCursor);
  // Cleared views with the axis glyph and the frame.
  EXPECT_EQ(Design().pixel(279, 279), 0xFFE0E0FFu);
  EXPECT_EQ(Design().pixel(40, 543), 0xFFFF0000u);
  EXPECT_EQ(Overview().pixel(35, 35), 0xFF0000FFu);
  EXPECT_EQ(Overview().pixel(70, 70), 0xFFFFFFFFu);
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

// A new track takes the data folder's defaults, whatever settings file the working
// directory holds, and the working directory is left as it was.
TEST_F(PathPageTest, NewTrackReadsTheDataFoldersSettingsNotTheWorkingDirectorys) {
  Dir.WriteSettings(QStringLiteral("[DefaultPathParam]\nPathWidth=450\nMiu=0.2\n"));
  test::TTempDir elsewhere;  // made current, with other defaults
  elsewhere.WriteSettings(QStringLiteral("[DefaultPathParam]\nPathWidth=600\nLineWidth=60\n"));
  SetProgramDir(Dir.Dir());
  Click("btnNewPath");
  EXPECT_EQ(Track().PathWidth, 450);
  EXPECT_EQ(Track().LineWidth, 30);
  EXPECT_EQ(Track().Miu, 0.2f);
  EXPECT_EQ(QDir::current(), QDir(elsewhere.Dir()));

  // What the options dialog writes counts from the next new track on.
  Dir.WriteSettings(QStringLiteral("[DefaultPathParam]\nPathWidth=350\n"));
  Main->State().MarkDocSaved();
  Click("btnNewPath");
  EXPECT_EQ(Track().PathWidth, 350);
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(PathPageTest, OpenOffersToCloseOnlyAnOpenEndedTrack) {
  struct Case {
    bool Closed;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Closed);
    const QString file = WriteTrack(QStringLiteral("t.kpf"), [&](TPath& t) {
      AppendLine(t, 1000, 0);
      QString e;
      t.AddArc(BuildArc(t.LastEndPoint(), 1000, 500, 180, 400, e));
      AppendLine(t, 0, 1000);
      if (c.Closed) t.AddLine(BuildCloseLine(t.LastEndPoint()));
    });
    Dialogs.AnswerFile(file);
    Click("btnOpenPath");
    ASSERT_EQ(Dialogs.FileDialogs.size(), 1u);
    EXPECT_FALSE(Dialogs.FileDialogs[0].Save);
    EXPECT_EQ(Dialogs.FileDialogs[0].Folder, Dir.Path(QStringLiteral("Path")));
    EXPECT_EQ(Dialogs.FileDialogs[0].Filter, QStringLiteral("赛道文件(*.kpf)"));
    Dialogs.FileDialogs.clear();

    EXPECT_EQ(Main->windowTitle(), QStringLiteral("Kurvino2 - t.kpf"));
    EXPECT_EQ(Enabled("btnPathClose"), !c.Closed);
    EXPECT_FALSE(Enabled("btnPathDelete"));
    EXPECT_TRUE(Main->State().DocOpen && !Main->State().DocModified && !Main->State().DocIsNew);
    ASSERT_EQ(List()->rowCount(), c.Closed ? 4 : 3);
    EXPECT_EQ(Row(0), (QStringList{"1", "直线", "(0, 0)", "(1000, 0)"}));
    EXPECT_EQ(Row(1), (QStringList{"2", "弧", "(1000, 0)", "(1000, 1000)"}));
    EXPECT_EQ(Row(2), (QStringList{"3", "直线", "(1000, 1000)", "(0, 1000)"}));
    if (c.Closed) {
      EXPECT_EQ(Row(3), (QStringList{"4", "直线", "(0, 1000)", "(0, 0)"}));
    }
    EXPECT_EQ(Pane(1), QStringLiteral("1.00x"));
    EXPECT_EQ(Track().DrawTransform->Offset.X, 0.0f);
    EXPECT_TRUE(Dialogs.Boxes.empty());
  }
}

// What the page shows after Open is what render-track draws.
TEST_F(PathPageTest, OpenedSampleTracksLookAsRenderTrackDrawsThem) {
  const QDir samples(test::BinDir() + QStringLiteral("/Path"));
  const QStringList files = samples.entryList({QStringLiteral("*.kpf")}, QDir::Files);
  ASSERT_GE(files.size(), 3);
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    const QString file = samples.filePath(name);
    Dialogs.AnswerFile(file);
    Click("btnOpenPath");
    ASSERT_TRUE(Main->State().DocOpen);
    for (const char* view : {"design", "overview"}) {
      const QString out = Dir.Path(QStringLiteral("%1.png").arg(QLatin1String(view)));
      const clitest::TCliResult r =
          clitest::RunCli({QStringLiteral("render-track"), file, out, QStringLiteral("--view"),
                           QLatin1String(view)});
      ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
      const QImage drawn = QImage(out).convertToFormat(QImage::Format_ARGB32);
      EXPECT_EQ(drawn, QLatin1String(view) == QLatin1String("design") ? Design() : Overview())
          << view;
    }
  }
}

// The box names the file and the reason on its second line.
TEST_F(PathPageTest, OpenOfABadFileReportsWhyAndLeavesNoTrack) {
  const QString file = Dir.Path(QStringLiteral("Path/bad.kpf"));
  test::WriteFile(file, QByteArray("not a track"));
  NewTrackWithLine();
  Dialogs.AnswerBox(Btn::No);  // do not save the new track
  Dialogs.AnswerBox(Btn::Ok);
  Dialogs.AnswerFile(file);
  Click("btnOpenPath");
  ASSERT_EQ(Dialogs.Boxes.size(), 2u);
  EXPECT_EQ(Dialogs.Boxes[1].Text, QStringLiteral("赛道文件打开错误！\r\nbad.kpf：不是赛道文件"));
  EXPECT_EQ(Dialogs.Boxes[1].Title, QStringLiteral("Kurvino2 "));
  EXPECT_EQ(Dialogs.Boxes[1].Icon, QMessageBox::Critical);
  EXPECT_FALSE(Main->State().CurTrack);
  EXPECT_FALSE(Main->State().DocOpen);
  EXPECT_FALSE(Enabled("btnClosePath"));
  EXPECT_FALSE(Enabled("btnSavePath"));
  EXPECT_EQ(List()->rowCount(), 0);
  EXPECT_EQ(Main->windowTitle(), QStringLiteral("Kurvino2 "));
  EXPECT_TRUE(Design().isNull());
}

TEST_F(PathPageTest, SaveWithoutChangesDoesNothing) {
  const QString file = WriteTrack(QStringLiteral("t.kpf"), [](TPath& t) { AppendLine(t, 800, 0); });
  Dialogs.AnswerFile(file);
  Click("btnOpenPath");
  test::WriteFile(file, QByteArray("replaced on disk"));
  Click("btnSavePath");
  EXPECT_EQ(test::ReadFile(file), QByteArray("replaced on disk"));
  EXPECT_EQ(Dialogs.FileDialogs.size(), 1u);
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

// New, three lines and two arcs, close the track, save, close, open again: the same
// picture and the same rows.
TEST_F(PathPageTest, SavedTrackOpensToTheSamePicture) {
  Click("btnNewPath");
  AddLine(1000, 0);
  AddArc(1000, 600, 90);
  AddLine(1600, 1600);
  AddArc(1000, 1600, 180);
  AddLine(400, 800);
  ASSERT_TRUE(Enabled("btnPathClose"));
  Click("btnPathClose");
  ASSERT_EQ(List()->rowCount(), 6);
  EXPECT_EQ(Row(5), (QStringList{"6", "直线", "(400, 800)", "(0, 0)"}));
  EXPECT_FALSE(Enabled("btnPathClose"));
  EXPECT_TRUE(Enabled("btnPathDelete"));
  EXPECT_TRUE(Dialogs.Boxes.empty());

  const QString file = Dir.Path(QStringLiteral("Path/loop.kpf"));
  Dialogs.AnswerFile(file);
  Click("btnSavePath");
  ASSERT_EQ(Dialogs.FileDialogs.size(), 1u);
  EXPECT_TRUE(Dialogs.FileDialogs[0].Save);
  EXPECT_EQ(Dialogs.FileDialogs[0].Folder, Dir.Path(QStringLiteral("Path")));
  EXPECT_EQ(Dialogs.FileDialogs[0].Proposed, Dir.Path(QStringLiteral("Path/新建赛道.kpf")));
  EXPECT_EQ(Dialogs.FileDialogs[0].Filter, QStringLiteral("赛道文件(*.kpf)"));
  EXPECT_EQ(Main->windowTitle(), QStringLiteral("Kurvino2 - loop.kpf"));
  EXPECT_FALSE(Enabled("btnSavePath"));
  EXPECT_FALSE(Main->State().DocModified || Main->State().DocIsNew);

  // The page after editing is re-centred and refitted as an opened track would be.
  Track().DrawTransform->SetOffset(TPointF{});
  Track().FitOverview();
  Track().DrawOverview(true);
  Track().DrawDesignView(true);
  const QImage design = Design(), overview = Overview();
  QStringList rows;
  for (int r = 0; r < 6; ++r) rows << Row(r);

  Click("btnClosePath");
  EXPECT_FALSE(Main->State().CurTrack);
  EXPECT_TRUE(Dialogs.Boxes.empty());
  Dialogs.AnswerFile(file);
  Click("btnOpenPath");
  EXPECT_EQ(Design(), design);
  EXPECT_EQ(Overview(), overview);
  QStringList reopened;
  for (int r = 0; r < List()->rowCount(); ++r) reopened << Row(r);
  EXPECT_EQ(reopened, rows);
}

TEST_F(PathPageTest, FailedSaveReportsTheFileAndKeepsTheTrackModified) {
  NewTrackWithLine();
  Dialogs.AnswerFile(Dir.Path(QStringLiteral("no such folder/x.kpf")));
  Dialogs.AnswerBox(Btn::Ok);
  Click("btnSavePath");
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Dialogs.Boxes[0].Text, QStringLiteral("x.kpf保存失败！\r\n文件夹不存在"));
  EXPECT_TRUE(Main->State().DocModified);
  EXPECT_TRUE(Enabled("btnSavePath"));
  EXPECT_TRUE(Main->windowTitle().endsWith(QStringLiteral(" *")));
}

// The unsaved-work guard of New, Open and Close.
TEST_F(PathPageTest, GuardAsksAboutUnsavedWork) {
  enum TAction { New, Open, Close };
  struct Case {
    TAction Action;
    std::vector<Btn> Answers;  // save question, then the continue question if any
    bool SaveFileChosen;       // the save dialog's answer
    bool Proceeds;
  } cases[] = {
      {Close, {Btn::Cancel}, false, false},
      {Close, {Btn::No}, false, true},
      {Close, {Btn::Yes, Btn::No}, false, false},  // cancelled save dialog: continue? No
      {Close, {Btn::Yes, Btn::Yes}, false, true},
      {Close, {Btn::Yes}, true, true},
      {New, {Btn::Yes, Btn::No}, false, false},
      {Open, {Btn::Yes, Btn::No}, false, false},
      {Open, {Btn::No}, false, true},
  };
  const struct {
    const char* Caption;
    const char* Question;
    const char* Button;
  } actions[] = {{"新建赛道", "是否继续创建新赛道？", "btnNewPath"},
                 {"打开赛道", "是否继续打开新赛道？", "btnOpenPath"},
                 {"关闭赛道", "继续关闭？", "btnClosePath"}};
  const QString other = WriteTrack(QStringLiteral("other.kpf"), [](TPath& t) {
    AppendLine(t, 0, 900);
    AppendLine(t, 700, 900);
  });
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    Main->State().MarkDocSaved();  // the previous case's track goes without a question
    Dialogs.Boxes.clear();
    Dialogs.FileDialogs.clear();
    NewTrackWithLine();
    const auto& a = actions[c.Action];
    if (c.Action == Open) Dialogs.AnswerFile(other);
    for (Btn b : c.Answers) Dialogs.AnswerBox(b);
    const QString saved = Dir.Path(QStringLiteral("Path/saved%1.kpf").arg(n));
    if (c.Answers.front() == Btn::Yes) Dialogs.AnswerFile(c.SaveFileChosen ? saved : QString());
    Click(a.Button);
    EXPECT_TRUE(Dialogs.AllAnswersUsed());

    ASSERT_EQ(Dialogs.Boxes.size(), c.Answers.size());
    EXPECT_EQ(Dialogs.Boxes[0].Text,
              QStringLiteral("新建赛道.kpf未保存。") + CRLF2 + QStringLiteral("是否保存？"));
    EXPECT_EQ(Dialogs.Boxes[0].Title, QString::fromUtf8(a.Caption));
    EXPECT_EQ(Dialogs.Boxes[0].Icon, QMessageBox::Warning);
    EXPECT_EQ(Dialogs.Boxes[0].Buttons, Btn::Yes | Btn::No | Btn::Cancel);
    if (c.Answers.size() == 2) {
      EXPECT_EQ(Dialogs.Boxes[1].Text,
                QStringLiteral("新建赛道.kpf保存失败！") + CRLF2 + QString::fromUtf8(a.Question));
      EXPECT_EQ(Dialogs.Boxes[1].Title, QString::fromUtf8(a.Caption));
      EXPECT_EQ(Dialogs.Boxes[1].Buttons, Btn::Yes | Btn::No);
    }
    EXPECT_EQ(QFile::exists(saved), c.SaveFileChosen);
    if (!c.Proceeds) {
      ASSERT_TRUE(Main->State().CurTrack);
      EXPECT_EQ(List()->rowCount(), 1);
      EXPECT_TRUE(Main->State().DocModified);
    } else if (c.Action == Close) {
      EXPECT_FALSE(Main->State().CurTrack);
    } else {
      EXPECT_EQ(List()->rowCount(), 2);  // the other track
    }
  }
}

TEST_F(PathPageTest, DeleteFromTheSelectedRowAfterConfirmation) {
  Click("btnNewPath");
  for (auto [x, y] : {std::pair{1000, 0}, {1000, 800}, {0, 800}, {0, 1600}, {900, 1600}})
    AddLine(x, y);
  ASSERT_EQ(List()->rowCount(), 5);

  List()->selectRow(2);
  EXPECT_TRUE(Enabled("btnPathDelete"));
  Dialogs.AnswerBox(Btn::No);
  Click("btnPathDelete");
  EXPECT_EQ(List()->rowCount(), 5);

  Dialogs.AnswerBox(Btn::Yes);
  Click("btnPathDelete");
  ASSERT_EQ(Dialogs.Boxes.size(), 2u);
  for (const test::TShownBox& b : Dialogs.Boxes) {
    EXPECT_EQ(b.Text, QStringLiteral("确定删除NO.3及之后的赛道元素？"));
    EXPECT_EQ(b.Title, QStringLiteral("删除赛道元素"));
    EXPECT_EQ(b.Icon, QMessageBox::Question);
    EXPECT_EQ(b.Buttons, Btn::Yes | Btn::No);
  }
  ASSERT_EQ(List()->rowCount(), 2);
  EXPECT_EQ(Row(1), (QStringList{"2", "直线", "(1000, 0)", "(1000, 800)"}));
  EXPECT_EQ(Track().Elements.size(), 2u);
  EXPECT_FALSE(Enabled("btnPathDelete"));
  EXPECT_TRUE(Enabled("btnPathClose"));
  EXPECT_EQ(Page->CurrentEndPoint.X, 1000.0f);
  EXPECT_EQ(Page->CurrentEndPoint.Y, 800.0f);
  // The next line starts at the new end.
  AddLine(0, 0);
  EXPECT_EQ(Row(2), (QStringList{"3", "直线", "(1000, 800)", "(0, 0)"}));
  EXPECT_FALSE(Enabled("btnPathClose"));
}

TEST_F(PathPageTest, RejectedElementsShowTheRuleAndChangeNothing) {
  struct Case {
    bool Arc;
    double X, Y;
    int Sweep;
    const char* Message;
  } cases[] = {
      {false, 1000, 0, 0, "终止点与起始点重合！"},
      {true, 1000, 0, 0, "圆心与起始点重合！"},
      {true, 1000, 600, 0, "请输入弧扫过角度！"},
      {true, 1000, 399, 90, "赛道半径小于规则最小半径！"},
  };
  Click("btnNewPath");
  AddLine(1000, 0);
  Main->State().MarkDocSaved();  // to see that a rejection does not mark the track modified
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    Dialogs.Boxes.clear();
    Dialogs.AnswerBox(Btn::Ok);
    if (c.Arc)
      AddArc(c.X, c.Y, c.Sweep);
    else
      AddLine(c.X, c.Y);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, QString::fromUtf8(c.Message));
    EXPECT_EQ(Dialogs.Boxes[0].Title, QStringLiteral("Kurvino2 "));
    EXPECT_EQ(Dialogs.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Dialogs.Boxes[0].Buttons, QMessageBox::StandardButtons(Btn::Ok));
    EXPECT_EQ(List()->rowCount(), 1);
    EXPECT_EQ(Track().Elements.size(), 1u);
    EXPECT_FALSE(Main->State().DocModified);
    EXPECT_EQ(Page->CurrentEndPoint.X, 1000.0f);
    EXPECT_EQ(W<TNumEdit>(c.Arc ? "nedtArcX" : "nedtLineX")->Value(), c.X);
  }
  // Exactly the minimum radius is accepted.
  AddArc(1000, 400, 90);
  EXPECT_EQ(List()->rowCount(), 2);
}

TEST_F(PathPageTest, ZoomStepsAndDefault) {
  struct Case {
    const char* Step;
    const char* Other;
    const char* Panes[4];
  } cases[] = {{"btnZoomIn", "btnZoomOut", {"0.87x", "0.77x", "0.69x", "0.63x"}},
               {"btnZoomOut", "btnZoomIn", {"1.18x", "1.43x", "1.82x", "2.50x"}}};
  NewTrackWithLine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Step);
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(Enabled(c.Step)) << i;
      Click(c.Step);
      EXPECT_EQ(Pane(1), QString::fromLatin1(c.Panes[i]));
      EXPECT_TRUE(Enabled(c.Other));
    }
    EXPECT_FALSE(Enabled(c.Step));
    ExpectOverviewFresh();
    Click("btnZoomDefault");
    EXPECT_EQ(Pane(1), QStringLiteral("1.00x"));
    EXPECT_EQ(Track().DrawTransform->ZoomFactor, 1.0f);
    EXPECT_TRUE(Enabled(c.Step));
    EXPECT_TRUE(Enabled(c.Other));
    ExpectOverviewFresh();
  }
}

// Largest channel difference between a region of `after` and the same region of
// `before` moved by dx pixels.
int ShiftDifference(const QImage& before, const QImage& after, int dx, QRect region) {
  int worst = 0;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x) {
      const QRgb a = after.pixel(x, y), b = before.pixel(x - dx, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b))});
    }
  return worst;
}

TEST_F(PathPageTest, DraggingMovesThePictureWithTheMouse) {
  NewTrackWithLine();
  AddArc(1000, 1000, 180);
  const QImage before = Design();
  Mouse("imgPathDraw", QEvent::MouseButtonPress, {200, 300}, Qt::LeftButton);
  Mouse("imgPathDraw", QEvent::MouseMove, {210, 300}, Qt::LeftButton);
  Mouse("imgPathDraw", QEvent::MouseButtonRelease, {210, 300}, Qt::LeftButton);
  // The picture moved 10 px to the right; the axis glyph stays in its corner.
  EXPECT_LE(ShiftDifference(before, Design(), 10, QRect(10, 0, 548, 460)), 2);
  EXPECT_NE(Design(), before);
  EXPECT_EQ(Design().pixel(40, 543), 0xFFFF0000u);
  const TPointF w = Track().DrawTransform->ViewToWorld(TPoint{210, 300});
  EXPECT_EQ(Pane(0), QStringLiteral("(%1, %2)").arg(RoundHalfEven(w.X)).arg(RoundHalfEven(w.Y)));
  EXPECT_NEAR(Track().DrawTransform->Offset.X, 10 * 3000.0 / 558, 1e-3);
  ExpectOverviewFresh();

  // A move without a button held only updates the pane.
  const QImage after = Design();
  Mouse("imgPathDraw", QEvent::MouseMove, {100, 100}, Qt::NoButton);
  EXPECT_EQ(Design(), after);
  EXPECT_FALSE(Pane(0).isEmpty());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(W<TRasterView>("imgPathDraw"), &leave);
  EXPECT_TRUE(Pane(0).isEmpty());
}

TEST_F(PathPageTest, DraggingFarStopsAtTheEdgeOfTheOverview) {
  NewTrackWithLine();
  Mouse("imgPathDraw", QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
  for (int x = 150; x <= 5100; x += 50)
    Mouse("imgPathDraw", QEvent::MouseMove, {x, 120}, Qt::LeftButton);
  Mouse("imgPathDraw", QEvent::MouseButtonRelease, {5100, 120}, Qt::LeftButton);
  const TRectF d = Track().DrawTransform->VisibleRect;
  const TRectF v = Track().ViewTransform->VisibleRect;
  EXPECT_NEAR(d.Left, v.Left, 0.01);
  EXPECT_LE(d.Right, v.Right);
  ExpectOverviewFresh();
}

TEST_F(PathPageTest, OverviewClickCentresTheDesignViewWithinTheOverview) {
  struct Case {
    QPoint Click;
    TPointF Centre;
  } cases[] = {{{80, 70}, {10 * 6000.0f / 140, 0}},
               {{2, 2}, {-1500, 1500}},  // clamped into the overview's corner
               {{139, 139}, {1500, -1500}}};
  Click("btnNewPath");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Click.x());
    Mouse("imgPathView", QEvent::MouseButtonPress, c.Click, Qt::LeftButton);
    Mouse("imgPathView", QEvent::MouseButtonRelease, c.Click, Qt::LeftButton);
    EXPECT_NEAR(-Track().DrawTransform->Offset.X, c.Centre.X, 0.01);
    EXPECT_NEAR(-Track().DrawTransform->Offset.Y, c.Centre.Y, 0.01);
    ExpectOverviewFresh();
  }
}

TEST_F(PathPageTest, MouseDoesNothingWithoutATrack) {
  Mouse("imgPathView", QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  Mouse("imgPathDraw", QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  Mouse("imgPathDraw", QEvent::MouseMove, {20, 10}, Qt::LeftButton);
  EXPECT_FALSE(Page->PathDragging);
  EXPECT_TRUE(Pane(0).isEmpty());
}

TEST_F(PathPageTest, ParameterDialogChangesTheTrackOnlyWithOk) {
  Click("btnNewPath");
  Main->State().MarkDocSaved();
  Main->ShowCaption(false);
  const auto run = [&](bool ok) {
    Dialogs.AnswerDialogAs<TwdPathParam>([ok](TwdPathParam& d) {
      EXPECT_EQ(d.windowTitle(), QStringLiteral("赛道参数"));
      d.nedtPathWidth->SetValue(500);
      d.nedtMiu->SetValue(0.2);
      (ok ? d.btnOK : d.btnCancel)->click();
    });

    Click("btnPathParam");
  };
  run(false);
  EXPECT_EQ(Track().PathWidth, 300);
  EXPECT_FALSE(Main->State().DocModified);
  EXPECT_FALSE(Main->windowTitle().endsWith(QStringLiteral(" *")));

  run(true);
  EXPECT_EQ(Track().PathWidth, 500);
  EXPECT_EQ(Track().Miu, 0.2f);
  EXPECT_TRUE(Main->State().DocModified);
  EXPECT_TRUE(Enabled("btnSavePath"));
  EXPECT_EQ(Main->windowTitle(), QStringLiteral("Kurvino2 - 新建赛道.kpf *"));
  EXPECT_EQ(W<QLabel>("stxtPathParam")->text(),
            QStringLiteral("道宽：500mm\n线宽：30mm\n摩擦系数：0.200"));
}

TEST_F(PathPageTest, CloseEmptiesThePage) {
  NewTrackWithLine();
  Dialogs.AnswerBox(Btn::No);
  Click("btnClosePath");
  EXPECT_FALSE(Main->State().CurTrack);
  EXPECT_EQ(Main->windowTitle(), QStringLiteral("Kurvino2 "));
  EXPECT_EQ(Main->State().CaptionBase, QStringLiteral("Kurvino2 "));
  EXPECT_TRUE(Pane(1).isEmpty());
  EXPECT_TRUE(W<QLabel>("stxtPathParam")->text().isEmpty());
  EXPECT_EQ(W<TNumEdit>("nedtLineX")->Value(), 0);
  EXPECT_EQ(W<TNumEdit>("nedtLineX")->text(), QStringLiteral("0"));
  EXPECT_FALSE(Main->State().DocOpen || Main->State().DocModified || Main->State().DocIsNew);
  EXPECT_FALSE(Enabled("btnClosePath") || Enabled("btnSavePath") || Enabled("btnLine"));
  EXPECT_FALSE(W<TRasterView>("imgPathDraw")->testAttribute(Qt::WA_SetCursor));
  EXPECT_TRUE(Design().isNull() && Overview().isNull());

  // A new track afterwards gets its controls back.
  Click("btnNewPath");
  EXPECT_TRUE(Enabled("btnLine") && Enabled("btnZoomIn") && Enabled("btnClosePath"));
}

// ---- undo and redo ----------------------------------------------------------------

// Each edit of the page, made on a track opened from a file whose stored bounds are
// wider than its elements need: undoing every edit brings back the file's body byte
// for byte, redoing them the edited track, with the list and the end point to match.
TEST_F(PathPageTest, UndoAndRedoRestoreEveryEditExactly) {
  const QString file = WriteTrack(QStringLiteral("t.kpf"), [](TPath& t) {
    AppendLine(t, 1000, 0);
    t.Bounds = MakeRectF(-9000, 9000, 9000, -9000);
  });
  Dialogs.AnswerFile(file);
  Click("btnOpenPath");
  const struct Edit {
    const char* Name;
    std::function<void()> Make;
  } edits[] = {
      {"line", [&] { AddLine(1000, 1200); }},
      {"arc", [&] { AddArc(400, 1200, 90); }},
      {"arc clockwise", [&] { AddArc(-200, 1200, -45); }},
      {"close", [&] { Click("btnPathClose"); }},
      {"parameters",
       [&] {
         Dialogs.AnswerDialogAs<TwdPathParam>([](TwdPathParam& d) {
           d.nedtPathWidth->SetValue(420);
           d.nedtLineWidth->SetValue(25);
           d.nedtMiu->SetValue(0.3);
           d.btnOK->click();
         });
         Click("btnPathParam");
       }},
      {"delete from row 3",
       [&] {
         List()->selectRow(2);
         Dialogs.AnswerBox(Btn::Yes);
         Click("btnPathDelete");
       }},
      {"line after the deletion", [&] { AddLine(-500, 300); }},
  };
  std::vector<QByteArray> bodies{Body()};
  std::vector<QStringList> lists{Cells()};
  EXPECT_EQ(bodies[0], test::ReadFile(file).mid(16));
  for (const Edit& e : edits) {
    e.Make();
    bodies.push_back(Body());
    lists.push_back(Cells());
    ASSERT_NE(bodies.back(), bodies[bodies.size() - 2]) << e.Name;
  }
  EXPECT_TRUE(Dialogs.AllAnswersUsed());
  const auto expectState = [&](size_t i) {
    EXPECT_EQ(Body(), bodies[i]);
    EXPECT_EQ(Cells(), lists[i]);
    const TPointF end = Track().LastEndPoint();
    EXPECT_EQ(Page->CurrentEndPoint.X, end.X);
    EXPECT_EQ(Page->CurrentEndPoint.Y, end.Y);
    EXPECT_EQ(Enabled("btnPathClose"), !PointsEqual(end, TPointF{}));
    EXPECT_EQ(Track().Elements.size(), static_cast<size_t>(List()->rowCount()));
  };
  for (size_t i = bodies.size() - 1; i-- > 0;) {
    SCOPED_TRACE(std::string("undo of ") + edits[i].Name);
    ASSERT_TRUE(Enabled("btnUndoPath"));
    Click("btnUndoPath");
    expectState(i);
    EXPECT_TRUE(Enabled("btnRedoPath"));
  }
  EXPECT_FALSE(Enabled("btnUndoPath"));
  EXPECT_FALSE(Modified());  // back at the file as opened
  for (size_t i = 1; i < bodies.size(); ++i) {
    SCOPED_TRACE(std::string("redo of ") + edits[i - 1].Name);
    ASSERT_TRUE(Enabled("btnRedoPath"));
    Click("btnRedoPath");
    expectState(i);
  }
  EXPECT_FALSE(Enabled("btnRedoPath"));
  EXPECT_EQ(W<QLabel>("stxtPathParam")->text(),
            QStringLiteral("道宽：420mm\n线宽：25mm\n摩擦系数：0.300"));
  ExpectOverviewFresh();

  // Undone to the file and saved under another name: the file's bytes again.
  for (size_t i = 1; i < bodies.size(); ++i) Click("btnUndoPath");
  const QString copy = Dir.Path(QStringLiteral("Path/copy.kpf"));
  Dialogs.AnswerFile(copy);
  Click("btnSavePathAs");
  EXPECT_EQ(test::ReadFile(copy), test::ReadFile(file));
}

// The caption and the flags follow the stack: an undo back to the saved state is an
// unmodified track; a new track never saved stays modified whatever is undone.
TEST_F(PathPageTest, UndoBackToTheSavedStateClearsTheModifiedMark) {
  const QString saved = QStringLiteral("Kurvino2 - a.kpf");
  Click("btnNewPath");
  EXPECT_FALSE(Enabled("btnUndoPath") || Enabled("btnRedoPath"));
  AddLine(1000, 0);
  Click("btnUndoPath");
  EXPECT_EQ(List()->rowCount(), 0);
  EXPECT_EQ(Main->windowTitle(), QStringLiteral("Kurvino2 - 新建赛道.kpf *"));
  EXPECT_TRUE(Modified() && Main->State().DocIsNew);

  Click("btnRedoPath");
  AddLine(1000, 800);
  Dialogs.AnswerFile(Dir.Path(QStringLiteral("Path/a.kpf")));
  Click("btnSavePath");
  ASSERT_EQ(Main->windowTitle(), saved);
  const struct Step {
    const char* Button;
    bool Modified;
  } steps[] = {{"btnUndoPath", true},  {"btnRedoPath", false}, {"btnRedoPath", false},
               {"btnUndoPath", true},  {"btnUndoPath", true},  {"btnRedoPath", true},
               {"btnRedoPath", false}, {"btnLine", true},      {"btnUndoPath", false}};
  Set("nedtLineX", 0);
  Set("nedtLineY", 800);
  int n = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE(n++);
    if (Enabled(st.Button)) Click(st.Button);  // redo at the top of the stack: nothing
    EXPECT_EQ(Modified(), st.Modified);
    EXPECT_EQ(Main->windowTitle(), st.Modified ? saved + QStringLiteral(" *") : saved);
    EXPECT_EQ(Enabled("btnSavePath"), st.Modified);
    EXPECT_FALSE(Main->State().DocIsNew);
  }
  // An edit after an undo drops what could be redone.
  Click("btnUndoPath");
  EXPECT_TRUE(Enabled("btnRedoPath"));
  AddLine(1000, 1600);
  EXPECT_FALSE(Enabled("btnRedoPath"));
  EXPECT_TRUE(Modified());

  // Close, New and Open start without history.
  Dialogs.AnswerBox(Btn::No);
  Click("btnClosePath");
  EXPECT_FALSE(Enabled("btnUndoPath") || Enabled("btnRedoPath"));
  EXPECT_EQ(Page->UndoStack().count(), 0);
  Dialogs.AnswerFile(Dir.Path(QStringLiteral("Path/a.kpf")));
  Click("btnOpenPath");
  EXPECT_EQ(Page->UndoStack().count(), 0);
  EXPECT_EQ(Main->windowTitle(), saved);
  EXPECT_TRUE(Dialogs.AllAnswersUsed());
}

// ---- keyboard ---------------------------------------------------------------------

TEST_F(PathPageTest, EnterInAFieldAddsItsGroupsElement) {
  const struct Case {
    const char* Field;
    TElementKind Kind;
  } cases[] = {{"nedtLineX", TElementKind::Line},
               {"nedtLineY", TElementKind::Line},
               {"nedtArcX", TElementKind::Arc},
               {"nedtArcY", TElementKind::Arc},
               {"nedtSweepAngle", TElementKind::Arc}};
  Click("btnNewPath");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    // From the current end: a line 1000 mm to the right, an arc turning left.
    const TPointF end = Page->CurrentEndPoint;
    Set("nedtLineX", end.X + 1000);
    Set("nedtLineY", end.Y);
    Set("nedtArcX", end.X);
    Set("nedtArcY", end.Y + 600);
    Set("nedtSweepAngle", 30);
    const size_t before = Track().Elements.size();
    // A number typed and not yet shown in the display format is taken as it stands.
    if (c.Kind == TElementKind::Arc) test::TypeOver(W<TNumEdit>("nedtSweepAngle"), "-30");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(W<TNumEdit>(c.Field), &enter);
    ASSERT_EQ(Track().Elements.size(), before + 1);
    EXPECT_EQ(Track().Elements.back()->Kind, c.Kind);
    if (c.Kind == TElementKind::Arc) {
      EXPECT_EQ(static_cast<const TArcData&>(*Track().Elements.back()).SweepAngle, -30);
    }
    EXPECT_EQ(List()->rowCount(), static_cast<int>(before + 1));
  }
  // The keypad's Enter too; the same end point again is rejected with the rule's
  // message and adds nothing.
  Set("nedtLineX", 5000);
  Set("nedtLineY", 5000);
  for (int i = 0; i < 2; ++i) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    if (i == 1) Dialogs.AnswerBox(Btn::Ok);
    QApplication::sendEvent(W<TNumEdit>("nedtLineY"), &enter);
  }
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Dialogs.Boxes[0].Text, QStringLiteral("终止点与起始点重合！"));
  EXPECT_EQ(List()->rowCount(), 6);
}

// A key press and release as the platform delivers it to the focus widget: first the
// shortcut stage (the widget may claim the key), then the key itself.
void KeyClick(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
              const QString& text = QString()) {
  QWidget* receiver = QApplication::focusWidget();
  ASSERT_NE(receiver, nullptr);
  if (!qt_sendShortcutOverrideEvent(receiver, 0, key, mods, text, false, 1)) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(receiver, &press);
  }
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(receiver, &release);
}

void TypeText(const QString& text) {
  for (const QChar c : text) KeyClick(Qt::Key_unknown, Qt::NoModifier, QString(c));
}

// A track built, undone and redone with the keyboard alone.
TEST_F(PathPageTest, KeyboardBuildsUndoesAndRedoes) {
  Main->show();
  QApplication::setActiveWindow(Main.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  Click("btnNewPath");
  W<TNumEdit>("nedtLineX")->setFocus();
  ASSERT_TRUE(W<TNumEdit>("nedtLineX")->hasFocus());
  // X, Tab, Y, Enter: the line; the focus is back in X with its text selected.
  for (auto [x, y] : {std::pair{"1000", "0"}, {"1000", "900"}}) {
    W<TNumEdit>("nedtLineX")->selectAll();
    TypeText(QString::fromLatin1(x));
    KeyClick(Qt::Key_Tab);
    ASSERT_TRUE(W<TNumEdit>("nedtLineY")->hasFocus());
    W<TNumEdit>("nedtLineY")->selectAll();
    TypeText(QString::fromLatin1(y));
    KeyClick(Qt::Key_Return);
    EXPECT_TRUE(W<TNumEdit>("nedtLineX")->hasFocus());
    EXPECT_EQ(W<TNumEdit>("nedtLineX")->selectedText(), QString::fromLatin1(x));
  }
  ASSERT_EQ(List()->rowCount(), 2);
  EXPECT_EQ(Row(1), (QStringList{"2", "直线", "(1000, 0)", "(1000, 900)"}));

  // Ctrl+Z in a field undoes the track's edit, not the field's typing.
  KeyClick(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(List()->rowCount(), 1);
  KeyClick(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(List()->rowCount(), 0);
  KeyClick(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(List()->rowCount(), 1);
  KeyClick(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(List()->rowCount(), 2);
  EXPECT_EQ(W<TNumEdit>("nedtLineX")->text(), QStringLiteral("1000"));
  // Elsewhere on the page as well.
  W<QPushButton>("btnZoomDefault")->setFocus();
  KeyClick(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(List()->rowCount(), 1);
}

// ---- view ---------------------------------------------------------------------------

// The same steps whatever the page's size, since a larger view shows the same area.
TEST_F(PathPageTest, WheelZoomsInStepsAboutThePointer) {
  const struct Step {
    QPoint At;
    int Delta;
    const char* Pane;
  } steps[] = {
      {{100, 400}, 120, "1.18x"}, {{100, 400}, 120, "1.43x"}, {{500, 60}, 60, "1.43x"},
      {{500, 60}, 60, "1.82x"},   {{500, 60}, 240, "2.50x"},  {{500, 60}, 120, "2.50x"},
      {{30, 520}, -120, "1.82x"}, {{30, 520}, -720, "0.69x"}, {{279, 279}, -360, "0.63x"},
  };
  for (QSize size : PageSizes) {
    SCOPED_TRACE(size.width());
    ResizePage(size);
    Main->State().MarkDocSaved();
    NewTrackWithLine();
    const TTransformRect& d = *Track().DrawTransform;
    int n = 0;
    for (const Step& st : steps) {
      SCOPED_TRACE(n++);
      const TPointF before = d.ViewToWorld(TPoint{st.At.x(), st.At.y()});
      Wheel(st.At, st.Delta);
      EXPECT_EQ(Pane(1), QString::fromLatin1(st.Pane));
      const TPointF after = d.ViewToWorld(TPoint{st.At.x(), st.At.y()});
      EXPECT_NEAR(after.X, before.X, 0.01);
      EXPECT_NEAR(after.Y, before.Y, 0.01);
      EXPECT_EQ(Enabled("btnZoomOut"), d.ZoomFactor > 0.5f);
      EXPECT_EQ(Enabled("btnZoomIn"), d.ZoomFactor < 1.5f);
      ExpectOverviewFresh();
    }
    EXPECT_FALSE(Enabled("btnZoomIn"));
    EXPECT_NEAR(d.ZoomFactor, 1.6, 1e-5);
  }
}

// The fit button centres the track and picks the nearest zoom step that shows all of
// it with its surface, or the farthest step; the same step whatever the page's size.
TEST_F(PathPageTest, FitShowsTheWholeTrackWithinTheZoomLimits) {
  const struct Case {
    const char* Name;
    std::vector<std::pair<float, float>> Lines;
    float Zoom;  // the step expected
  } cases[] = {
      {"short line", {{500, 0}}, 0.4f},
      {"square", {{2000, 0}, {2000, 2000}, {0, 2000}}, 0.85f},
      {"far away", {{0, -3000}, {-3800, -3000}}, 1.45f},
      {"too large", {{20000, 0}}, 1.6f},
  };
  for (QSize size : PageSizes)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      SCOPED_TRACE(size.width());
      ResizePage(size);
      Main->State().MarkDocSaved();
      Click("btnNewPath");
      for (auto [x, y] : c.Lines) AddLine(x, y);
      Click("btnFitPath");
      const TTransformRect& d = *Track().DrawTransform;
      EXPECT_NEAR(d.ZoomFactor, c.Zoom, 1e-5);
      const TRectF r = Track().SweptBounds();
      EXPECT_FLOAT_EQ(-d.Offset.X, (r.Left + r.Right) / 2);
      EXPECT_FLOAT_EQ(-d.Offset.Y, (r.Top + r.Bottom) / 2);
      const float half = Track().PathWidth / 2.0f;
      const TRectF surface =
          MakeRectF(r.Left - half, r.Top + half, r.Right + half, r.Bottom - half);
      const bool fits = RectInside(surface, d.VisibleRect);
      EXPECT_EQ(fits, c.Zoom < 1.6f);
      if (fits && c.Zoom > 0.4f) {
        // One step nearer would not show it all.
        TTransformRect nearer = d;
        nearer.DecreaseZoomFactor();
        EXPECT_FALSE(RectInside(surface, nearer.VisibleRect));
      }
      EXPECT_EQ(Enabled("btnZoomIn"), c.Zoom < 1.5f);
      EXPECT_EQ(Enabled("btnZoomOut"), c.Zoom > 0.5f);
      EXPECT_EQ(Pane(1), QString::asprintf("%.2fx", 1.0 / d.ZoomFactor));
      ExpectOverviewFresh();
    }
}

// Selecting a row draws its element in one colour and the ones after it, which deleting
// it would remove too, in another.
TEST_F(PathPageTest, SelectingARowHighlightsItsElementAndTheOnesAfter) {
  Click("btnNewPath");
  AddLine(1000, 0);
  AddLine(1000, 1000);
  AddArc(500, 1000, 180);
  const auto at = [&](float x, float y) {
    const TPoint p = RoundPoint(Track().DrawTransform->WorldToView(MakePointF(x, y)));
    return Design().pixel(p.X, p.Y);
  };
  const struct Case {
    int Row;
    QRgb First, Second, Third;  // at the middle of each element
  } cases[] = {
      {1, 0xFF000000, HighlightColour, HighlightAfterColour},
      {0, HighlightColour, HighlightAfterColour, HighlightAfterColour},
      {2, 0xFF000000, 0xFF000000, HighlightColour},
      {-1, 0xFF000000, 0xFF000000, 0xFF000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    if (c.Row < 0)
      List()->clearSelection();
    else
      List()->selectRow(c.Row);
    EXPECT_EQ(at(500, 0), c.First);
    EXPECT_EQ(at(1000, 500), c.Second);
    EXPECT_EQ(at(500, 1500), c.Third);
  }
  // A new element after the selected one is highlighted with it.
  List()->selectRow(2);
  AddLine(-1000, 1000);
  EXPECT_EQ(at(-500, 1000), HighlightAfterColour);
}

TEST_F(PathPageTest, ArcRowsShowCentreRadiusAndSweep) {
  Click("btnNewPath");
  AddLine(1000, 0);
  AddArc(1000, 500, 90);
  AddArc(2000, 500, -45);
  const QStringList headers = {"NO.",    "类型",   "起始点", "终止点",
                               "圆心 X", "圆心 Y", "半径",   "扫过角度"};
  for (int c = 0; c < headers.size(); ++c)
    EXPECT_EQ(List()->horizontalHeaderItem(c)->text(), headers[c]);
  const auto cells = [&](int r) {
    QStringList s;
    for (int c = 4; c < 8; ++c) s << List()->item(r, c)->text();
    return s;
  };
  EXPECT_EQ(cells(0), (QStringList{"", "", "", ""}));
  EXPECT_EQ(cells(1), (QStringList{"1000", "500", "500", "90°"}));
  EXPECT_EQ(cells(2), (QStringList{"2000", "500", "500", "-45°"}));
  EXPECT_EQ(Row(1), (QStringList{"2", "弧", "(1000, 0)", "(1500, 500)"}));
  EXPECT_EQ(List()->item(1, 0)->toolTip(),
            QStringLiteral("圆心 (1000, 500)，半径 500 mm，扫过角度 90°"));
  EXPECT_TRUE(List()->item(0, 0)->toolTip().isEmpty());
}

// The start of the track, with its direction, in both views of the page.
TEST_F(PathPageTest, StartMarkerShowsInBothViews) {
  Click("btnNewPath");
  AddLine(0, 1000);
  const auto count = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == StartMarkerColour;
    return n;
  };
  EXPECT_GT(count(Design()), 60);
  EXPECT_GT(count(Overview()), 3);
  // The arrow points up the line, from the origin.
  EXPECT_EQ(Design().pixel(279, 279 - 20), StartMarkerColour);
  EXPECT_NE(Design().pixel(279, 279 + 20), StartMarkerColour);
  ExpectOverviewFresh();
}

// ---- layout -------------------------------------------------------------------------

// At its default size the page keeps its classic places: the views exactly, the groups
// and the buttons below the list within a few pixels.
TEST_F(PathPageTest, DefaultSizeKeepsTheClassicPlaces) {
  test::ExpectPlaces(Page, {
                               {"imgPathDraw", {7, 13, 558, 558}, 0},
                               {"imgPathView", {571, 13, 140, 140}, 0},
                               {"grpPathParam", {717, 12, 115, 144}, 2},
                               {"grpPathFileProcess", {838, 12, 90, 169}, 2},
                               {"grpPathDesignLine", {572, 163, 260, 81}, 2},
                               {"grpPathZoom", {838, 186, 90, 107}, 2},
                               {"grpPathDesignArc", {571, 253, 260, 121}, 2},
                               {"grpPathDesignOther", {838, 298, 90, 76}, 2},
                               {"grpPathList", {575, 380, 353, 190}, 2},
                               {"btnUndoPath", {575, 574, 74, 25}, 2},
                               {"btnRedoPath", {653, 574, 74, 25}, 2},
                               {"btnFitPath", {854, 574, 74, 25}, 2},
                               {"btnLine", {778, 207, 48, 27}, 4},
                               {"btnArc", {777, 333, 48, 27}, 4},
                           });
  EXPECT_EQ(Page->size(), QSize(944, 601));
}

// Tab goes through the controls group by group, as they stand at the default size.
TEST_F(PathPageTest, TabGoesThroughTheGroupsInTheirOrder) {
  const QStringList order = {"btnPathParam",  "btnNewPath",    "btnOpenPath",    "btnSavePath",
                             "btnSavePathAs", "btnClosePath",  "nedtLineX",      "nedtLineY",
                             "btnLine",       "btnZoomOut",    "btnZoomDefault", "btnZoomIn",
                             "nedtArcX",      "nedtArcY",      "nedtSweepAngle", "btnArc",
                             "btnPathClose",  "btnPathDelete", "lvPathDataList", "btnUndoPath",
                             "btnRedoPath",   "btnFitPath"};
  QStringList seen;
  QWidget* w = W<QWidget>("btnPathParam");
  do {
    if (w->focusPolicy() & Qt::TabFocus && Page->isAncestorOf(w)) seen << w->objectName();
    w = w->nextInFocusChain();
  } while (w != W<QWidget>("btnPathParam"));
  EXPECT_EQ(seen, order);
}

// A page of its own shown as a window of each size, working on the main window's state:
// every control is inside the page and its group and apart from the others, at the
// smallest size, at 1000 x 520 (what a screen of 1024 x 700 leaves a page below the
// window's menu, toolbar and status bar), the default one and a large one.  The views
// take the space gained.
TEST_F(PathPageTest, ControlsStandApartAndTheViewsTakeTheSpace) {
  const QSize smallest = TPathDesignPage(*Main).minimumSizeHint();
  EXPECT_LE(smallest.width(), 1000);
  EXPECT_LE(smallest.height(), 520);
  int lastDesign = 0, lastOverview = 0;
  for (QSize size : {smallest, QSize(1000, 520), QSize(944, 601), QSize(1900, 950)}) {
    SCOPED_TRACE(size.width());
    TPathDesignPage page(*Main);
    test::ShowAt(&page, size);
    ASSERT_EQ(page.size(), size);
    test::ExpectLayoutSettled(&page);
    test::ExpectControlsApart(&page);
    const QSize design = page.findChild<TRasterView*>("imgPathDraw")->size();
    const QSize overview = page.findChild<TRasterView*>("imgPathView")->size();
    EXPECT_EQ(design.width(), design.height());
    EXPECT_EQ(overview.width(), overview.height());
    EXPECT_GE(design.height(), lastDesign);
    EXPECT_GE(overview.height(), lastOverview);
    lastDesign = design.height();
    lastOverview = overview.height();
  }
  EXPECT_GT(lastDesign, 900);
  EXPECT_GT(lastOverview, 200);
}

// A larger or smaller page shows the same part of the world in its design view: the
// same span across it at the same zoom step, about the same centre, drawn at the view's
// size; the overview is drawn afresh at its own size and still holds the design view.
TEST_F(PathPageTest, ResizedDesignViewKeepsItsWorldSpan) {
  NewTrackWithLine();
  AddArc(1000, 1000, 180);
  Click("btnZoomOut");
  Mouse("imgPathDraw", QEvent::MouseButtonPress, {200, 300}, Qt::LeftButton);
  Mouse("imgPathDraw", QEvent::MouseMove, {260, 280}, Qt::LeftButton);
  Mouse("imgPathDraw", QEvent::MouseButtonRelease, {260, 280}, Qt::LeftButton);
  const TTransformRect& d = *Track().DrawTransform;
  const TRectF seen = d.VisibleRect;
  const float zoom = d.ZoomFactor;
  for (QSize size : {QSize(1900, 950), QSize(1000, 520), QSize(944, 601)}) {
    SCOPED_TRACE(size.width());
    ResizePage(size);
    auto* view = W<TRasterView>("imgPathDraw");
    EXPECT_EQ(Design().size(), view->size());
    EXPECT_EQ(Overview().size(), W<TRasterView>("imgPathView")->size());
    EXPECT_EQ(d.ViewWidth, view->width());
    EXPECT_EQ(d.ZoomFactor, zoom);
    EXPECT_NEAR(d.VisibleRect.Left, seen.Left, 0.05);
    EXPECT_NEAR(d.VisibleRect.Right, seen.Right, 0.05);
    EXPECT_NEAR(d.VisibleRect.Top, seen.Top, 0.05);
    EXPECT_NEAR(d.VisibleRect.Bottom, seen.Bottom, 0.05);
    EXPECT_EQ(Pane(1), QStringLiteral("1.18x"));
    EXPECT_TRUE(RectInside(d.VisibleRect, Track().ViewTransform->VisibleRect));
    ExpectOverviewFresh();
    // The picture is the track page's drawing at this size.
    const QImage shown = Design();
    Track().DrawDesignView(true);
    EXPECT_EQ(Design(), shown);
  }
  EXPECT_EQ(Design().size(), QSize(558, 558));
  // Dragging after the resizes moves the picture by the mouse's pixels.
  const float before = d.Offset.X;
  Mouse("imgPathDraw", QEvent::MouseButtonPress, {200, 300}, Qt::LeftButton);
  Mouse("imgPathDraw", QEvent::MouseMove, {210, 300}, Qt::LeftButton);
  Mouse("imgPathDraw", QEvent::MouseButtonRelease, {210, 300}, Qt::LeftButton);
  EXPECT_NEAR(d.Offset.X - before, 10 * 3000.0 * zoom / 558, 1e-3);
}

// A track opened or made while the page is large is drawn at the large views' sizes.
TEST_F(PathPageTest, NewTrackOnALargePageUsesTheLargeViews) {
  ResizePage({1900, 950});
  NewTrackWithLine();
  const QSize view = W<TRasterView>("imgPathDraw")->size();
  EXPECT_EQ(Design().size(), view);
  EXPECT_EQ(Track().DrawTransform->ViewWidth, view.width());
  EXPECT_NEAR(Track().DrawTransform->VisibleRect.Right - Track().DrawTransform->VisibleRect.Left,
              3000, 0.05);
  EXPECT_EQ(Overview().size(), W<TRasterView>("imgPathView")->size());
  ExpectOverviewFresh();
}

}  // namespace
}  // namespace k2
