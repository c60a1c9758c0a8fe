/*
 * Maps scheme names to files. Names in Config's default list resolve to the installed directory,
 * and all other names to the user directory, each as the name plus ".ini". IsUsableName only
 * screens the text and touches no file.
 */
#include "spschemefiles.h"

#include "config.h"

namespace {
const QString kSuffix = QStringLiteral(".ini");
}

bool SpSchemeFiles::IsBuiltIn(const QString& name)
{
    return Config::GetDefaultSPSchemeList().contains(name);
}

QString SpSchemeFiles::FilePath(const QString& name)
{
    return IsBuiltIn(name) ? Config::GetSPFileDir() + name + kSuffix : UserFilePath(name);
}

QString SpSchemeFiles::UserFilePath(const QString& name)
{
    return Config::GetUserSPFileDir() + name + kSuffix;
}

bool SpSchemeFiles::IsUsableName(const QString& name)
{
    return name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString SpSchemeFiles::DefaultName()
{
    // constFirst requires the default scheme list to be nonempty.
    return Config::GetDefaultSPSchemeList().constFirst();
}
