#pragma once

#include "boundedlog.h"

#include <QDateTime>
#include <QString>

// The settings tool's update log: one line per step of a version check, a
// download or an installation, in "logs/quillon-config-tools-log" of the
// configuration directory. Nothing secret is ever handed to it (the
// administrator password never leaves the installation). The file is kept
// small like every log (BoundedLog).
class UpdateLog {
public:
    static constexpr qint64 kMaxBytes = BoundedLog::kMaxBytes;

    // Appends "yyyy-M-d hh:mm:ss:" + text + "\n". A file that cannot be
    // written loses the line without a word.
    static void Write(const QString& text);

    static QString DirPath();
    static QString FilePath();
    static QString FormatLine(const QDateTime& when, const QString& text);
};
