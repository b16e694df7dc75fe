#pragma once
// Disturbances on the command line: the JSON object of `run --disturb FILE.json`, of
// `robust` and of a sweep plan's "disturb", and the options that give them.
//
//   {"sensor_noise": 4, "sensor_flicker": 0.01, "delay_steps": 2, "seed": 7}
//
// A missing key is off; an unknown key, a value that is not a number or one outside
// its limits is refused, named (the limits are the table's, simulation/uDisturb.h).
#include <QCommandLineOption>
#include <QString>

#include "simulation/uDisturb.h"

namespace k2 {
class TSimu;
}

namespace k2::cli {

class TCommandLine;
class TJsonValue;
class TJsonWriter;

// Reads the object `v` (named `where` in messages) into `d`, which it turns on.
bool DisturbanceFromJson(const TJsonValue& v, const QString& where, TDisturbance& d,
                         QString& error);
// Reads a file of such an object; the message names the file.
bool LoadDisturbance(const QString& path, TDisturbance& d, QString& error);

// --disturb FILE.json and --seed S, the same for every command that takes them.
QCommandLineOption DisturbOption();
QCommandLineOption SeedOption();
// Reads both: `d` stays off without --disturb; --seed alone is refused.  On failure
// returns the message.
QString ParseDisturbOptions(const TCommandLine& line, TDisturbance& d);

// "disturb": the settings that are on, the seed and what the run drew from it; null
// for an undisturbed run.
void WriteDisturbJson(TJsonWriter& w, const TSimu& sim);

}  // namespace k2::cli
