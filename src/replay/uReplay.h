#pragma once
// The replay engine: a saved record file shown step by step on its own copy of the
// track and car stored in the file.
//
// Ownership: the engine owns its track, car, records, CCD camera and run view.  The
// four rasters belong to the replay page (or the CLI) and may be null.
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geometry/uVector.h"
#include "simulation/uDisturbRun.h"
#include "simulation/uRecord.h"
#include "simulation/uRunView.h"
#include "simulation/uSimuSampling.h"
#include "simulation/uVariableLog.h"
#include "track/uPathIndex.h"

namespace k2 {

class TCar;
class TPath;
class TRunTrace;

class TReplay {
 public:
  // The replay page passes its main view with RunMainSpan and its overview with
  // RunOverviewSpan.
  TReplay(QImage* drawImage, int32_t drawSpan, QImage* viewImage, int32_t viewSpan,
          QImage* sensorImage, QImage* ccdImage);
  ~TReplay();
  TReplay(const TReplay&) = delete;
  TReplay& operator=(const TReplay&) = delete;

  // Reads RecordFile.  False for a missing file, a wrong head, a file that ends early,
  // goes on past its end or holds implausible counts, or a car the engine could not
  // have run (SimulationLimitReason); LoadError then says why when more is known.
  // The module's parameters and variables come from the record's companion file when
  // it is there and belongs to the record (Variables; VariablesNote says why one
  // beside it was not read), and so do the run's disturbances: a disturbed camera
  // picture is disturbed again at each step as the engine disturbed it.
  bool LoadFromFile();
  void DrawInitial();
  void DrawFrame();
  void ClearViews();
  // The page made the rasters anew at other sizes: the track and the car keep their
  // spans at the new sizes, the sensor dots are laid out again.  Nothing is drawn.
  void ViewsResized();
  // Draws again the step drawn last, as it was drawn (DrawInitial or DrawFrame);
  // nothing after ClearViews.  The current step (Index, and after a tick of playback
  // that is the next one) and its values stay.
  void Redraw();
  bool AtStart() const { return Index == 0; }
  bool AtEnd() const { return Index >= RecordCount - 1; }
  float FrontWheelAngle() const;
  void SetStepMs(int32_t ms);
  void StepForward();
  void StepBack();
  void SeekIndex(int32_t index);
  // Makes the record at Index current (nothing without records); the camera's picture
  // is that of the step, disturbed as the run's was.
  void ApplyRecord();
  // The run's disturbances as far as the replay redraws them (the camera's picture);
  // null when the companion holds none that disturbs the picture.
  const TDisturbRun* PictureDisturbance() const { return PictureDisturb.get(); }

  // What a strip chart sampling every `periodMs` of record time shows up to the step at
  // Index: the speed (m/s) and the deviation (mm) at Index's time and at each
  // `periodMs` before it, oldest first, at most `count` samples and none before the
  // first step.  The value at a time is that of the last step at or before it.  The
  // module's variables are sampled at the same steps (NaN where a step has no value).
  struct TChartSeries {
    std::vector<double> Speed;
    std::vector<double> Warp;
    std::vector<std::vector<double>> Variables;  // indexed like Variables.Variables()
  };
  TChartSeries ChartSeries(int32_t count, int32_t periodMs) const;

  const TRunView& View() const { return Views; }

  // ---- a second record compared with this one, replayed beside it as a ghost ----
  // `ghost`: a loaded record whose track has this one's elements (SameElements).  From
  // then on every move puts the ghost at its step at or before this record's time at
  // Index (each record has its own step length; a shorter ghost stays at its last step)
  // and every drawing draws it into the views (TGhostFrame).  Null ends the
  // comparison; the next drawing is as without one.
  void SetGhost(std::unique_ptr<TReplay> ghost);
  const TReplay* Ghost() const { return GhostRun.get(); }
  // By how much this run is ahead of the ghost at the step at Index, s (negative:
  // behind; LeadS); 0 without a ghost.
  double GhostLeadS() const;
  // The time of the step at Index, ms from the first step.
  int64_t TimeMs() const { return static_cast<int64_t>(Index) * SimStepMs; }

  QString LoadError;
  TRecords Records;
  TVariableLog Variables;
  QString VariablesNote;
  std::unique_ptr<TPath> Track;
  std::unique_ptr<TCar> Car;
  std::unique_ptr<TCcdCamera> Ccd;
  std::vector<uint8_t> Readings;
  int32_t Index = 0;
  int32_t StepMs = 0;
  int32_t StepRecords = 1;
  int32_t TotalMs = 0;
  int32_t SimStepMs = 0;
  int32_t RecordCount = 0;
  TPointF Pos;
  float Speed = 0;
  float Acc = 0;
  float Warp = 0;
  QString RecordFile;
  QString TrackFileName;
  QString CarFileName;
  QString JudgeFileName;

 private:
  enum class TDrawn { Nothing, Initial, Frame };
  TDrawn Drawn = TDrawn::Nothing;
  int32_t DrawnIndex = 0;  // the step the views show
  TRunView Views;
  TPathIndex Elements;  // of Track's elements, for the CCD picture
  // Record i is the engine's step i: the picture of step Index is disturbed again from
  // the seed (TDisturbRun draws any step's disturbance on its own).
  std::unique_ptr<TDisturbRun> PictureDisturb;
  std::vector<uint8_t> CcdGrey;  // the picture being disturbed, sized for Ccd
  void DisturbPicture();
  // Puts the ghost at this record's time (ApplyRecord).
  void FollowGhost();
  // The ghost as the run view draws it (none without a ghost); its trail only in a frame.
  std::optional<TGhostFrame> GhostFrame(bool withTrail) const;
  std::unique_ptr<TReplay> GhostRun;
  // Both runs along the track, built when the ghost is set.
  std::unique_ptr<TRunTrace> OwnTrace, GhostTrace;
};

}  // namespace k2
