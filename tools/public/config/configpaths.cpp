// The store's static operations: file and directory paths, the login state
// and the files other programs write (statistics, upload record, fcitx's
// configuration, package information). They keep no state and read their
// files on every call, so the settings tool, the daemon and the updater agree
// on who is logged in without telling each other; any thread may call them.

#include "config.h"

#include "configinfo.h"
#include "corereasontext.h"
#include "settingsfile.h"
#include "settingsreader.h"
#include "utils.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>

namespace {

const QString kConfigDirName = QStringLiteral("fcitx-quillon/");
const QString kSettingsFileName = QStringLiteral("config.ini");

QString accountKey(const QString& name)
{
    return QStringLiteral("account/") + name;
}

struct LoginState
{
    bool loggedIn = false;
    QString id;
};

// One read of the state file, so that the flag and the id belong together.
LoginState readLoginState()
{
    SettingsReader state(Config::StateConfigPath());
    LoginState result;
    const int login = state->value(accountKey(LOGIN_SWITCH), defaultConfig.login).toInt();
    const QString id = state->value(accountKey(LOGIN_ID), QString()).toString();
    if (login != 0 && Config::IsValidLoginId(id)) {
        result.loggedIn = true;
        result.id = id;
    }
    return result;
}

// Saves the state file; why it stays as it was, in the user's words, or
// empty when it was written. The log keeps the details.
QString saveState(SettingsFile& state)
{
    if (state.save())
        return QString();
    Utils::WriteLogToFile(QStringLiteral("settings file left as it was:%1").arg(state.errorString()));
    return CoreReasonText::Replace(state.reason(), state.reasonPath());
}

QString writeStateValue(const QString& key, const QVariant& value)
{
    SettingsFile state(Config::StateConfigPath());
    state.setValue(key, value);
    return saveState(state);
}

} // namespace

bool Config::IsValidLoginId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9@._+-]{1,128}\\z"));
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    return pattern.match(id).hasMatch();
}

bool Config::IsLogin()
{
    return readLoginState().loggedIn;
}

bool Config::SetIsLogin(int login)
{
    return NoteStateSave(writeStateValue(accountKey(LOGIN_SWITCH), login));
}

QString Config::GetLoginId()
{
    return readLoginState().id;
}

bool Config::SetLoginId(const QString& id)
{
    if (!IsValidLoginId(id)) {
        SettingsFile state(StateConfigPath());
        if (state.contains(accountKey(LOGIN_ID))) {
            state.remove(accountKey(LOGIN_ID));
            NoteStateSave(saveState(state));
        }
        return false;
    }
    // A login whose id did not reach the file would carry on under the id
    // stored before, so the caller must hear of the failure.
    return NoteStateSave(writeStateValue(accountKey(LOGIN_ID), id));
}

QString Config::GetUsername()
{
    SettingsReader state(StateConfigPath());
    return state->value(accountKey(USER_NAME), QString()).toString();
}

bool Config::GetClientInfo(QString& id)
{
    const LoginState login = readLoginState();
    if (!login.loggedIn)
        return false;
    id = login.id;
    return true;
}

QString Config::configDirPath()
{
    return Utils::GetConfigDirPath();
}

QString Config::dataDirPath()
{
    return Utils::GetQuillONInstallDirPath();
}

QString Config::sysConfigDirPath()
{
    QString dir = configDirPath();
    if (dir.endsWith(kConfigDirName))
        dir.chop(kConfigDirName.size());
    return dir;
}

QString Config::StateConfigPath()
{
    return configDirPath() + kSettingsFileName;
}

QString Config::PerLoginDir(const QString& base, bool create)
{
    const LoginState login = readLoginState();
    if (!login.loggedIn)
        return base;
    const QString dir = base + login.id + QLatin1Char('/');
    if (create)
        QDir().mkpath(dir);
    return dir;
}

QString Config::configFilePath()
{
    // Logged out this is the state file itself.
    return QDir::toNativeSeparators(PerLoginDir(configDirPath(), true) + kSettingsFileName);
}

QString Config::wordLibDirPath(int location)
{
    switch (location) {
    case USER_WORDLIB_DIR:
        return configDirPath() + QStringLiteral("wordlib/");
    case INSTALL_WORDLIB_DIR:
        return Utils::GetInstalledWordlibPath();
    default:
        return QString();
    }
}

QString Config::GetDefaultUserUwlPath()
{
    return wordLibDirPath(USER_WORDLIB_DIR) + QStringLiteral("user.uwl");
}

QString Config::GetUserUwlPath()
{
    return PerLoginDir(wordLibDirPath(USER_WORDLIB_DIR), false) + QStringLiteral("user.uwl");
}

QString Config::fcitxConfigFilePath()
{
    return sysConfigDirPath() + QStringLiteral("fcitx/config");
}

QString Config::GetUpdaterIniPath()
{
    return dataDirPath() + QStringLiteral("updater.ini");
}

QString Config::WordlibVersionPath()
{
    return configDirPath() + QStringLiteral("wordlib/wordlib.ini");
}

QString Config::GetSaveNewVersionInfoPath()
{
    return Utils::GetSaveNewVersionInfoPath();
}

QString Config::GetSPFileDir()
{
    return dataDirPath() + QStringLiteral("ini/");
}

QString Config::GetUserSPFileDir()
{
    return QDir::toNativeSeparators(PerLoginDir(configDirPath() + QStringLiteral("ini/"), true));
}

QString Config::GetSpSchemeDir()
{
    return PerLoginDir(Utils::GetConfigDirPath() + QStringLiteral("ini/"), false);
}

QString Config::GetPhraseDir()
{
    return dataDirPath() + QStringLiteral("phrase/");
}

QString Config::GetStatsDir()
{
    return sysConfigDirPath() + QStringLiteral("quillon/");
}

QString Config::GetServerAddrListFilePath()
{
    return dataDirPath() + QStringLiteral("server/addr_list.json");
}

QString Config::GetRecordFilePath(QString& id)
{
    const LoginState login = readLoginState();
    id = login.loggedIn ? login.id : QStringLiteral("default");
    return configDirPath() + QStringLiteral("upload-record-%1.ini").arg(id);
}

int Config::GetTodayInputCount()
{
    constexpr int kStatsFields = 25;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
    QString id;
    if (!GetClientInfo(id))
        id = QStringLiteral("default");
    SettingsReader stats(GetStatsDir() + QStringLiteral("quillon-stats-") + id);
    stats->beginGroup(QStringLiteral("InputInfo"));
    if (!stats->childKeys().contains(today))
        return 0;
    const QVariant value = stats->value(today);
    // A value holding commas comes back as a list; it is not a count then.
    if (value.type() == QVariant::StringList)
        return 0;
    const QStringList fields = value.toString().split(QLatin1Char('#'));
    if (fields.size() != kStatsFields)
        return 0;
    return fields.first().toInt();
}

int Config::GetTodayAlreadyInputCount()
{
    QString id;
    SettingsReader record(GetRecordFilePath(id));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
    return record->value(QStringLiteral("bakinputcount/") + today, 0).toInt();
}

bool Config::GetInputMethodInfo(QString& os, QString& cpu)
{
    SettingsReader package(GetUpdaterIniPath());
    os = package->value(QStringLiteral("package_info/os_type"), QString()).toString();
    cpu = package->value(QStringLiteral("package_info/cpu_type"), QString()).toString();
    return !os.isEmpty() && !cpu.isEmpty();
}

int Config::fcitxConfigValue_Int(const QString& key, int def)
{
    SettingsReader fcitx(fcitxConfigFilePath());
    bool ok = false;
    const int value = fcitx->value(key).toString().trimmed().toInt(&ok);
    return ok ? value : def;
}

int Config::fcitxCandidateCount()
{
    constexpr int kMaxCount = 9;
    const int count = fcitxConfigValue_Int(QStringLiteral("Output/CandidateWordNumber"), 5);
    return count > kMaxCount ? kMaxCount : count;
}
