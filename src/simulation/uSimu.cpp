#include "simulation/uSimu.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "base/uAssert.h"
#include "base/uCpu.h"
#include "base/uStream.h"
#include "car/uCar.h"
#include "car/uMotor.h"
#include "car/uSensor.h"
#include "geometry/uConstants.h"
#include "track/uPath.h"

namespace k2 {

namespace {

bool FileExists(const QString& path) {
  const QFileInfo info(path);
  return !path.isEmpty() && info.exists() && info.isFile();
}

uint16_t CommandCell(float fraction) {
  return static_cast<uint16_t>(std::clamp(RoundHalfEven(fraction * 65535.0), 0, 65535));
}

}  // namespace

TSimu::TSimu(QImage* drawImage, QImage* viewImage, QImage* sensorImage, QImage* ccdImage)
    : TSimu(drawImage, nullptr, viewImage, sensorImage, ccdImage, RunMainSpan) {}

TSimu::TSimu(QImage* drawImage, TCar* borrowed, QImage* viewImage, QImage* sensorImage,
             QImage* ccdImage, int32_t drawSpan)
    : Views(drawImage, viewImage, sensorImage, ccdImage, SimuSensorsSize) {
  if (borrowed) {
    FCar = borrowed;
    FTestMode = true;
  } else {
    // The engine's track and car are loaded from files, which carry every field a run
    // uses: the built-in defaults stand in until then.
    OwnedCar = std::make_unique<TCar>(drawImage, RunMainSpan, TModelDefaults{});
    FCar = OwnedCar.get();
  }
  FTrack =
      std::make_unique<TPath>(drawImage, drawSpan, viewImage, RunOverviewSpan, TModelDefaults{});
}

std::unique_ptr<TSimu> TSimu::CreateForTest(QImage* drawImage, TCar* car, QImage* viewImage,
                                            QImage* sensorImage, QImage* ccdImage) {
  std::unique_ptr<TSimu> s(
      new TSimu(drawImage, car, viewImage, sensorImage, ccdImage, CarTestMainSpan));
  s->SetupCcd();
  s->SetupSensorArrays();
  s->FCarLoaded = true;
  s->FTrackLoaded = true;
  s->FLapTracking = false;
  return s;
}

TSimu::~TSimu() = default;

// ---- loading ----------------------------------------------------------------

bool TSimu::LoadTrack(const QString& path) {
  FLoadError = UnreadableFile(path);
  if (!FileExists(path)) return false;
  FTrack->Clear();
  FTrack->FileName = path;
  // A track without elements cannot be driven: every deviation would be undefined.
  FTrackLoaded = FTrack->LoadFromFile();
  FLoadError = FTrackLoaded ? QString() : LastReadError();
  if (FTrackLoaded && FTrack->Elements.empty()) {
    FTrackLoaded = false;
    FLoadError = QStringLiteral("赛道中没有任何元素");
  }
  if (!FTrackLoaded) FTrack->Clear();
  Index.Build(*FTrack);
  LapTracker.Start(*FTrack);
  Views.Forget();
  if (!FTrackLoaded) return false;
  FTrackFileName = FilePart(path);
  return true;
}

bool TSimu::LoadCar(const QString& path) {
  FLoadError = UnreadableFile(path);
  if (!FileExists(path)) return false;
  FCar->ClearSensors();
  FCar->FileName = path;
  FCarLoaded = FCar->LoadFromFile();
  FLoadError = FCarLoaded ? SimulationLimitReason(*FCar, FMaxSensorCount) : LastReadError();
  FCarLoaded = FCarLoaded && FLoadError.isEmpty();
  if (!FCarLoaded) FCar->ClearSensors();
  SetupCcd();
  SetupSensorArrays();
  if (FCarLoaded) FCarFileName = FilePart(path);
  return FCarLoaded;
}

bool TSimu::LoadJudge(const QString& path) {
  FLoadError = UnreadableFile(path);
  if (!FileExists(path)) return false;
  FJudgeLoaded = Module.Load(path);
  FLoadError = FJudgeLoaded ? QString() : Module.LoadError();
  if (FJudgeLoaded) FJudgeFileName = FilePart(path);
  return FJudgeLoaded;
}

bool TSimu::LoadTestTrack(const QString& path) {
  FTrack->FileName = path;
  // A track without elements gives the car nothing to follow.
  return FTrack->LoadFromFile() && !FTrack->Elements.empty();
}

void TSimu::SetupSensorArrays() {
  const size_t n = FCar->LightSensors.size();
  FReadings.assign(n, 0);
  FSensorPoints.assign(n, TPointF{});
  SensorPolars(*FCar, Polars);
  Views.LayOut(*FCar);
}

void TSimu::SetupCcd() {
  FCcd.reset();
  if (FCar->CCDSensor) {
    auto camera = std::make_unique<TCcdCamera>();
    if (camera->Setup(*FCar->CCDSensor)) FCcd = std::move(camera);
  }
  if (FTestMode) return;  // no module is ever bound in car test mode
  // The module's buffers are sized once per car, so that steps never reallocate.
  const size_t pixels = FCcd ? static_cast<size_t>(FCcd->Width()) * FCcd->Height() : 0;
  if (!Module.Reserve(FCar->LightSensors.size(), pixels)) FCcd.reset();
  CcdGrey.assign(FCcd ? pixels : 0, 0);
}

// ---- run state --------------------------------------------------------------

void TSimu::SetInitialHeading() {
  if (!FCar) return;
  if (!FTrackLoaded || FTrack->Elements.empty()) {
    FCar->Heading = 0;
    return;
  }
  const TPathElement& first = *FTrack->Elements.front();
  if (first.Kind == TElementKind::Line) {
    FCar->Heading = DirectionAngle(first.StartPoint, first.EndPoint) - 90;
  } else {
    const auto& arc = static_cast<const TArcData&>(first);
    FCar->Heading = arc.SweepAngle >= 0 ? arc.StartAngle : arc.StartAngle - 180;
  }
}

bool TSimu::ResetRun() {
  FTimeMs = 0;
  FVelocityX = FVelocityY = 0;
  FPos = TPointF{};
  FAcc = FWarp = FSpeed = 0;
  FTrack->DrawTransform->SetOffset(TPointF{});
  FCar->ResetMotion(false);
  LapTracker.Restart();
  StepIndex = 0;
  ModuleMotor = CommandCell(FCar->Motor->LastCommand);
  ModuleSteer = CommandCell(FCar->SteerMotor->Command);
  Delay.Start(Disturb ? Disturb->DelaySteps() : 0, ModuleMotor, ModuleSteer);
  if (FTestMode || !FJudgeLoaded) return true;
  if (Module.CallReset()) return true;
  // A module that fails in Reset is released, as a module that fails to load.
  FLoadError = QStringLiteral("Reset 调用失败，") + Module.FailureText();
  Module.Release();
  FJudgeLoaded = false;
  return false;
}

bool TSimu::Prepare() {
  // The car test loads its track itself.
  Index.Build(*FTrack);
  LapTracker.Start(*FTrack);
  SetInitialHeading();
  ApplyRunDisturbance();
  const bool reset = ResetRun();
  DrawStill();
  if (FCarLoaded) {
    FCar->Motor->PrepareModel();
    const float friction = Disturb ? Disturb->FrictionFactor() : 1.0f;
    FCar->Motor->SetLoadRatio(FTrack->Miu * friction);
    FRecords.SensorCount = static_cast<int32_t>(FCar->LightSensors.size());
  }
  return reset;
}

void TSimu::ApplyRunDisturbance() {
  // The car test drives the car page's car: never disturbed.
  Disturb.reset();
  if (!FTestMode && FDisturbance.AnyOn()) Disturb = std::make_unique<TDisturbRun>(FDisturbance);
  FVariables.SetDisturbance(Disturb ? Disturb->Settings() : TDisturbance{});
  if (!FCar) return;
  FCar->Motor->RatingFactor = Disturb ? Disturb->MotorFactor() : 1.0f;
  FCar->SteerMotor->RateFactor = Disturb ? Disturb->ServoFactor() : 1.0f;
  FCar->SteerMotor->SetStepTime(FCar->SteerMotor->StepTime);
}

void TSimu::SetStepMs(int32_t ms) {
  // A step of no time would divide by zero in the acceleration and stand still.
  K2_ASSERT(ms > 0);
  FStepMs = ms;
  if (!FCar) return;
  const float seconds = static_cast<float>(ms / 1000.0);
  FCar->SteerMotor->SetStepTime(seconds);
  FCar->Motor->StepTime = seconds;
}

// ---- one step ---------------------------------------------------------------

bool TSimu::Step() {
  // The per-sensor arrays are sized for the car as it is (the car test's car cannot be
  // edited while it runs).
  K2_ASSERT(FCar && FTrack);
  K2_ASSERT(FReadings.size() == FCar->LightSensors.size() && Polars.size() == FReadings.size());
  K2_ASSERT(Index.Count() == static_cast<int32_t>(FTrack->Elements.size()));
  K2_ASSERT(LapTracker.Course().Count() == Index.Count());
  ClearUpperVectorState();  // Qt's drawing since the last step leaves it dirty
  UpdatePosition();
  UpdateWarp();
  UpdateSpeed();
  PlaceSensorPoints(Polars, FPos, FCar->Heading, FSensorPoints);
  ReadLightSensors(*FTrack, Index, *FCar, FSensorPoints, FReadings, Scratch);
  if (Disturb) Disturb->Readings(StepIndex, FReadings.data(), FReadings.size());
  if (FCcd) {
    FCcd->Render(*FTrack, &Index, FPos, FCar->Heading);
    ClearUpperVectorState();
    if (Disturb && Disturb->DisturbsPicture()) DisturbPicture();
  }
  FCar->StepActuators();  // the motor advances a second time here
  FTrack->DrawTransform->SetOffset(MakePointF(-FPos.X, -FPos.Y));
  FTimeMs += FStepMs;
  const int32_t step = StepIndex++;
  if (FTestMode || !FJudgeLoaded) return true;
  // A start offset: the car stands, its module not yet called.
  if (Disturb && step < Disturb->StartOffset()) return true;
  return CallJudge();
}

void TSimu::DisturbPicture() {
  // Disturbed in the camera's own picture, so that the module and the CCD view see the
  // same.
  FCcd->Grey(CcdGrey.data());
  Disturb->Picture(StepIndex, CcdGrey.data(), FCcd->Width(), FCcd->Height());
  FCcd->SetGrey(CcdGrey.data());
}

TStepResult TSimu::Advance() {
  if (!Step()) return TStepResult::JudgeFailed;
  bool kept = true;
  if (Sink) {
    float fields[7];
    RecordFields(fields);
    kept = Sink->Add(fields, FReadings.data(), static_cast<int32_t>(FReadings.size()));
  } else {
    AddRecord();
  }
  // Without a module the log still counts the steps: a disturbed run keeps its companion.
  if (FJudgeLoaded && !FTestMode && FLogVariables) FVariables.AddStep(Module.Talk());
  if (!FJudgeLoaded && !FTestMode && FLogVariables) FVariables.AddQuietStep();
  if (FLapTracking) LapTracker.AddStep(FPos, FWarp, FStepMs);
  return kept ? TStepResult::Done : TStepResult::RecordFailed;
}

void TSimu::UpdatePosition() {
  const float d = FCar->SteerAngle;
  const float dt = static_cast<float>(FStepMs);
  if (d == 0) {
    FPos.X = FPos.X + dt * FVelocityX;
    FPos.Y = FPos.Y + dt * FVelocityY;
    return;
  }
  const float h0 = FCar->Heading + 90;
  // The named values are floats; everything between them is worked out in double.
  const float r = static_cast<float>(1.0 / std::tan(d * DegToRad) * FCar->WheelBase);
  const double v = std::hypot(static_cast<double>(FVelocityX), static_cast<double>(FVelocityY));
  const float a = static_cast<float>(v * dt / r);
  const float c = static_cast<float>(std::fabs(2 * std::sin(a * 0.5) * r));
  FCar->Heading = static_cast<float>(FCar->Heading + a * RadToDeg);
  const float p = static_cast<float>(h0 * DegToRad + a * 0.5);
  FPos.X = static_cast<float>(FPos.X + std::cos(static_cast<double>(p)) * c);
  FPos.Y = static_cast<float>(FPos.Y + std::sin(static_cast<double>(p)) * c);
}

void TSimu::UpdateWarp() {
  if (FTrack->Elements.empty()) return;  // nothing to measure from: keep the last value
  FWarp = NearestDistance(*FTrack, Index, FPos, Scratch);
}

void TSimu::UpdateSpeed() {
  FCar->Motor->Step();
  const int32_t n = FCar->Motor->GetSpeed();
  const float v = static_cast<float>(n * Pi * FCar->WheelD / 60000);
  FAcc = static_cast<float>((static_cast<double>(v) - FSpeed) * 1000 / FStepMs);
  FSpeed = v;
  const double h = (FCar->Heading + 90.0) * DegToRad;
  FVelocityX = static_cast<float>(v * std::cos(h));
  FVelocityY = static_cast<float>(v * std::sin(h));
}

bool TSimu::CallJudge() {
  // With a delay the module's cells are its own last ones, not those in effect.
  const bool delayed = Disturb && Disturb->DelaySteps() > 0;
  uint16_t motor = delayed ? ModuleMotor : CommandCell(FCar->Motor->LastCommand);
  uint16_t steer = delayed ? ModuleSteer : CommandCell(FCar->SteerMotor->Command);
  const uint16_t lightCount = static_cast<uint16_t>(std::min<size_t>(FReadings.size(), 65535));
  const size_t pixels = FCcd ? static_cast<size_t>(FCcd->Width()) * FCcd->Height() : 0;
  // The buffers were sized with the car; this only fails when the shared memory cannot
  // be had at all, and then there is nothing to fill.
  if (!Module.Reserve(lightCount, pixels)) return false;
  uint8_t* light = Module.LightBuffer();
  std::copy_n(FReadings.data(), lightCount, light);
  int32_t w = 0, h = 0;
  uint8_t* picture = nullptr;
  if (FCcd) {
    // The picture is written straight into the module's shared buffer; a disturbed one
    // was made grey already this step.
    picture = Module.CcdBuffer();
    if (Disturb && Disturb->DisturbsPicture())
      std::copy(CcdGrey.begin(), CcdGrey.end(), picture);
    else
      FCcd->Grey(picture);
    w = FCcd->Width();
    h = FCcd->Height();
  }
  const bool ok = Module.CallJudge(FCar->Motor->GetSpeed(), lightCount ? light : nullptr,
                                   lightCount, picture, w, h, motor, steer);
  if (delayed) {
    ModuleMotor = motor;
    ModuleSteer = steer;
    Delay.Pass(motor, steer);
  }
  // The cells count as they stand, also after a failed call.
  FCar->Motor->SetCommand(static_cast<float>(motor / 65535.0));
  FCar->SteerMotor->SetCommand(static_cast<float>(steer / 65535.0));
  return ok;
}

// ---- records ----------------------------------------------------------------

void TSimu::RecordFields(float (&fields)[7]) const {
  const float values[7] = {FPos.X, FPos.Y, FCar->Heading, FCar->SteerAngle, FSpeed, FAcc, FWarp};
  std::copy_n(values, 7, fields);
}

void TSimu::AddRecord() {
  float fields[7];
  RecordFields(fields);
  FRecords.Add(fields, FReadings.data(), static_cast<int32_t>(FReadings.size()));
}

bool TSimu::SaveToFile() {
  FLastError.clear();
  FRecords.SensorCount = static_cast<int32_t>(FCar->LightSensors.size());
  if (!WriteRecordFile(FRecordFile, {FTrackFileName, FCarFileName, FJudgeFileName}, FStepMs,
                       *FTrack, *FCar, FRecords, FLastError))
    return false;
  return SaveVariables(FRecordFile, FVariables, FLastError);
}

// ---- views ------------------------------------------------------------------

void TSimu::DrawStill() {
  Views.DrawStill(FTrackLoaded ? FTrack.get() : nullptr, FCarLoaded ? FCar : nullptr, FPos,
                  FReadings);
  Drawn = TDrawn::Still;
}

void TSimu::DrawFrame() {
  K2_ASSERT(FCar && FTrack);
  Views.DrawFrame(*FTrack, *FCar, FPos, FRecords, FRecords.Count() - 1, FReadings, FCcd.get());
  Drawn = TDrawn::Frame;
}

void TSimu::ClearViews() {
  Views.Clear(!FTestMode);
  FCar->ResetMotion(true);
  Drawn = TDrawn::Nothing;
}

void TSimu::ViewsResized() { Views.Resized(*FTrack, *FCar); }

void TSimu::Redraw() {
  if (Drawn == TDrawn::Still) DrawStill();
  if (Drawn == TDrawn::Frame) DrawFrame();
}

void TSimu::SetCommands(float motor, float steer) {
  FCar->Motor->SetCommand(motor);
  FCar->SteerMotor->SetCommand(steer);
}

float TSimu::FrontWheelAngle() const { return FCar ? FCar->SteerAngle : 0; }

}  // namespace k2
