#pragma once

#include "regularfile.h"
#include "uniquefd.h"

#include <QSettings>
#include <QString>

#include <memory>

// Reads an ini settings file through QSettings (config.ini and every other
// file the programs read that way) without ever waiting on it.
//
// QSettings opens the file by its name, and its open() of a FIFO waits for
// a writer for good. So the file is opened here as a RegularFile, and
// QSettings reads the very file opened, through the descriptor's name
// ("/proc/self/fd/N"): a settings file that is a FIFO, a socket or a device
// reads as missing (the defaults), as a folder in its place does, also one
// put there a moment after the look. Nothing is copied (a file-size limit
// on the process's writes does not keep it from reading), and otherwise
// nothing differs from a QSettings on the path.
//
//   SettingsReader state(path);
//   state->value(QStringLiteral("account/login"), 0).toInt();
class SettingsReader {
public:
    explicit SettingsReader(const QString& path);
    ~SettingsReader();
    SettingsReader(const SettingsReader&) = delete;
    SettingsReader& operator=(const SettingsReader&) = delete;

    // What the file held when the object was made; for reading only.
    QSettings& settings() { return *m_settings; }
    const QSettings& settings() const { return *m_settings; }
    QSettings* operator->() { return m_settings.get(); }
    const QSettings* operator->() const { return m_settings.get(); }

    // How the file was found.
    RegularFile::Found found() const { return m_found; }

private:
    // The number of a descriptor of the open file under which QSettings
    // may read it; -1 when none could be had.
    int nameForQSettings();

    RegularFile m_file;
    RegularFile::Found m_found;
    UniqueFd m_other;  // the descriptor named, where it is not m_file's own
    std::unique_ptr<QSettings> m_settings;
};
