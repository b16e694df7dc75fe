#pragma once
// The options of one command, read with QCommandLineParser: every command lists its
// options under `kurvino2-cli COMMAND --help`, and an unknown option or an option
// without its value is refused in the same words by every command:
//
//   kurvino2-cli: render-car: unknown option --colour (see render-car --help)
//   kurvino2-cli: run: --steps needs a value (see run --help)
//
// An option's value is the next argument whatever it looks like (--center -100,200)
// or follows "=" (--size=300); "--" ends the options, and a negative number is never
// an option.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace k2::cli {

struct TCommandHelp {
  const char* Name;       // "render-car"
  const char* Arguments;  // its arguments in the usage line, "CAR.kcf OUT.png"
  const char* Text;       // what it does, one or more lines
};

// A flag, and an option whose value the help shows as `valueName`.
QCommandLineOption Flag(const char* name, const char* description);
QCommandLineOption Valued(const char* name, const char* valueName, const char* description);

class TCommandLine {
 public:
  TCommandLine(const TCommandHelp& help, const QList<QCommandLineOption>& options);

  // Reads the command's own arguments.  False when the command ends here: after
  // --help (printed to stdout, Code() ExitOk) or a refusal (said on stderr, Code()
  // ExitBadInput).
  bool Parse(const QStringList& args);
  int Code() const { return ExitCode; }

  bool IsSet(const char* name) const { return Parser.isSet(QLatin1String(name)); }
  QString Value(const char* name) const { return Parser.value(QLatin1String(name)); }
  QStringList Values(const char* name) const { return Parser.values(QLatin1String(name)); }
  QStringList Positional() const { return Parser.positionalArguments(); }
  // The command's help text: usage, what it does, its options.
  QString HelpText() const;

 private:
  const QCommandLineOption* Find(const QString& name) const;

  TCommandHelp Help;
  QList<QCommandLineOption> Options;
  QCommandLineParser Parser;
  int ExitCode = 0;
};

// The values of --param NAME=VALUE options (a decision module's parameters), in the
// order given; a NAME given twice keeps its last value.  On a bad one returns the
// message, naming it.
using TParamValues = std::vector<std::pair<QString, double>>;
QString ParseParamValues(const QStringList& values, TParamValues& out);
// The option itself, the same for every command that takes it.
QCommandLineOption ParamOption();

}  // namespace k2::cli
