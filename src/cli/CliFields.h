#pragma once
// The settings defaults of the objects the tool makes, and the field limits that
// build holds a design to.
#include <QString>

#include "base/uFields.h"
#include "cli/CliJson.h"

namespace k2 {
class TCar;
class TPath;
}  // namespace k2

namespace k2::cli {

// The defaults of the settings file the tool was given (--settings, else the data
// folder's), read when called.
TModelDefaults SettingsDefaults();

// A track design (the document gives "Design"): its parameters within the field
// limits, given or taken from the settings.  False with "PathWidth: ..." otherwise.
bool CheckTrackLimits(const TPath& track, QString& error);

// A car document not in stored form is a design: its body, motor and servo fields,
// given or taken from the settings, lie within the field limits.  A stored car (a
// dump: every field of the body, "Motor" and "SteerMotor" given, as dump writes them)
// is taken as it is, so that any readable file is built again byte for byte.  False
// with the field's JSON path ("Motor.URated: ...") otherwise.
bool CheckCarLimits(const TJsonValue& doc, const TCar& car, QString& error);

}  // namespace k2::cli
