// build reads only the keys a document of its type has, each once: a repeated or
// unknown key is refused with exit 2, naming the file and the key's path.
#include <QFileInfo>
#include <gtest/gtest.h>
#include <string>

#include "cli/CliTestSupport.h"
#include "common/TestSupport.h"

namespace k2::clitest {
namespace {

struct TStrictCase {
  const char* Name;
  std::string Json;
  const char* Message;  // follows "<file>: " on stderr
};
void PrintTo(const TStrictCase& c, std::ostream* os) { *os << c.Name; }

// A record document of one step, whose track, car and step are read by the same
// readers as track and car documents; `tail` closes the step and the document.
std::string RecordWith(const char* tail) {
  return std::string(
             R"({"type":"record","StepMs":10,"Track":{"Design":[{"Line":[0,1000]}]},"Car":{},)"
             R"("SensorCount":0,"Records":[{"PosX":0,"PosY":0,"Heading":0,"SteerAngle":0,)"
             R"("Speed":0,"Acc":0,"Warp":0,"Readings":[])") +
         tail;
}

// A track object with seventeen keys before the repeated one: the search of large
// objects.
std::string ManyKeys() {
  std::string json = R"({"type":"track")";
  for (int i = 1; i <= 17; ++i) json += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  return json + R"(,"k9":0})";
}

class CliStrictJsonTest : public ::testing::TestWithParam<TStrictCase> {};

TEST_P(CliStrictJsonTest, BuildRefusesTheKeyNamingFileAndPath) {
  const TStrictCase& c = GetParam();
  test::TTempDir dir;
  const QString in = dir.Path(QStringLiteral("in.json")), out = dir.Path(QStringLiteral("out"));
  test::WriteFile(in, QByteArray::fromStdString(c.Json));
  const TCliResult r = RunCliIn(dir.Dir(), {QStringLiteral("build"), in, out});
  EXPECT_EQ(r.Code, 2);
  EXPECT_TRUE(r.Out.isEmpty());
  EXPECT_TRUE(r.Err.contains(in + QStringLiteral(": ") + QString::fromUtf8(c.Message)))
      << r.Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliStrictJsonTest,
    ::testing::Values(
        // The first of a repeated key is not silently kept, nor a misspelt one skipped.
        TStrictCase{"RepeatedTrackKey",
                    R"({"type":"track","PathWidth":300,"PathWidth":999,"PathWdith":5,)"
                    R"("Design":[]})",
                    "PathWidth: repeated key (JSON line 1, column 33)"},
        TStrictCase{"UnknownTrackKey", R"({"type":"track","PathWdith":5,"Design":[]})",
                    "PathWdith: unknown key"},
        TStrictCase{"RepeatedKeyOfAPoint",
                    "{\"type\":\"track\",\n\"Elements\":[{\"Kind\":0,\"StartPoint\":{\"X\":0,"
                    "\"Y\":0,\"X\":1},\"EndPoint\":{\"X\":1,\"Y\":0}}]}",
                    "Elements[0].StartPoint.X: repeated key (JSON line 2, column 49)"},
        TStrictCase{"RepeatedKeyOfALargeObject", ManyKeys(),
                    "k9: repeated key (JSON line 1, column 152)"},
        TStrictCase{"ArcFieldOnALine",
                    R"({"type":"track","Elements":[{"Kind":0,"StartPoint":{"X":0,"Y":0},)"
                    R"("EndPoint":{"X":1,"Y":0},"Radius":5}]})",
                    "Elements[0].Radius: unknown key"},
        TStrictCase{"UnknownKeyOfBounds",
                    R"({"type":"track","Elements":[],"Bounds":{"Left":0,"Top":0,"Right":0,)"
                    R"("Bottom":0,"Width":1}})",
                    "Bounds.Width: unknown key"},
        TStrictCase{"BoundsWithADesign", R"({"type":"track","Design":[],"Bounds":{}})",
                    "Bounds: stored bounds go with \"Elements\""},
        TStrictCase{
            "TwoActionsInOne",
            R"({"type":"track","Design":[{"Line":[1000,0]},{"Line":[2000,0],"Close":true}]})",
            "Design[1]: one action per object, Close is a second"},
        TStrictCase{"UnknownCarKey", R"({"type":"car","Wieght":800})", "Wieght: unknown key"},
        TStrictCase{"UnknownMotorKey", R"({"type":"car","Motor":{"URated":7.2,"Urated":9}})",
                    "Motor.Urated: unknown key"},
        TStrictCase{"UnknownSensorKey",
                    R"({"type":"car","LightSensors":[{"AssembleX":0,"AssembleY":200,)"
                    R"("AssembleZ":150,"Beta":45,"EffectiveR":0,"SensorType":0},{"AssembleX":0,)"
                    R"("AssembleY":200,"AssembleZ":150,"Bta":45,"EffectiveR":0,"SensorType":0}]})",
                    "LightSensors[1].Bta: unknown key"},
        TStrictCase{"UnknownKeyOfACcdCorner",
                    R"({"type":"car","CCDSensor":{"AssembleX":0,"AssembleY":200,"AssembleZ":150,)"
                    R"("Alpha":30,"PixelWidth":8,"PixelHeight":8,"TopLeft":{"X":-300,"Y":650,)"
                    R"("Z":0},"TopRight":{"X":300,"Y":650},"BottomRight":{"X":150,"Y":250},)"
                    R"("BottomLeft":{"X":-150,"Y":250}}})",
                    "CCDSensor.TopLeft.Z: unknown key"},
        TStrictCase{"UnknownRecordKey", RecordWith(R"(}],"Comment":"x"})"), "Comment: unknown key"},
        TStrictCase{"UnknownKeyOfAStep", RecordWith(R"(,"Wrap":0}]})"),
                    "Records[0].Wrap: unknown key"},
        // A record's track and car are named by their path in the record, and carry no
        // "type" of their own.
        TStrictCase{"UnknownKeyOfARecordsTrack",
                    R"({"type":"record","Track":{"Miuu":0.1,"Design":[]},"Car":{}})",
                    "Track.Miuu: unknown key"},
        TStrictCase{"TypeInARecordsCar",
                    R"({"type":"record","Track":{"Design":[]},"Car":{"type":"car"}})",
                    "Car.type: unknown key"},
        TStrictCase{"RepeatedKeyOfARecordsCar",
                    R"({"type":"record","Track":{"Design":[]},"Car":{"Motor":{"L":1,"L":2}}})",
                    "Car.Motor.L: repeated key (JSON line 1, column 62)"}),
    test::TCaseName());

}  // namespace
}  // namespace k2::clitest
