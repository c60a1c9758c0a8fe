#pragma once

#include "atomicfile.h"
#include "workdir.h"

#include <QList>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QLockFile;

// Changes an ini settings file (config.ini and the other files the programs
// keep their settings and records in) and replaces it whole or not at all.
//
// The bytes stay the ones QSettings writes, since the engine reads these
// files. But QSettings never learns of a write the disk took only in part
// (a file-size limit, a full disk): its status stays NoError and the cut
// file takes the old one's place. So QSettings never writes the file
// itself: it edits a copy in a private run directory of the work directory
// (RunDirPrefix()), and save() hands the copy to the shared atomic replace
// only once it is known to be whole. Nothing is left beside the file, also
// not QSettings' own temporary files. Where the work directory
// cannot be used (another user's), the copy is made in a private run
// directory beside the file (BesideDirPrefix()), which goes with the object;
// one that a killed writer left is swept at the next start
// (RemoveDeadCopiesIn()).
//
// Several programs write the same files (config.ini: the settings tool, the
// daemon, the updater). save() holds the lock QSettings takes for its own
// writes, "<file>.lock" (QLockFile), from its read of the file through the
// replacement, so no writer puts its file over keys another saved
// meanwhile. The wait for it is bounded (kLockWaitMs): a lock that stays
// taken makes the save fail with the reason (Reason::Busy); a lock left by
// a writer that died is taken over by the next save.
//
//   SettingsFile file(path);
//   file.setValue(QStringLiteral("group/key"), value);
//   if (!file.save())
//       ... CoreReasonText::Replace(file.reason(), file.reasonPath())
//
// Reads see the file as it was when the object was made, with the changes
// made through it since; save() merges these changes, key by key as
// QSettings does, into what the file holds then. Keys are as QSettings
// takes them (groups too).
//
// Users edit these files by hand: a line QSettings cannot read (a "#" line,
// a line without "=", an unclosed "[group") is no obstacle, nor is a key it
// reads under one name and writes under another (a group "[]" or "[a/]", a
// key "x/"). save() writes such a file as QSettings alone did (the lines it
// cannot read go, every key it read stays); only the copy it wrote is
// judged, never the read, and by the settings it means, not by the
// spelling of their keys. Without a copy to edit (what stands at the path
// is no regular file but a FIFO, a socket, a device or a folder; no folder
// for the copy can be made; the copy did not fit) reads find nothing,
// changes go nowhere, and save() fails with the reason: the file is never
// opened in a way that waits (see RegularFile), and never replaced.
class SettingsFile {
public:
    explicit SettingsFile(const QString& path);
    ~SettingsFile();  // an unsaved change is dropped
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    QVariant value(const QString& key, const QVariant& fallback = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    // Sets `key` to `value` at save() only where the file then holds no such
    // key (a new file, one a hand cut short): a value another program saved
    // meanwhile stays.
    void setValueIfMissing(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    void beginGroup(const QString& prefix);
    void endGroup();
    QStringList childKeys() const;
    QStringList allKeys() const;

    // Puts the changed file in place of the old one. True when it was
    // written, or when nothing changed; false, with the reason, when the
    // old file stays as it was (also when it may not be written: a file
    // made read-only is left alone).
    bool save();

    QString path() const { return m_target; }
    AtomicFile::Reason reason() const { return m_reason; }
    // The file concerned: the settings file, or the folder no copy could
    // be made in.
    QString reasonPath() const { return m_reasonPath; }
    // The log's wording.
    QString errorString() const { return m_error; }

    // The run directories of the copies, for the sweeps of dead runs.
    static QString RunDirPrefix();
    // The same beside the file, where the work directory cannot be used.
    static QString BesideDirPrefix();
    // Removes, directly in `folder`, the copies' run directories (beside
    // their files) of writers that died; a live writer's stays. Returns the
    // paths removed.
    static QStringList RemoveDeadCopiesIn(const QString& folder);

    // How long save() waits for another writer's lock on the file.
    static const int kLockWaitMs = 2000;

    // Tests are called at named steps of save(): "waiting" when another
    // writer holds the file's lock and the wait for it begins, "read" once
    // the lock is held and the file read, before it is replaced.
    using StepHook = std::function<void(const char* step)>;
    static void SetStepHookForTesting(StepHook hook);

private:
    bool makeFolder();
    bool makeCopy();
    bool writeCopy(const QByteArray& content);
    // Brings into the copy what the file holds now, when that changed since
    // the copy was made.
    bool takeLaterChanges();
    bool fail(AtomicFile::Reason reason, const QString& path, const QString& error);
    // A FIFO, a socket, a device or a folder stands at the file's path.
    bool failNotRegular();
    bool succeeded();
    // Takes the lock other writers of the file take, within kLockWaitMs.
    bool lockTarget(QLockFile& lock);
    // Gives the keys set with setValueIfMissing() that the file, as merged,
    // lacks; true when it gave any.
    bool fillMissing();
    // The copy under a name of its own, for a fresh read of it; empty when
    // none could be made.
    QString checkedName();
    // Why a file of at most `size` bytes was not written whole in `folder`:
    // the file-size limit, a full disk, or, when neither holds, only that.
    static AtomicFile::Reason cutReason(const QString& folder, qint64 size);
    // The most bytes QSettings could write for what the copy holds now.
    qint64 mostBytes() const;

    QString m_target;
    std::unique_ptr<WorkDir> m_runParent;  // the folder m_runDir was made in
    QString m_runDir;
    QString m_copy;
    QByteArray m_before;  // the content the copy started from
    bool m_existed = false;
    int m_checks = 0;
    std::unique_ptr<QSettings> m_settings;
    QList<QPair<QString, QVariant>> m_missing;  // setValueIfMissing(), by full key
    AtomicFile::Reason m_reason = AtomicFile::Reason::None;
    QString m_reasonPath;
    QString m_error;
};
