#include "cli/CliOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/CliCommands.h"
#include "simulation/uModuleTalk.h"

namespace k2::cli {

namespace {

// Width of the option column of the help texts, as in the tool's usage text.
constexpr qsizetype OptionColumn = 26;

// The name of an option argument ("--size=3" and "-size" name "size"); empty for an
// argument that is not an option: "-", and a negative number such as "-1" or "-.5".
QString OptionName(const QString& arg) {
  if (arg.size() < 2 || !arg.startsWith(QLatin1Char('-'))) return QString();
  const QChar second = arg[1];
  if (second.isDigit() || (second == QLatin1Char('.') && arg.size() > 2 && arg[2].isDigit()))
    return QString();
  QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
  const qsizetype equals = name.indexOf(QLatin1Char('='));
  if (equals >= 0) name.truncate(equals);
  return name;
}

}  // namespace

QCommandLineOption Flag(const char* name, const char* description) {
  return QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(description));
}

QCommandLineOption Valued(const char* name, const char* valueName, const char* description) {
  return QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(description),
                            QString::fromLatin1(valueName));
}

TCommandLine::TCommandLine(const TCommandHelp& help, const QList<QCommandLineOption>& options)
    : Help(help), Options(options) {
  Options.append(Flag("help", "show this text"));
  // "-size" is the option "size", not the letters s, i, z, e.
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  Parser.addOptions(Options);
}

const QCommandLineOption* TCommandLine::Find(const QString& name) const {
  for (const QCommandLineOption& o : Options)
    if (o.names().contains(name)) return &o;
  return nullptr;
}

bool TCommandLine::Parse(const QStringList& args) {
  const QString command = QString::fromLatin1(Help.Name);
  // The options with their values first, then "--" and the other arguments, so that a
  // negative number ("render-frame R.krf -1 OUT.png") is an argument and never taken
  // for an option.
  QStringList options, others;
  QString fault;  // the first argument at fault, in the words of the tool
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == QLatin1String("--")) {
      others += args.mid(i + 1);
      break;
    }
    const QString name = OptionName(arg);
    if (name.isEmpty()) {
      others << arg;
      continue;
    }
    options << arg;
    const qsizetype equals = arg.indexOf(QLatin1Char('='));
    const QString written = equals < 0 ? arg : arg.left(equals);
    const QCommandLineOption* option = Find(name);
    if (!fault.isEmpty()) continue;
    if (!option) {
      fault = QStringLiteral("unknown option %1").arg(written);
    } else if (option->valueName().isEmpty()) {
      if (equals >= 0) fault = QStringLiteral("%1 takes no value").arg(written);
    } else if (equals < 0) {
      if (i + 1 >= args.size())
        fault = QStringLiteral("%1 needs a value").arg(written);
      else
        options << args[++i];  // the value, whatever it looks like
    }
  }
  if (fault.isEmpty() &&
      !Parser.parse(QStringList{command} + options + QStringList{QStringLiteral("--")} + others))
    fault = Parser.errorText();  // nothing the tool's words above cover
  if (!fault.isEmpty()) {
    ExitCode = Fail(QStringLiteral("%1: %2 (see %1 --help)").arg(command, fault));
    return false;
  }
  if (!Parser.isSet(QStringLiteral("help"))) return true;
  std::fputs(HelpText().toUtf8().constData(), stdout);
  ExitCode = std::fflush(stdout) == 0 ? ExitOk : ExitBadInput;
  return false;
}

QString TCommandLine::HelpText() const {
  QString text = QStringLiteral("Usage: kurvino2-cli [--settings FILE] %1")
                     .arg(QString::fromLatin1(Help.Name));
  if (*Help.Arguments) text += QLatin1Char(' ') + QString::fromLatin1(Help.Arguments);
  if (Options.size() > 1) text += QStringLiteral(" [OPTIONS]");
  text += QStringLiteral("\n\n") + QString::fromUtf8(Help.Text) + QStringLiteral("\n\nOptions:\n");
  for (const QCommandLineOption& o : Options) {
    QString names;
    for (const QString& n : o.names()) {
      if (!names.isEmpty()) names += QStringLiteral(", ");
      names += (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    }
    if (!o.valueName().isEmpty()) names += QLatin1Char(' ') + o.valueName();
    QString line = QStringLiteral("  ") + names;
    if (line.size() + 2 > OptionColumn)
      line += QLatin1Char('\n') + QString(OptionColumn, QLatin1Char(' '));
    else
      line = line.leftJustified(OptionColumn);
    QString description = o.description();
    description.replace(QLatin1Char('\n'),
                        QLatin1Char('\n') + QString(OptionColumn, QLatin1Char(' ')));
    text += line + description + QLatin1Char('\n');
  }
  return text;
}

QCommandLineOption ParamOption() {
  return Valued("param", "NAME=VALUE",
                "a value for the module's parameter NAME (K2Param); repeat for more");
}

QString ParseParamValues(const QStringList& values, TParamValues& out) {
  out.clear();
  for (const QString& v : values) {
    const qsizetype eq = v.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? v : v.left(eq);
    bool ok = false;
    const double value = eq < 0 ? 0 : v.mid(eq + 1).trimmed().toDouble(&ok);
    if (!TModuleTalk::IsValidName(name))
      return QStringLiteral("--param %1: NAME must be 1 to 31 ASCII letters, digits or _").arg(v);
    if (!ok || !std::isfinite(value))
      return QStringLiteral("--param %1: VALUE must be a finite number").arg(v);
    const auto same =
        std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == name; });
    if (same != out.end())
      same->second = value;
    else if (out.size() == static_cast<size_t>(TModuleTalk::MaxParams))
      return QStringLiteral("--param: at most %1 parameters").arg(TModuleTalk::MaxParams);
    else
      out.emplace_back(name, value);
  }
  return QString();
}

}  // namespace k2::cli
