#include "updaterarguments.h"

#include "launchtoken.h"

namespace {

const char kWindowMode[] = "3";

} // namespace

UpdaterArguments UpdaterArguments::Parse(const QStringList& args)
{
    UpdaterArguments parsed;
    if (args.size() < 2 || args.size() > 3 || args.at(0) != QLatin1String(quillon::kLaunchToken))
        return parsed;
    if (args.at(1) != QLatin1String(kWindowMode)) {
        parsed.accepted = true;
        parsed.imFrame = args.at(1).toLocal8Bit();
        return parsed;
    }
    parsed.windowMode = true;
    if (args.size() == 3) {
        bool number = false;
        // A number too large for an int is still "2 or more".
        const qlonglong position = args.at(2).toLongLong(&number);
        parsed.position = number ? int(qBound<qlonglong>(-1, position, 2)) : 0;
    }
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
