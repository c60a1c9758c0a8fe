#pragma once

#include "atomicfile.h"
#include "inifile.h"
#include "regularfile.h"

#include <QMap>
#include <QString>

#include <memory>

// Changes single keys of another program's ini file while keeping its
// comments, the order of its lines and every key it does not touch.
// One edit per editor: construct (loads), set(), save().
class IniSetting
{
public:
    explicit IniSetting(const QString& path);
    ~IniSetting();

    bool load();
    // key is "group/key". A key or value holding a line break is refused
    // (false) because it would add lines of its own to the file.
    bool set(const QString& key, const QString& value);
    // Writes the file atomically; false when there is nothing loaded, the
    // file has gone or may not be written, or the new content could not be
    // written in full.
    bool save();
    // Why the last save() could not replace the file (it may not be
    // written, the file-size limit, a full disk...), and the file
    // concerned; Reason::None when it did, or when there was nothing to
    // write to (no file loaded, the file gone). What stands at the path
    // and is no regular file (a FIFO, a device) is never read nor
    // replaced: Reason::NotRegularFile.
    AtomicFile::Reason reason() const { return m_reason; }
    QString reasonPath() const { return m_reasonPath; }

    // Self-check: sets "Output/HalfPuncAfterNumber" to "False" in the given file.
    static bool test(const QString& path);
    // The same on the self-check's own file, SelfCheckPath(), made when
    // missing: never a file an input-method framework reads.
    static bool test();
    // The temporary directory + "/quillon-ini-selfcheck-<user id>.ini".
    static QString SelfCheckPath();

private:
    QString m_path;
    std::unique_ptr<IniFile> m_file;
    RegularFile::Found m_found = RegularFile::Found::Missing;
    QMap<QString, QString> m_changes;
    AtomicFile::Reason m_reason = AtomicFile::Reason::None;
    QString m_reasonPath;
};
