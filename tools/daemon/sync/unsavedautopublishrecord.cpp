#include "unsavedautopublishrecord.h"

#include "config.h"
#include "corereasontext.h"
#include "settingsfile.h"
#include "settingsreader.h"

namespace {

const QString kFileName = QStringLiteral("profess-unsaved-selection.ini");
const QString kLibraries = QStringLiteral("/libraries");

// The group of the selection in use: a login's, or the one used while
// logged out, which no login's group name can be.
QString SelectionGroup()
{
    QString id;
    return Config::GetClientInfo(id) ? QStringLiteral("login-") + id : QStringLiteral("logged-out");
}

} // namespace

UnsavedAutopublishRecord::UnsavedAutopublishRecord()
    : m_key(SelectionGroup() + kLibraries)
{
}

QString UnsavedAutopublishRecord::Path()
{
    return Config::configDirPath() + kFileName;
}

bool UnsavedAutopublishRecord::Holds(const QString& fileName) const
{
    SettingsReader record(Path());
    return record->value(m_key).toStringList().contains(fileName);
}

bool UnsavedAutopublishRecord::Remember(const QString& fileName)
{
    return Change(fileName, true);
}

bool UnsavedAutopublishRecord::Forget(const QString& fileName)
{
    // Most rounds have nothing to forget: the file is only read then.
    if (!Holds(fileName)) {
        m_failure.clear();
        return true;
    }
    return Change(fileName, false);
}

bool UnsavedAutopublishRecord::Change(const QString& fileName, bool held)
{
    SettingsFile record(Path());
    QStringList libraries = record.value(m_key).toStringList();
    if (libraries.contains(fileName) == held) {
        m_failure.clear();
        return true;
    }
    if (held)
        libraries << fileName;
    else
        libraries.removeAll(fileName);
    if (libraries.isEmpty())
        record.remove(m_key);
    else
        record.setValue(m_key, libraries);
    if (record.save()) {
        m_failure.clear();
        return true;
    }
    m_failure = CoreReasonText::Replace(record.reason(), record.reasonPath());
    return false;
}
