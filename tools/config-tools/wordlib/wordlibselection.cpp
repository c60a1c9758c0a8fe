/*
 * Handles the "selected_wordlibs" setting as comma-joined text. Splitting keeps empty parts, so
 * the leading comma survives a Select or Unselect. The InConfig variants read Config, apply the
 * text operation, and write back only when the text changed.
 */
#include "wordlibselection.h"

#include "config.h"
#include "configinfo.h"

namespace {

const QChar kSeparator = QLatin1Char(',');

} // namespace

QStringList WordlibSelection::Parts(const QString& setting)
{
    return setting.split(kSeparator, Qt::KeepEmptyParts);
}

QString WordlibSelection::Select(const QString& setting, const QString& name)
{
    QStringList parts = Parts(setting);
    // For example, ",a.uwl,a.uwl" with "b.uwl" becomes ",a.uwl,b.uwl". An already selected name
    // returns the setting untouched, duplicates and all.
    parts.removeDuplicates();
    if (parts.contains(name, Qt::CaseSensitive))
        return setting;
    parts.append(name);
    return parts.join(kSeparator);
}

QString WordlibSelection::Unselect(const QString& setting, const QString& name)
{
    QStringList parts = Parts(setting);
    // Case-sensitive: for example, ",a.uwl,b.uwl" without "a.uwl" becomes ",b.uwl".
    const int at = parts.indexOf(name);
    if (at < 0)
        return setting;
    parts.removeAt(at);
    return parts.join(kSeparator);
}

QStringList WordlibSelection::DefaultNames()
{
    QStringList names = Parts(defaultConfig.selected_wordlibs);
    // Drops the empty part left by the leading comma.
    names.removeAll(QString());
    return names;
}

bool WordlibSelection::IsDefault(const QString& fileName)
{
    // An empty name is never a default.
    return !fileName.isEmpty() && DefaultNames().contains(fileName, Qt::CaseSensitive);
}

void WordlibSelection::SelectInConfig(const QString& name)
{
    Config* config = Config::Instance();
    const QString current = config->SelectedWordlibs();
    const QString changed = Select(current, name);
    // Leaves Config untouched when nothing changed.
    if (changed != current)
        config->SetSelectedWordlibs(changed);
}

void WordlibSelection::UnselectInConfig(const QString& name)
{
    Config* config = Config::Instance();
    const QString current = config->SelectedWordlibs();
    const QString changed = Unselect(current, name);
    if (changed != current)
        config->SetSelectedWordlibs(changed);
}
