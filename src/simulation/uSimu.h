#pragma once
// The simulation engine: one track and one car, moved over the track in fixed steps,
// with the sensor readings of every step, the decision module's commands, the record
// of the run and the four views.
//
// Two modes: simulation (the engine owns its car, loaded from a file, and calls the
// decision module) and car test (the car is borrowed from the car page, no module).
//
// Ownership: the engine owns its track, its records, its CCD camera, the module binding
// and its run view, and in simulation mode its car.  The four rasters belong to the
// page and may be null: an engine without views moves, reads and records exactly the
// same.
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/uVector.h"
#include "simulation/uDisturb.h"
#include "simulation/uDisturbRun.h"
#include "simulation/uJudge.h"
#include "simulation/uLaps.h"
#include "simulation/uRecord.h"
#include "simulation/uRunView.h"
#include "simulation/uSimuSampling.h"
#include "simulation/uVariableLog.h"
#include "track/uPathIndex.h"

namespace k2 {

class TCar;
class TPath;

// How a whole step ended.
enum class TStepResult {
  Done,          // advanced, recorded and tracked
  JudgeFailed,   // the decision module failed: nothing recorded or tracked
  RecordFailed,  // advanced and tracked, but the record sink could not keep the record
};

class TSimu {
 public:
  // Simulation mode.  The main view spans RunMainSpan, the overview RunOverviewSpan.
  TSimu(QImage* drawImage, QImage* viewImage, QImage* sensorImage, QImage* ccdImage);
  // Car test mode: borrows `car` (which must outlive the engine); the main view spans
  // CarTestMainSpan.  Car and track count as loaded; the caller loads the track file
  // with LoadTestTrack.
  static std::unique_ptr<TSimu> CreateForTest(QImage* drawImage, TCar* car, QImage* viewImage,
                                              QImage* sensorImage, QImage* ccdImage);
  ~TSimu();
  TSimu(const TSimu&) = delete;
  TSimu& operator=(const TSimu&) = delete;

  // Loading.  A file that does not exist changes nothing.  A track without elements
  // counts as not loaded.  A refused file leaves its reason in LoadError.
  bool LoadTrack(const QString& path);
  // Refuses a car beyond SimulationLimitReason with the rule MaxSensorCount.
  bool LoadCar(const QString& path);
  bool LoadJudge(const QString& path);
  // Car test mode: reads the track the car drives on; false when it cannot be read or
  // has no elements.  Prepare makes it the run's track.
  bool LoadTestTrack(const QString& path);
  bool IsReady() const { return FCarLoaded && FTrackLoaded && FJudgeLoaded; }

  // Puts the car at the start at rest, resets the module and redraws the still views.
  // False when the module's Reset failed (the module is then released).
  bool Prepare();
  bool ResetRun();
  void SetInitialHeading();
  // The length of a step, ms; at least 1.
  void SetStepMs(int32_t ms);

  // One whole step, as every front end makes it: Step, then the record of it (AddRecord,
  // or the record sink's Add), then, with LapTracking, the lap tracker, so that Laps
  // follows exactly the steps recorded.  A step whose module call failed is neither
  // recorded nor tracked.  A std::bad_alloc from the record leaves the step untracked.
  TStepResult Advance();
  // The parts of Advance.  Step moves the car, reads the sensors and calls the module;
  // false when the module failed.  AddRecord appends the step's record to Records.
  bool Step();
  void AddRecord();
  // The seven fields of the record of the step just made, in the order of
  // TRecords::Add; its readings are Readings.
  void RecordFields(float (&fields)[7]) const;
  void ClearRecords() {
    FRecords.Clear();
    FVariables.Clear();
  }
  // Advance hands the records to `sink` (borrowed; it must outlive the run) instead of
  // Records; null gives them to Records again.
  void SetRecordSink(IRecordSink* sink) { Sink = sink; }
  // Writes the record file RecordFile and, when the module registered parameters or
  // plotted variables, their companion file beside it (an old companion there is
  // removed otherwise); false with LastError set on failure.
  bool SaveToFile();
  void DrawFrame();
  void ClearViews();
  // The front end made the rasters anew at other sizes (its views were resized): the
  // track and the car keep their spans at the new sizes, the sensor dots are laid out
  // again.  Nothing the engine computes (readings, CCD picture, records) depends on
  // the rasters.  Nothing is drawn: Redraw, or the next frame, draws at the new sizes.
  void ViewsResized();
  // Draws again what was drawn last: the still views of Prepare or the last frame
  // (nothing after ClearViews or before any drawing).
  void Redraw();
  float FrontWheelAngle() const;

  // Commands as a module gives them (fractions of full drive and of the steering cell),
  // for a run without one.
  void SetCommands(float motor, float steer);

  // The module binding, for the output lines and the timeout.
  TJudgeModule& Judge() { return Module; }
  const TJudgeModule& Judge() const { return Module; }
  const TRunView& View() const { return Views; }
  // Laps, progress and off-track steps of the run since the last Prepare or ResetRun,
  // on the track as loaded.
  const TLapTracker& Laps() const { return LapTracker; }

  // ---- settings of the front end ---------------------------------------------
  void SetRecordFile(const QString& path) { FRecordFile = path; }
  // The rule for LoadCar; 0 for none.
  void SetMaxSensorCount(int32_t count) { FMaxSensorCount = count; }
  // Off in car test mode until the test turns it on.
  void SetLapTracking(bool on) { FLapTracking = on; }
  // The disturbances of the runs from the next Prepare on (off unless AnyOn).  Each
  // Prepare draws the run's values from the seed again, so that every run with the same
  // settings is the same run.
  void SetDisturbance(const TDisturbance& d) { FDisturbance = d; }
  // Whether Advance keeps the module's variables of every step (Variables); on unless a
  // front end that never uses them turns it off, since they cost memory every step.
  void SetLogVariables(bool on) { FLogVariables = on; }

  // ---- state, read only ------------------------------------------------------
  // The car: owned in simulation mode, borrowed in car test mode.
  const TCar& Car() const { return *FCar; }
  const TPath& Track() const { return *FTrack; }
  const TRecords& Records() const { return FRecords; }
  // The module's parameters and variables of every step recorded (also with a record
  // sink); empty without a module.
  const TVariableLog& Variables() const { return FVariables; }
  const TDisturbance& Disturbance() const { return FDisturbance; }
  // The run's drawn disturbances since the last Prepare; null when none is on.
  const TDisturbRun* DisturbRun() const { return Disturb.get(); }
  const std::vector<uint8_t>& Readings() const { return FReadings; }  // one per point sensor
  const std::vector<TPointF>& SensorPoints() const { return FSensorPoints; }  // world mm
  // Present exactly when the car has a usable CCD.
  const TCcdCamera* Ccd() const { return FCcd.get(); }
  bool TestMode() const { return FTestMode; }
  bool LapTracking() const { return FLapTracking; }
  bool CarLoaded() const { return FCarLoaded; }
  bool TrackLoaded() const { return FTrackLoaded; }
  bool JudgeLoaded() const { return FJudgeLoaded; }
  const QString& RecordFile() const { return FRecordFile; }
  const QString& TrackFileName() const { return FTrackFileName; }
  const QString& CarFileName() const { return FCarFileName; }
  const QString& JudgeFileName() const { return FJudgeFileName; }
  int32_t StepMs() const { return FStepMs; }
  int32_t TimeMs() const { return FTimeMs; }
  float VelocityX() const { return FVelocityX; }  // mm per ms
  float VelocityY() const { return FVelocityY; }
  TPointF Pos() const { return FPos; }    // mm
  float Acc() const { return FAcc; }      // m/s^2
  float Warp() const { return FWarp; }    // mm
  float Speed() const { return FSpeed; }  // m/s
  // Why the last SaveToFile failed.
  const QString& LastError() const { return FLastError; }
  // Why the last LoadTrack, LoadCar or LoadJudge failed, or the module's Reset in the
  // last ResetRun, in the user's words; empty when it did not fail or nothing more is
  // known than "cannot be loaded".
  const QString& LoadError() const { return FLoadError; }
  int32_t MaxSensorCount() const { return FMaxSensorCount; }

 private:
  // White-box tests set the state a step starts from (tests/simulation/SimFixtures.h).
  friend struct TSimuProbe;

  TSimu(QImage* drawImage, TCar* borrowed, QImage* viewImage, QImage* sensorImage, QImage* ccdImage,
        int32_t drawSpan);
  void SetupSensorArrays();
  void SetupCcd();
  void DrawStill();
  void UpdatePosition();
  void UpdateWarp();
  void UpdateSpeed();
  bool CallJudge();
  void ApplyRunDisturbance();
  void DisturbPicture();

  // The state read through the accessors above (F and the accessor's name).
  TCar* FCar = nullptr;  // owned through OwnedCar in simulation mode, borrowed otherwise
  std::unique_ptr<TPath> FTrack;
  TRecords FRecords;
  TVariableLog FVariables;
  std::vector<uint8_t> FReadings;
  std::vector<TPointF> FSensorPoints;
  std::unique_ptr<TCcdCamera> FCcd;
  bool FTestMode = false;
  bool FLapTracking = true;
  bool FLogVariables = true;
  bool FCarLoaded = false;
  bool FTrackLoaded = false;
  bool FJudgeLoaded = false;
  QString FRecordFile;
  QString FTrackFileName;
  QString FCarFileName;
  QString FJudgeFileName;
  int32_t FStepMs = 10;
  int32_t FTimeMs = 0;
  float FVelocityX = 0;
  float FVelocityY = 0;
  TPointF FPos;
  float FAcc = 0;
  float FWarp = 0;
  float FSpeed = 0;
  QString FLastError;
  QString FLoadError;
  int32_t FMaxSensorCount = 0;

  IRecordSink* Sink = nullptr;  // borrowed; null: FRecords
  TRunView Views;
  enum class TDrawn { Nothing, Still, Frame };
  TDrawn Drawn = TDrawn::Nothing;  // what the views show, for Redraw
  std::unique_ptr<TCar> OwnedCar;
  TJudgeModule Module;
  TPathIndex Index;              // of Track's elements, rebuilt whenever they change
  std::vector<int32_t> Scratch;  // the index's answers, reused every step
  TLapTracker LapTracker;        // over Track, restarted with the run state

  std::vector<TPolar> Polars;  // the point sensors' sensed points, fixed per car

  TDisturbance FDisturbance;
  std::unique_ptr<TDisturbRun> Disturb;       // the run's, made by Prepare; null: none on
  int32_t StepIndex = 0;                      // of the step being made, from 0 after ResetRun
  TCommandDelay Delay;                        // with DelaySteps: the commands on their way
  uint16_t ModuleMotor = 0, ModuleSteer = 0;  // with a delay: the cells the module set last
  std::vector<uint8_t> CcdGrey;               // the picture being disturbed, sized per car
};

}  // namespace k2
