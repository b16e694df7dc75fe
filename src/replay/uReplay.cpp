#include "replay/uReplay.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/uAssert.h"
#include "base/uStream.h"
#include "car/uCar.h"
#include "car/uSensor.h"
#include "geometry/uConstants.h"
#include "simulation/uCompare.h"
#include "track/uPath.h"

namespace k2 {

TReplay::TReplay(QImage* drawImage, int32_t drawSpan, QImage* viewImage, int32_t viewSpan,
                 QImage* sensorImage, QImage* ccdImage)
    // Both are read from the record file, which carries every field the replay uses.
    : Track(std::make_unique<TPath>(drawImage, drawSpan, viewImage, viewSpan, TModelDefaults{})),
      Car(std::make_unique<TCar>(drawImage, drawSpan, TModelDefaults{})),
      Views(drawImage, viewImage, sensorImage, ccdImage, ReplaySensorsSize) {}

TReplay::~TReplay() = default;

bool TReplay::LoadFromFile() {
  LoadError = UnreadableFile(RecordFile);
  QByteArray bytes;
  if (!ReadWholeFile(RecordFile, bytes)) return false;
  TRecordNames names;
  if (!ReadRecordFile(bytes, names, SimStepMs, *Track, *Car, Records)) {
    LoadError = LastReadError();
    return false;
  }
  // The car must be one the engine could have run (no rule: the run is over).
  LoadError = SimulationLimitReason(*Car, 0);
  if (!LoadError.isEmpty()) return false;
  TrackFileName = names.Track;
  CarFileName = names.Car;
  JudgeFileName = names.Judge;
  RecordCount = Records.Count();
  VariablesNote.clear();
  const TVariableLog::TRead read = Variables.Read(RecordFile, RecordCount, VariablesNote);
  if (read == TVariableLog::TRead::Foreign || read == TVariableLog::TRead::Damaged)
    VariablesNote =
        FilePart(TVariableLog::CompanionPath(RecordFile)) + QStringLiteral("：") + VariablesNote;
  // Both factors come from the file: keep their product inside the 32-bit range.
  const int64_t total = static_cast<int64_t>(SimStepMs) * std::max(RecordCount - 1, 0);
  TotalMs = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
  Index = 0;
  StepMs = SimStepMs;
  StepRecords = 1;

  Elements.Build(*Track);
  Views.Forget();
  Readings.assign(Car->LightSensors.size(), 0);

  Views.LayOut(*Car);
  Ccd.reset();
  if (Car->CCDSensor) {
    auto camera = std::make_unique<TCcdCamera>();
    if (camera->Setup(*Car->CCDSensor)) Ccd = std::move(camera);
  }
  PictureDisturb.reset();
  if (Ccd && Variables.HasDisturbance()) {
    auto run = std::make_unique<TDisturbRun>(Variables.Disturbance());
    if (run->DisturbsPicture()) PictureDisturb = std::move(run);
  }
  CcdGrey.assign(PictureDisturb ? static_cast<size_t>(Ccd->Width()) * Ccd->Height() : 0, 0);
  return true;
}

void TReplay::DisturbPicture() {
  Ccd->Grey(CcdGrey.data());
  PictureDisturb->Picture(Index, CcdGrey.data(), Ccd->Width(), Ccd->Height());
  Ccd->SetGrey(CcdGrey.data());
}

void TReplay::ApplyRecord() {
  if (Index < 0 || Index >= RecordCount) return;
  const float* f = Records.Fields(Index);
  Pos = MakePointF(f[0], f[1]);
  Car->Heading = f[2];
  Car->SteerAngle = f[3];
  Speed = f[4];
  Acc = f[5];
  Warp = f[6];
  std::copy_n(Records.Readings(Index), std::min<size_t>(Records.Stride(), Readings.size()),
              Readings.begin());
  Track->DrawTransform->SetOffset(MakePointF(-Pos.X, -Pos.Y));
  if (Ccd) {
    Ccd->Render(*Track, &Elements, Pos, Car->Heading);
    if (PictureDisturb) DisturbPicture();
  }
  FollowGhost();
}

void TReplay::SetGhost(std::unique_ptr<TReplay> ghost) {
  GhostRun = std::move(ghost);
  OwnTrace.reset();
  GhostTrace.reset();
  if (!GhostRun) return;
  // The ghost shows no camera picture: its CCD view is never drawn.
  GhostRun->Ccd.reset();
  OwnTrace = std::make_unique<TRunTrace>();
  OwnTrace->Build(*Track, Records, SimStepMs);
  GhostTrace = std::make_unique<TRunTrace>();
  GhostTrace->Build(*Track, GhostRun->Records, GhostRun->SimStepMs);
  FollowGhost();
}

void TReplay::FollowGhost() {
  if (!GhostRun) return;
  const int64_t step = std::max(GhostRun->SimStepMs, 1);
  const int64_t at = std::min<int64_t>(TimeMs() / step, INT32_MAX);
  GhostRun->SeekIndex(static_cast<int32_t>(at));
}

double TReplay::GhostLeadS() const {
  if (!GhostRun) return 0;
  return LeadS(*OwnTrace, Index, *GhostTrace, GhostRun->Index,
               static_cast<double>(TimeMs()) / 1000);
}

std::optional<TGhostFrame> TReplay::GhostFrame(bool withTrail) const {
  if (!GhostRun) return std::nullopt;
  // The trail starts with step 2, as the record's.
  const int32_t last = withTrail && GhostRun->Index >= 2 ? GhostRun->Index : -1;
  return TGhostFrame{GhostRun->Car.get(), GhostRun->Pos, &GhostRun->Records, last};
}

void TReplay::DrawInitial() {
  ApplyRecord();
  const std::optional<TGhostFrame> ghost = GhostFrame(false);
  Views.DrawStill(Track.get(), Car.get(), Pos, Readings, ghost ? &*ghost : nullptr);
  Drawn = TDrawn::Initial;
  DrawnIndex = Index;
}

void TReplay::DrawFrame() {
  K2_ASSERT(Index >= 0 && (RecordCount == 0 || Index < RecordCount));
  // The trail starts with step 2.
  const std::optional<TGhostFrame> ghost = GhostFrame(true);
  Views.DrawFrame(*Track, *Car, Pos, Records, Index >= 2 ? Index : -1, Readings, Ccd.get(),
                  ghost ? &*ghost : nullptr);
  Drawn = TDrawn::Frame;
  DrawnIndex = Index;
}

void TReplay::ClearViews() {
  // The rasters belong to the page; emptied means transparent.
  Views.Clear(true);
  Drawn = TDrawn::Nothing;
}

void TReplay::ViewsResized() { Views.Resized(*Track, *Car); }

void TReplay::Redraw() {
  if (Drawn == TDrawn::Nothing) return;
  const int32_t current = Index;
  const bool elsewhere = DrawnIndex != current;
  if (elsewhere) SeekIndex(DrawnIndex);
  if (Drawn == TDrawn::Initial)
    DrawInitial();
  else
    DrawFrame();
  if (elsewhere) SeekIndex(current);
}

TReplay::TChartSeries TReplay::ChartSeries(int32_t count, int32_t periodMs) const {
  TChartSeries series;
  if (Index < 0 || Index >= RecordCount || count <= 0 || periodMs <= 0) return series;
  // Times in ms from the first step; 64 bits, since both factors come from the file.
  const int64_t step = std::max(SimStepMs, 1);
  const int64_t now = Index * step;
  const int64_t samples = std::min<int64_t>(count, now / periodMs + 1);
  series.Speed.reserve(static_cast<size_t>(samples));
  series.Warp.reserve(static_cast<size_t>(samples));
  const int variables = static_cast<int>(Variables.Variables().size());
  series.Variables.assign(static_cast<size_t>(variables), {});
  for (auto& v : series.Variables) v.reserve(static_cast<size_t>(samples));
  for (int64_t k = samples - 1; k >= 0; --k) {
    const auto i = static_cast<int32_t>((now - k * periodMs) / step);
    const float* f = Records.Fields(i);
    series.Speed.push_back(f[4]);
    series.Warp.push_back(f[6]);
    for (int v = 0; v < variables; ++v)
      series.Variables[static_cast<size_t>(v)].push_back(Variables.Value(i, v));
  }
  return series;
}

float TReplay::FrontWheelAngle() const { return Car->SteerAngle; }

void TReplay::SetStepMs(int32_t ms) {
  StepMs = std::max(ms, SimStepMs);
  StepRecords =
      SimStepMs > 0 ? std::max(1, RoundHalfEven(static_cast<double>(StepMs) / SimStepMs)) : 1;
}

void TReplay::StepForward() {
  Index = std::min(Index + StepRecords, std::max(RecordCount - 1, 0));
  ApplyRecord();
}

void TReplay::StepBack() {
  Index = std::max(Index - StepRecords, 0);
  ApplyRecord();
}

void TReplay::SeekIndex(int32_t index) {
  Index = std::clamp(index, 0, std::max(RecordCount - 1, 0));
  ApplyRecord();
}

}  // namespace k2
