#pragma once

#include <QUrl>

class QWidget;

// The two programs of the desktop the settings pages start: fcitx's own
// configuration tool and the URL opener. Both are started detached, with an
// argument list (never a command line), and looked up on PATH so that the
// installed copy in /usr/bin is found as well as any other.
class DesktopPrograms {
public:
    // Starts "fcitx-configtool" without arguments; when it is missing or cannot
    // be started, a warning box on `parent` says so ("fcitx配置工具不存在！").
    static bool StartFcitxConfigTool(QWidget* parent);
    // Hands `url` to "xdg-open" as its one argument; false when that fails.
    static bool OpenUrl(const QUrl& url);

    static QString FcitxConfigToolPath();
};
