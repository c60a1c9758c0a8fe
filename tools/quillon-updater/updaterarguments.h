#pragma once

#include <QByteArray>
#include <QStringList>

// The updater's command line: TOKEN MODE [POSITION]. MODE "3" is the window
// mode, whose POSITION places the update tip (absent or not a decimal
// number: 0, centred; 1 or negative: bottom-right; 2 and more: refused; a
// number is judged by its sign and size, however many digits it has). Any
// other MODE is the silent mode and names the input framework ("1" fcitx,
// else ibus); a POSITION is ignored there. A line holding an option of the
// toolkit's own ("-platform", "--style=x", ...) is refused, whatever its
// place. Checked before anything else starts, the application object
// included.
struct UpdaterArguments {
    bool accepted = false;
    bool windowMode = false;
    // The silent mode's frame selector, as given.
    QByteArray imFrame;
    // The window mode's tip position: 0, 1, -1 for any negative number, 2
    // for any of two or more.
    int position = 0;

    // `args` without the program name.
    static UpdaterArguments Parse(const QStringList& args);
    static UpdaterArguments Parse(int argc, char* argv[]);
};
