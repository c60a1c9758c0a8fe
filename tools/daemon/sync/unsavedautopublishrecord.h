#pragma once

#include <QString>
#include <QStringList>

// The "autopublish" libraries this daemon added to a selection whose save
// failed: the one thing that lets a later round select such a library
// again, also after a restart. Nothing the user can do looks like it: a
// library absent from the selection may as well be one the user unticked,
// which must stay unticked. So the daemon keeps it itself, in a file of its
// own beside its other records in the configuration directory (never in
// the settings the user sets), one list per selection (a login's, or the
// one used while logged out). A library leaves the list once a selection
// holding it was saved.
//
// The file is read without ever waiting on it (a FIFO in its place reads
// as empty) and replaced whole or not at all; a change it did not take is
// said by Failure().
class UnsavedAutopublishRecord
{
public:
    // The record of the selection in use now.
    UnsavedAutopublishRecord();

    bool Holds(const QString& fileName) const;
    // False when the file was not saved; Failure() says why.
    bool Remember(const QString& fileName);
    bool Forget(const QString& fileName);
    // Why the last change was not saved, in the words the user reads.
    QString Failure() const { return m_failure; }

    static QString Path();

private:
    // Puts `fileName` in the list or takes it out.
    bool Change(const QString& fileName, bool held);

    QString m_key;
    QString m_failure;
};
