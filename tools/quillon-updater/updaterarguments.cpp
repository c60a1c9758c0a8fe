#include "updaterarguments.h"

#include "launchtoken.h"

namespace {

const char kWindowMode[] = "3";

// Options the application object (Qt, its platform plugins and styles)
// takes out of the command line for itself, with one or two leading dashes
// and with or without "=value". Left in, they would be acted on (a missing
// plugin named by "-platform" aborts the program) or eat the next argument.
const char* const kToolkitOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "geometry", "title", "icon", "name", "display", "reverse", "session", "testability",
    "style", "stylesheet", "widgetcount", "qmljsdebugger", "visual", "ncols", "cmap", "im", "sync",
    "nograb", "dograb", "graphicssystem", "dialogs", "fontengine", "fn", "font", "bg", "background",
    "fg", "foreground", "btn", "button", "inputstyle", "qdevel", "nocrashhandler",
};

bool IsToolkitOption(const QString& arg)
{
    if (!arg.startsWith(QLatin1Char('-')))
        return false;
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    name = name.left(name.indexOf(QLatin1Char('=')));
    for (const char* option : kToolkitOptions) {
        if (name == QLatin1String(option))
            return true;
    }
    return false;
}

// The tip's place for a decimal number, judged by its sign and its digits
// alone, however many there are: 0 for zero, 1 for one, -1 for any number
// below zero and 2 for any of two or more. Not a decimal number: 0.
int TipPosition(const QString& arg)
{
    const QString text = arg.trimmed();
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QStringRef digits = text.midRef(negative || text.startsWith(QLatin1Char('+')) ? 1 : 0);
    if (digits.isEmpty())
        return 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    int first = 0;
    while (first < digits.size() && digits.at(first) == QLatin1Char('0'))
        ++first;
    const QStringRef significant = digits.mid(first);
    if (significant.isEmpty())
        return 0;
    if (negative)
        return -1;
    return significant == QLatin1String("1") ? 1 : 2;
}

} // namespace

UpdaterArguments UpdaterArguments::Parse(const QStringList& args)
{
    UpdaterArguments parsed;
    if (args.size() < 2 || args.size() > 3 || args.at(0) != QLatin1String(quillon::kLaunchToken))
        return parsed;
    for (const QString& arg : args) {
        if (IsToolkitOption(arg))
            return parsed;
    }
    if (args.at(1) != QLatin1String(kWindowMode)) {
        parsed.accepted = true;
        parsed.imFrame = args.at(1).toLocal8Bit();
        return parsed;
    }
    parsed.windowMode = true;
    if (args.size() == 3)
        parsed.position = TipPosition(args.at(2));
    parsed.accepted = parsed.position < 2;
    return parsed;
}

UpdaterArguments UpdaterArguments::Parse(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return Parse(args);
}
