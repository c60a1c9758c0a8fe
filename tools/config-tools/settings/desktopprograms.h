#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// The two programs of the desktop the settings pages start: fcitx's own
// configuration tool and the URL opener. Both are started detached, with an
// argument list (never a command line).
class DesktopPrograms {
public:
    // Starts fcitx's tool, "/usr/bin/fcitx-configtool", without arguments.
    // Only that file is started: a program of the same name elsewhere on
    // PATH is not fcitx's. When it is missing (or cannot be started), a
    // warning box on `parent` says so ("fcitx配置工具不存在！").
    static bool StartFcitxConfigTool(QWidget* parent);
    // Hands `url` to "xdg-open" as its one argument; false when that fails.
    static bool OpenUrl(const QUrl& url);

    static QString FcitxConfigToolPath();

#ifdef QUILLON_TESTING
    // Test builds only: the tests put a recording program where fcitx's tool
    // is looked for, so that no test starts the machine's real one.
    static void SetFcitxConfigToolPathForTesting(const QString& path);
#endif
};
