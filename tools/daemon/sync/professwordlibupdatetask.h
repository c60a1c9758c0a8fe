#pragma once

#include "librarylock.h"
#include "networkhandler.h"
#include "taskthread.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

// Keeps the professional word libraries in step with the server's list: a
// selected library installed with the package is updated when the server has
// a newer one, and an "autopublish" library is downloaded into the user's
// cloud directory and added to the selection.
//
// A name from the server's list is used only when it is one plain library
// file name that is not one of the user's or the system's own libraries; a
// download replaces a library only after its MD5 matched the list's; the
// selection is read again right before it is written, so a choice made in
// the settings tool meanwhile is kept. The engine hears of a selection only
// once the settings file holds it. An "autopublish" library is selected when
// a round fetches it; one found current and unselected is left so, as the
// user may have unticked it, unless this daemon selected it and could not
// save that (UnsavedAutopublishRecord): a later round selects it then.
class UnsavedAutopublishRecord;

class ProfessWordlibUpdateTask : public TaskThread
{
    Q_OBJECT
public:
    // Ways in for tests; the daemon keeps the defaults.
    struct Hooks {
        std::function<void(const QString& name, const QVariant& value)> notify;   // default: ConfigBus
        QString installedDir;   // default: the installed word-library directory
        std::function<void()> beforeSelectionWrite;
        int lockWaitMs = LibraryLock::kWaitMs;   // for a library another program writes
    };

    explicit ProfessWordlibUpdateTask(QObject* parent = nullptr);
    ~ProfessWordlibUpdateTask() override;

    void SetHooks(const Hooks& hooks);

    NextRound RunRound() override;
    int DefaultIntervalMinutes() const override;
    // The wait between rounds; the interval is read again before each.
    void task_sleep() override;

    // One round's work; exceptions pass through (RunRound ends the thread).
    void RunCycle();
    void FilterRepeatWordlibNameItem();
    int download_wordlib_from_server();
    void WriteLog(const QString& text);

    // A library name from the server that may name a file of ours.
    static bool IsUsableWordlibName(const QString& fileName);
    // The distinct parts of a selection, in their first order.
    static QStringList DistinctParts(const QStringList& parts);

    const QVector<WordlibListInfo>& ServerList() const { return m_serverList; }
    const QVector<WordlibListInfo>& DownloadQueue() const { return m_downloadQueue; }

private:
    QString InstalledDir() const;
    QString CloudDir() const;
    void Notify(const QString& name, const QVariant& value);
    bool DownloadChecked(const WordlibListInfo& entry, const QString& target);
    // Replaces `library` (locked) by `fetched`, keeping the old one as its
    // backup.
    static bool Replace(const QString& library, const QString& fetched, QString* error);
    void AddToSelection(const QString& fileName);
    // Takes `fileName` out of `unsaved` once a saved selection holds it.
    void ForgetUnsaved(UnsavedAutopublishRecord& unsaved, const QString& fileName);

    QVector<WordlibListInfo> m_serverList;
    QVector<WordlibListInfo> m_downloadQueue;
    bool m_running = true;
    Hooks m_hooks;
};
