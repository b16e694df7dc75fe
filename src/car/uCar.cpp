#include "car/uCar.h"

#include <algorithm>

#include "base/uAssert.h"
#include "base/uStream.h"
#include "geometry/uConstants.h"

namespace k2 {

namespace {

constexpr char CarTag[] = "CarFile";

float WeightForceOf(int32_t grams) { return static_cast<float>(grams * 9.8 / 1000); }
float WheelDiameterOf(int32_t mm) { return static_cast<float>(mm / 1000.0); }

}  // namespace

TCar::TCar(QImage* drawImage, int32_t span, const TModelDefaults& defaults)
    : DrawImage(drawImage), DrawSpan(span) {
  const QSize size = RasterSize();
  DrawTransform = std::make_unique<TTransformRect>(
      size.width(), size.height(), TTransformRect::SpanScale(size.width(), size.height(), span));
  SteerMotor = std::make_unique<TSteerMotor>(defaults);
  Motor = std::make_unique<TMotor>(defaults);
  ReadDefaults(defaults);
  Motor->WeightForce = WeightForceOf(Weight);
  Motor->WheelDiameter = WheelDiameterOf(WheelD);
}

TCar::~TCar() = default;

QSize TCar::RasterSize() const {
  if (DrawImage && !DrawImage->isNull()) return DrawImage->size();
  return {DefaultCarViewSize, DefaultCarViewSize};
}

void TCar::AdaptToRaster() {
  const QSize size = RasterSize();
  DrawTransform->Resize(size.width(), size.height(), DrawSpan);
}

void TCar::ReadDefaults(const TModelDefaults& defaults) {
  const TCarDefaults& d = defaults.Car;
  Length = d.Length;
  Width = d.Width;
  Weight = d.Weight;
  Track = d.Track;
  WheelD = d.WheelD;
  WheelBase = d.WheelBase;
  WheelWidth = d.WheelWidth;
  FrontLength = d.FrontLength;
  Ratio = d.Ratio;
}

// ---- sensors ----------------------------------------------------------------

void TCar::AddLightSensor(std::unique_ptr<TLightSensor> sensor) {
  if (sensor) LightSensors.push_back(std::move(sensor));
}

void TCar::SetCCDSensor(std::unique_ptr<TCCDSensor> sensor) { CCDSensor = std::move(sensor); }

void TCar::DeleteLightSensor(int index) {
  if (index < 0 || index >= static_cast<int>(LightSensors.size())) return;
  LightSensors.erase(LightSensors.begin() + index);
}

void TCar::DeleteCCDSensor() { CCDSensor.reset(); }

void TCar::ClearSensors() {
  LightSensors.clear();
  DeleteCCDSensor();
}

int TCar::SensorCount() const {
  return static_cast<int>(LightSensors.size()) + (CCDSensor ? 1 : 0);
}

// ---- motion -----------------------------------------------------------------

void TCar::SetWeight(int32_t grams) {
  Weight = grams;
  Motor->WeightForce = WeightForceOf(grams);
}

void TCar::SetWheelD(int32_t mm) {
  WheelD = mm;
  Motor->WheelDiameter = WheelDiameterOf(mm);
}

void TCar::ResetMotion(bool resetHeading) {
  SteerAngle = 0;
  Motor->ResetState();
  SteerMotor->ResetState();
  if (resetHeading) Heading = 0;
}

void TCar::StepActuators() {
  SteerMotor->Step();
  Motor->Step();
  SteerAngle = SteerMotor->Angle;
}

float TCar::RatedSpeed() const {
  return static_cast<float>(static_cast<double>(Motor->nRated) * Pi * WheelD / 60000);
}

QString SimulationLimitReason(const TCar& car, int32_t maxSensorCount) {
  const size_t points = car.LightSensors.size();
  if (points > static_cast<size_t>(MaxLightSensors))
    return QStringLiteral("点传感器 %1 个，超出上限 %2 个").arg(points).arg(MaxLightSensors);
  if (maxSensorCount > 0 && car.SensorCount() > std::max(maxSensorCount, 1))
    return QStringLiteral("传感器共 %1 个，超出规则允许的最大传感器数量 %2 个")
        .arg(car.SensorCount())
        .arg(maxSensorCount);
  if (car.CCDSensor) {
    const TCCDSensor& c = *car.CCDSensor;
    return CcdLimitReason(c.PixelWidth, c.PixelHeight, c.SenseRect);
  }
  return QString();
}

// ---- files ------------------------------------------------------------------

void TCar::WriteCarRecord(TStreamWriter& s) const {
  for (int32_t v : {Weight, Length, Width, WheelBase, Track, FrontLength, WheelD, WheelWidth})
    s.WriteInt32(v);
  s.WriteInt32(static_cast<int32_t>(LightSensors.size()));
  for (const auto& sensor : LightSensors) sensor->SaveToStream(s);
  if (CCDSensor) {
    s.WriteUInt8(1);
    CCDSensor->SaveToStream(s);
  } else {
    s.WriteUInt8(0);
  }
  SteerMotor->SaveToStream(s);
  Motor->SaveToStream(s);
}

bool TCar::ReadCarRecord(TStreamReader& s) {
  // The record's sensors are appended: a car read into must have none yet.
  K2_ASSERT(LightSensors.empty() && !CCDSensor);

  for (int32_t* v :
       {&Weight, &Length, &Width, &WheelBase, &Track, &FrontLength, &WheelD, &WheelWidth})
    *v = s.ReadInt32();
  const int32_t n = s.ReadInt32();
  // Each point sensor takes a whole record, so a larger count cannot be genuine.
  if (n > 0 && n > s.Remaining() / LightSensorRecordSize)
    s.Fail(QStringLiteral("点传感器数 %1 超出文件所能容纳的数量").arg(n));
  std::vector<std::unique_ptr<TLightSensor>> sensors;
  for (int32_t i = 0; i < n && !s.Failed(); ++i) {
    sensors.push_back(std::make_unique<TLightSensor>());
    sensors.back()->LoadFromStream(s);
  }
  std::unique_ptr<TCCDSensor> ccd;
  if (s.ReadUInt8() != 0 && !s.Failed()) {
    ccd = std::make_unique<TCCDSensor>();
    ccd->LoadFromStream(s);
  }
  SteerMotor->LoadFromStream(s);
  Motor->LoadFromStream(s);
  Motor->WeightForce = WeightForceOf(Weight);
  Motor->WheelDiameter = WheelDiameterOf(WheelD);
  if (s.Failed()) return false;
  for (auto& sensor : sensors) LightSensors.push_back(std::move(sensor));
  if (ccd) CCDSensor = std::move(ccd);
  return true;
}

bool ReadCarHead(TStreamReader& s) { return s.ReadHead(CarTag, FileVersion, "不是赛车文件"); }

bool TCar::SaveToFile() const {
  TStreamWriter s;
  s.WriteHead(CarTag, FileVersion);
  WriteCarRecord(s);
  return SaveFileAtomic(FileName, s.Data());
}

bool TCar::LoadFromFile() {
  QByteArray data;
  SetLastReadError(UnreadableFile(FileName));
  if (!ReadWholeFile(FileName, data)) return false;
  TStreamReader s(data);
  const bool ok = ReadCarHead(s) && ReadCarRecord(s) && s.ExpectEnd();
  SetLastReadError(s.Reason());
  return ok;
}

}  // namespace k2
