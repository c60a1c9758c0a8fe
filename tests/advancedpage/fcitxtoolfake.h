#pragma once
// fcitx's configuration tool, as the pages find it in a test build: a
// recording program at a path of the test's own, outside PATH, put where the
// pages look for "/usr/bin/fcitx-configtool". The wrapper's recording fake of
// the same name stays first on PATH: it stands for a copy the pages must not
// start.

#include "testenv.h"

#include <QList>
#include <QString>

class FcitxToolFake {
public:
    static QString Path();
    // Writes the program and points the pages at it.
    static bool Install();
    // Leaves the pages pointing at the path, with nothing there.
    static bool Remove();
    // The starts of the program at Path(), each with its arguments.
    static QList<FakeCall> Starts();
    // The starts of the copy on PATH.
    static QList<FakeCall> PathCopyStarts();
};
