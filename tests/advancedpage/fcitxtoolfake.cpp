#include "fcitxtoolfake.h"

#include "desktopprograms.h"

#include <QFile>

namespace {

// Records its call under its full path, so it is told apart from the copy
// on PATH, which records its bare name.
const char kScript[] =
    "#!/bin/sh\n"
    "line=\"$0\"\n"
    "for a in \"$@\"; do line=\"$line\t$a\"; done\n"
    "printf '%s\\n' \"$line\" >> \"${QUILLON_TEST_FAKE_LOG:-/dev/null}\"\n";

} // namespace

QString FcitxToolFake::Path()
{
    return TestEnv::root() + QStringLiteral("/fixed-bin/fcitx-configtool");
}

bool FcitxToolFake::Install()
{
    DesktopPrograms::SetFcitxConfigToolPathForTesting(Path());
    if (!TestEnv::writeFile(Path(), kScript))
        return false;
    return QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool FcitxToolFake::Remove()
{
    DesktopPrograms::SetFcitxConfigToolPathForTesting(Path());
    return !QFile::exists(Path()) || QFile::remove(Path());
}

QList<FakeCall> FcitxToolFake::Starts()
{
    return TestEnv::fakeCalls(Path());
}

QList<FakeCall> FcitxToolFake::PathCopyStarts()
{
    return TestEnv::fakeCalls(QStringLiteral("fcitx-configtool"));
}
