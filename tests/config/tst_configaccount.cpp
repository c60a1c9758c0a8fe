// The store's account state, paths, server address and the files other
// programs write (statistics, upload record, fcitx's configuration).

#include "config.h"
#include "configinfo.h"
#include "fixture.h"
#include "testenv.h"

#include "quillon_build_config.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

namespace {

// The tests build paths by appending file names straight onto this directory, and
// configHomeFollowsEnvironment shows it equals the config home plus "fcitx-quillon/", so it ends
// in a separator.
QString cfg()
{
    return TestEnv::configDir();
}

// Writes the login flag and id straight into the state file, bypassing SetLoginId's check, so a
// test can plant an id the store itself would refuse. sync() puts the values on disk before Config
// reads them.
void writeState(int login, const QString& id)
{
    QSettings state(cfg() + QStringLiteral("config.ini"), QSettings::IniFormat);
    state.setValue("account/login", login);
    state.setValue("account/loginid", id);
    state.sync();
}

// Month and day are not zero-padded, as in "2024-3-5". The statistics and upload-record tests use
// this form as the key for today.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
}

// Builds a '#'-separated record with `first` as its first field, padded with "1" up to `fields`
// fields. For example, statsValue(3, "12") gives "12#1#1". If `fields` is 1 or less, the result is
// just `first`.
QString statsValue(int fields, const QString& first)
{
    QStringList parts;
    parts << first;
    while (parts.size() < fields)
        parts << QStringLiteral("1");
    return parts.join(QLatin1Char('#'));
}

// Everything below `dir`, relative, sorted.
QStringList treeOf(const QString& dir)
{
    QStringList entries;
    // Hidden and System are included so that dotfiles and special entries also appear in the
    // listing that hostileLoginIdCreatesNothingOutside compares.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(dir).relativeFilePath(it.next());
    // Sorting makes the comparison independent of the order in which the iterator visits entries.
    entries.sort();
    return entries;
}

} // namespace

// Exercises Config's static account, path, server-address and foreign-file functions. Every test
// starts from an emptied config home and the built-in server defaults, which init() restores.
class TestConfigAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loggedOutPaths();
    void loggedInPaths();
    void loginFlagWithoutIdCountsAsLoggedOut();
    void loginIdRule_data();
    void loginIdRule();
    void hostileLoginIdCreatesNothingOutside();
    void refusedIdForgetsThePreviousAccount();
    void unwritableIdIsReported();
    void configHomeFollowsEnvironment_data();
    void configHomeFollowsEnvironment();

    void builtInServerAddress();
    void serverFileOverridesAndSticks();
    void privateClientType();
    void typedDomainGoesToDomainFileOnly();
    void invalidTypedDomainCallsNoticeHookWithoutLock();
    void emptyTypedDomainLeavesEmptyFile();
    void probedServerAddress_data();
    void probedServerAddress();
    void savedServerAddressKeepsDaemonKeys();
    void removeDomainFile();
    void backupServerList();
    void configItemsTableIsEmpty();

    void todayInputCount_data();
    void todayInputCount();
    void todayAlreadyUploaded();
    void fcitxCandidateCount_data();
    void fcitxCandidateCount();
    void packageInfo();
    void candibarLogLine();

private:
    // The XDG_CONFIG_HOME value taken once at start-up, so init() can restore it after a test has
    // pointed the variable elsewhere.
    QByteArray m_configHome;
};

void TestConfigAccount::initTestCase()
{
    // Kept as UTF-8 bytes because qputenv takes a QByteArray.
    m_configHome = TestEnv::configHome().toUtf8();
}

void TestConfigAccount::init()
{
    // Some tests point XDG_CONFIG_HOME elsewhere; every test starts from the
    // test's own, emptied.
    qputenv("XDG_CONFIG_HOME", m_configHome);
    const QDir home(TestEnv::configHome());
    // Each entry is first removed as a directory tree. Anything that call does not report as
    // removed is then removed as a plain file.
    for (const QString& entry : home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!QDir(home.filePath(entry)).removeRecursively())
            QFile::remove(home.filePath(entry));
    }
    // Drops any hook a previous test installed, such as the lambda in
    // invalidTypedDomainCallsNoticeHookWithoutLock, which captures that test's locals by
    // reference.
    Config::SetNoticeHook(nullptr);
    // What a "server.ini" named stays the default for the whole process; each
    // test starts from the built-in address.
    defaultConfig.server_scheme = QStringLiteral("https");
    // defaultConfig is shared by the whole process and serverFileOverridesAndSticks overwrites it,
    // so all three fields are reset before every test.
    defaultConfig.server_port = QStringLiteral("443");
    defaultConfig.server_host = QStringLiteral(QUILLON_SERVER_HOST);
}

void TestConfigAccount::loggedOutPaths()
{
    // With no state file, the store counts as logged out, and every per-user path falls back to
    // the shared locations under cfg().
    QVERIFY(!Config::IsLogin());
    QCOMPARE(Config::GetLoginId(), QString());
    QCOMPARE(Config::configDirPath(), cfg());
    QCOMPARE(Config::StateConfigPath(), cfg() + "config.ini");
    QCOMPARE(Config::configFilePath(), Config::StateConfigPath());
    QCOMPARE(Config::GetUserUwlPath(), Config::GetDefaultUserUwlPath());
    QCOMPARE(Config::GetDefaultUserUwlPath(), cfg() + "wordlib/user.uwl");
    // Index 0 is the user's word-library directory and 1 is the installed one. Any other index
    // gives an empty string.
    QCOMPARE(Config::wordLibDirPath(0), cfg() + "wordlib/");
    QCOMPARE(Config::wordLibDirPath(1), QStringLiteral(QUILLON_DATA_DIR) + "wordlib/");
    QCOMPARE(Config::wordLibDirPath(2), QString());
    QCOMPARE(Config::GetUserSPFileDir(), cfg() + "ini/");
    QCOMPARE(Config::GetSpSchemeDir(), cfg() + "ini/");
    QCOMPARE(Config::dataDirPath(), QStringLiteral(QUILLON_DATA_DIR));
    QCOMPARE(Config::GetUpdaterIniPath(), QStringLiteral(QUILLON_DATA_DIR) + "updater.ini");
    QCOMPARE(Config::GetSPFileDir(), QStringLiteral(QUILLON_DATA_DIR) + "ini/");
    QCOMPARE(Config::GetPhraseDir(), QStringLiteral(QUILLON_DATA_DIR) + "phrase/");
    QCOMPARE(Config::GetServerAddrListFilePath(), QStringLiteral(QUILLON_DATA_DIR) + "server/addr_list.json");
    QCOMPARE(Config::WordlibVersionPath(), cfg() + "wordlib/wordlib.ini");
    QCOMPARE(Config::GetSaveNewVersionInfoPath(), cfg() + "new_version_info.ini");
    QString id = QStringLiteral("unchanged");
    // GetClientInfo returns false when logged out and leaves its argument untouched.
    // GetRecordFilePath, in contrast, fills in "default".
    QVERIFY(!Config::GetClientInfo(id));
    QCOMPARE(id, QStringLiteral("unchanged"));
    QCOMPARE(Config::GetRecordFilePath(id), cfg() + "upload-record-default.ini");
    QCOMPARE(id, QStringLiteral("default"));
    // None of this creates anything.
    QVERIFY(!QFileInfo::exists(cfg()));
}

void TestConfigAccount::loggedInPaths()
{
    // Both calls are needed: SetLoginId checks and stores the id, and SetIsLogin sets the flag
    // that IsLogin reads together with that id.
    QVERIFY(Config::SetLoginId(QStringLiteral("u1")));
    Config::SetIsLogin(1);
    QVERIFY(Config::IsLogin());
    QCOMPARE(Config::GetLoginId(), QStringLiteral("u1"));
    QCOMPARE(Config::GetSpSchemeDir(), cfg() + "ini/u1/");
    // GetSpSchemeDir only computes the path, while configFilePath and GetUserSPFileDir below also
    // create their directories.
    QVERIFY(!QFileInfo::exists(cfg() + "ini/u1"));

    QCOMPARE(Config::configFilePath(), cfg() + "u1/config.ini");
    QVERIFY(QFileInfo(cfg() + "u1").isDir());
    QCOMPARE(Config::GetUserUwlPath(), cfg() + "wordlib/u1/user.uwl");
    QCOMPARE(Config::GetDefaultUserUwlPath(), cfg() + "wordlib/user.uwl");
    QCOMPARE(Config::GetUserSPFileDir(), cfg() + "ini/u1/");
    QVERIFY(QFileInfo(cfg() + "ini/u1").isDir());
    QString id;
    QVERIFY(Config::GetClientInfo(id));
    QCOMPARE(id, QStringLiteral("u1"));
    QCOMPARE(Config::GetRecordFilePath(id), cfg() + "upload-record-u1.ini");

    // The user's settings live in the user's own file; the state file keeps
    // only the login state.
    Config store;
    // Saving while logged in writes the setting into "u1/config.ini", and the state file gains no
    // basic/skinfont key.
    store.SetPanelFontsize(24);
    QVERIFY(store.SaveConfig());
    QCOMPARE(QSettings(cfg() + "u1/config.ini", QSettings::IniFormat).value("basic/skinfont").toInt(), 24);
    QVERIFY(!QSettings(cfg() + "config.ini", QSettings::IniFormat).contains("basic/skinfont"));

    // After logging out, the login id reads empty, so LoadConfig reads the state file. That file
    // holds no skinfont, so the font size falls back to 18.
    Config::SetIsLogin(0);
    QVERIFY(!Config::IsLogin());
    QCOMPARE(Config::GetLoginId(), QString());
    store.LoadConfig();
    QCOMPARE(store.GetPanelFontsize(), 18);
}

void TestConfigAccount::loginFlagWithoutIdCountsAsLoggedOut()
{
    // A login flag set with no id stored beside it.
    QSettings state(cfg() + "config.ini", QSettings::IniFormat);
    state.setValue("account/login", 1);
    state.sync();
    QVERIFY(!Config::IsLogin());
    QCOMPARE(Config::GetLoginId(), QString());
    QCOMPARE(Config::configFilePath(), Config::StateConfigPath());
}

void TestConfigAccount::loginIdRule_data()
{
    // Ids of up to 128 characters are accepted and 129 are refused. Empty ids, "." and "..", path
    // separators, whitespace and non-ASCII letters are refused, while ".." inside a longer name is
    // accepted.
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "u1" << true;
    QTest::newRow("mail") << "a.b+c-d_e@example.org" << true;
    QTest::newRow("128") << QString(128, QLatin1Char('a')) << true;
    QTest::newRow("129") << QString(129, QLatin1Char('a')) << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dotdot") << ".." << false;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("blank") << "a b" << false;
    QTest::newRow("newline") << "a\n" << false;
    QTest::newRow("han") << QStringLiteral("用户") << false;
    QTest::newRow("dots inside") << "a..b" << true;
}

void TestConfigAccount::loginIdRule()
{
    QFETCH(QString, id);
    QFETCH(bool, valid);
    QCOMPARE(Config::IsValidLoginId(id), valid);
    // The value SetLoginId returns matches the rule. An invalid id leaves no id stored, since
    // init() emptied the directory, so SetIsLogin(1) cannot log anyone in.
    QCOMPARE(Config::SetLoginId(id), valid);
    Config::SetIsLogin(1);
    QCOMPARE(Config::IsLogin(), valid);
    QCOMPARE(Config::GetLoginId(), valid ? id : QString());

    // A stored id that fails the rule, whoever wrote it, is not logged in.
    writeState(1, id);
    QCOMPARE(Config::IsLogin(), valid);
    QCOMPARE(Config::GetLoginId(), valid ? id : QString());
}

void TestConfigAccount::hostileLoginIdCreatesNothingOutside()
{
    // The whole config home is watched, not just cfg(), so a file escaping upward through "../x"
    // would show up in the listing.
    const QString outside = TestEnv::configHome();
    QVERIFY(!Config::SetLoginId(QStringLiteral("../x")));
    Config::SetIsLogin(1);
    QVERIFY(!Config::IsLogin());
    // As if another program had stored it anyway.
    writeState(1, QStringLiteral("../x"));

    Config store;
    store.SetPanelFontsize(30);
    QVERIFY(store.SaveConfig());
    QCOMPARE(Config::configFilePath(), Config::StateConfigPath());
    QCOMPARE(Config::GetUserSPFileDir(), cfg() + "ini/");
    QCOMPARE(Config::GetSpSchemeDir(), cfg() + "ini/");
    QCOMPARE(Config::GetUserUwlPath(), cfg() + "wordlib/user.uwl");
    QString id;
    QCOMPARE(Config::GetRecordFilePath(id), cfg() + "upload-record-default.ini");
    QCOMPARE(Config::GetTodayInputCount(), 0);

    // The only thing created is the state file. So the save, the path getters and
    // GetTodayInputCount made no directory named after the planted id.
    QCOMPARE(treeOf(outside), QStringList({"fcitx-quillon", "fcitx-quillon/config.ini"}));
}

void TestConfigAccount::refusedIdForgetsThePreviousAccount()
{
    // An old id is stored and then logged out. The refused SetLoginId below must also clear that
    // old id, or SetIsLogin(1) would log "olduser" back in.
    QVERIFY(Config::SetLoginId(QStringLiteral("olduser")));
    Config::SetIsLogin(0);
    // A new login whose id is refused must not log the old user back in.
    QVERIFY(!Config::SetLoginId(QStringLiteral("bad/id")));
    Config::SetIsLogin(1);
    QVERIFY(!Config::IsLogin());
    QCOMPARE(Config::GetLoginId(), QString());
}

void TestConfigAccount::unwritableIdIsReported()
{
    // The configuration directory cannot be created: a file is in the way.
    QDir(cfg()).removeRecursively();
    // cleanPath strips the final slash, so a regular file takes the directory's name. The guard
    // deletes it on every exit, including an early QVERIFY return.
    const auto removeBlocker = qScopeGuard([] { QFile::remove(QDir::cleanPath(cfg())); });
    QVERIFY(writeFixture(QDir::cleanPath(cfg()), "not a directory"));
    // SetLoginId reports false when it cannot create the per-user directory.
    QVERIFY(!Config::SetLoginId(QStringLiteral("u1")));
}

void TestConfigAccount::configHomeFollowsEnvironment_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("home");
    const QString base = TestEnv::configHome();
    // A trailing slash in XDG_CONFIG_HOME is optional, and an empty value falls back to HOME plus
    // "/.config/".
    QTest::newRow("no final slash") << base << base + "/";
    QTest::newRow("final slash") << base + "/" << base + "/";
    QTest::newRow("empty") << QString() << TestEnv::home() + "/.config/";
}

void TestConfigAccount::configHomeFollowsEnvironment()
{
    QFETCH(QString, value);
    QFETCH(QString, home);
    // An empty value is set rather than unset. init() restores the real value for the next test.
    qputenv("XDG_CONFIG_HOME", value.toUtf8());
    QCOMPARE(Config::sysConfigDirPath(), home);
    QCOMPARE(Config::configDirPath(), home + "fcitx-quillon/");
    QCOMPARE(Config::GetStatsDir(), home + "quillon/");
    QCOMPARE(Config::fcitxConfigFilePath(), home + "fcitx/config");
}

void TestConfigAccount::builtInServerAddress()
{
    Config store;
    const QString host = QStringLiteral(QUILLON_SERVER_HOST);
    // With no "server.ini", the URL comes from the defaults init() set: https on port 443.
    QCOMPARE(store.GetServerUrl(), "https://" + host + ":443");
    QCOMPARE(store.domain(), QUrl("https://" + host + ":443"));
    QVERIFY(store.domain().isValid());
    QCOMPARE(store.GetDefaultServerAddr(), host);
    QCOMPARE(store.GetDefaultSchema(), QStringLiteral("https"));
    QCOMPARE(store.GetDefaultPort(), QStringLiteral("443"));
}

void TestConfigAccount::serverFileOverridesAndSticks()
{
    // The file's scheme, host and port become the URL and are also copied into the process-wide
    // defaultConfig.
    QVERIFY(writeFixture(TestEnv::configDir() + "server.ini", "[server]\nscheme=https\naddr=localhost\nport=8443\n"));
    Config store;
    QCOMPARE(store.GetServerUrl(), QStringLiteral("https://localhost:8443"));
    // The file's address is the default from now on: the advanced page's
    // domain hint and every later load without the file show it.
    QCOMPARE(defaultConfig.server_host, QStringLiteral("localhost"));
    QCOMPARE(defaultConfig.server_port, QStringLiteral("8443"));
    QCOMPARE(defaultConfig.server_scheme, QStringLiteral("https"));
    // Even after the file is removed, a reload keeps localhost, because the defaults themselves
    // were changed.
    QVERIFY(QFile::remove(cfg() + "server.ini"));
    store.LoadConfig();
    QCOMPARE(store.GetServerUrl(), QStringLiteral("https://localhost:8443"));
    QCOMPARE(store.GetDefaultServerAddr(), QStringLiteral("localhost"));
    // A second store of the same process starts from those defaults too.
    Config later;
    QCOMPARE(later.GetServerUrl(), QStringLiteral("https://localhost:8443"));
}

void TestConfigAccount::privateClientType()
{
    // The client type "private-site" turns off numpad selection and the domain option, while
    // ordinary settings such as skinfont 20 from config.ini still load.
    QVERIFY(writeFixture(TestEnv::configDir() + "server.ini", "[client]\ntypename=private-site\n"));
    QVERIFY(writeFixture(TestEnv::configDir() + "config.ini", "[basic]\nskinfont=20\n"));
    Config store;
    QCOMPARE(store.numpad_select_enabled(), 0);
    QCOMPARE(store.show_domain_option(), 0);
    QCOMPARE(store.GetPanelFontsize(), 20);
}

void TestConfigAccount::typedDomainGoesToDomainFileOnly()
{
    Config store;
    const QString before = store.GetServerUrl();
    // The one-string form of set_domain leaves the current URL alone. It only marks the text to be
    // written to the plain "server" file on the next save, and it never touches "server.ini".
    store.set_domain(QStringLiteral("192.168.0.1"));
    QCOMPARE(store.GetServerUrl(), before);
    QVERIFY(store.SaveConfig());
    QCOMPARE(TestEnv::readConfigFile("server"), QByteArray("192.168.0.1"));
    QVERIFY(!QFile::exists(cfg() + "server.ini"));

    // A load clears the flag: the next save leaves the file alone.
    QVERIFY(writeFixture(TestEnv::configDir() + "server", "kept"));
    store.LoadConfig();
    QVERIFY(store.SaveConfig());
    QCOMPARE(TestEnv::readConfigFile("server"), QByteArray("kept"));
}

void TestConfigAccount::invalidTypedDomainCallsNoticeHookWithoutLock()
{
    Config store;
    QStringList notices;
    QString urlSeenByHook;
    Config::SetNoticeHook([&](const QString& text) {
        notices << text;
        urlSeenByHook = store.GetServerUrl(); // would deadlock if the lock were held
    });
    QVERIFY(writeFixture(TestEnv::configDir() + "server", "old.example"));
    const QString before = store.GetServerUrl();
    // A domain containing a blank is rejected. The save returns false, the hook gets one message
    // and the "server" file keeps its old content.
    store.set_domain(QStringLiteral("a b"));
    QCOMPARE(store.GetServerUrl(), before);
    QVERIFY(!store.SaveConfig());
    QCOMPARE(notices, QStringList({QStringLiteral("域名配置错误!")}));
    QCOMPARE(urlSeenByHook, before);
    QCOMPARE(TestEnv::readConfigFile("server"), QByteArray("old.example"));

    // Without a hook (daemon, updater) nothing is shown and nothing written.
    Config::SetNoticeHook(nullptr);
    // The invalid domain is still pending after the failed save, so SaveServerConfig fails again,
    // this time without a hook and without a second notice.
    QVERIFY(!store.SaveServerConfig());
    QCOMPARE(notices.size(), 1);
}

void TestConfigAccount::emptyTypedDomainLeavesEmptyFile()
{
    Config store;
    // An empty domain is accepted. The "server" file is written with no content, and ok shows the
    // file exists.
    store.set_domain(QStringLiteral(""));
    QVERIFY(store.SaveServerConfig());
    bool ok = false;
    QCOMPARE(TestEnv::readConfigFile("server", &ok), QByteArray());
    QVERIFY(ok);
}

void TestConfigAccount::probedServerAddress_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("taken");
    // Ports from 0 to 65535 are taken, 0 included. A negative port, one above 65535, an empty
    // scheme or an empty host leaves the URL unchanged.
    QTest::newRow("accepted") << "https" << "127.0.0.2" << 8443 << true;
    QTest::newRow("port 0") << "https" << "127.0.0.2" << 0 << true;
    QTest::newRow("port too big") << "https" << "127.0.0.2" << 65536 << false;
    QTest::newRow("negative port") << "https" << "127.0.0.2" << -1 << false;
    QTest::newRow("no scheme") << "" << "127.0.0.2" << 443 << false;
    QTest::newRow("no host") << "https" << "" << 443 << false;
}

void TestConfigAccount::probedServerAddress()
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, taken);
    Config store;
    const QString before = store.GetServerUrl();
    // Unlike the one-string form, the three-argument set_domain changes the current URL at once
    // when its parts pass the checks.
    store.set_domain(scheme, host, port);
    QCOMPARE(store.GetServerUrl(), taken ? QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port) : before);
    // The members read from "server.ini" stay.
    QCOMPARE(store.GetDefaultServerAddr(), QStringLiteral(QUILLON_SERVER_HOST));
}

void TestConfigAccount::savedServerAddressKeepsDaemonKeys()
{
    // The [check] section comes from another writer and must survive both saves below.
    QVERIFY(writeFixture(TestEnv::configDir() + "server.ini", "[check]\nlastchecktime=2024-1-2\n"));
    Config store;
    store.set_domain(QStringLiteral("https"), QStringLiteral("127.0.0.9"), 9443);
    // SaveLocalServerAddr writes the server group and SetCurrentClientType writes client/typename.
    // Each merges into the existing file rather than replacing it.
    QVERIFY(store.SaveLocalServerAddr());
    QVERIFY(store.SetCurrentClientType(QStringLiteral("public")));
    QSettings server(cfg() + "server.ini", QSettings::IniFormat);
    QCOMPARE(server.value("server/addr").toString(), QStringLiteral("127.0.0.9"));
    QCOMPARE(server.value("server/scheme").toString(), QStringLiteral("https"));
    QCOMPARE(server.value("server/port").toString(), QStringLiteral("9443"));
    QCOMPARE(server.value("client/typename").toString(), QStringLiteral("public"));
    QCOMPARE(server.value("check/lastchecktime").toString(), QStringLiteral("2024-1-2"));

    // A fresh store reads the saved address back from "server.ini".
    Config reloaded;
    QCOMPARE(reloaded.GetServerUrl(), QStringLiteral("https://127.0.0.9:9443"));
}

void TestConfigAccount::removeDomainFile()
{
    // The first call runs with no "server" file present. The second one must delete the file.
    Config::RemoveLocalServerConfig();
    QVERIFY(writeFixture(TestEnv::configDir() + "server", "x.example"));
    Config::RemoveLocalServerConfig();
    QVERIFY(!QFile::exists(cfg() + "server"));
}

void TestConfigAccount::backupServerList()
{
    Config store;
    // With no list stored, the backup list is just the built-in host.
    QCOMPARE(store.GetBakServerList(), QStringList({QStringLiteral(QUILLON_SERVER_HOST)}));
    QSettings state(cfg() + "config.ini", QSettings::IniFormat);
    // The entries are separated by '#' and include a duplicate and an empty field. The result
    // drops both and always contains the built-in host. Order is not checked, so both sides are
    // sorted.
    state.setValue("ServerConfig/bak_server_addr_list",
                   QStringLiteral("127.0.0.5#%1#127.0.0.5##127.0.0.6").arg(QUILLON_SERVER_HOST));
    state.sync();
    QStringList list = store.GetBakServerList();
    list.sort();
    QStringList expected = {QStringLiteral(QUILLON_SERVER_HOST), "127.0.0.5", "127.0.0.6"};
    // removeDuplicates also covers a build whose built-in host equals one of the literal
    // addresses.
    expected.removeDuplicates();
    expected.sort();
    QCOMPARE(list, expected);
}

void TestConfigAccount::configItemsTableIsEmpty()
{
    Config store;
    ConfigItemStruct item;
    item.value = QStringLiteral("mine");
    // No name finds an item here. The lookup returns false and leaves the caller's item, including
    // its value, untouched.
    QVERIFY(!store.GetConfigItemByJson(QStringLiteral("server_scheme"), item));
    QCOMPARE(item.value, QStringLiteral("mine"));
    // The defaults a default-constructed item carries.
    const ConfigItemStruct fresh;
    QCOMPARE(fresh.level, QStringLiteral("user"));
    QCOMPARE(fresh.type, QStringLiteral("int"));
    QCOMPARE(fresh.enable, 1);
    QCOMPARE(fresh.version, 1);
}

void TestConfigAccount::todayInputCount_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    const QDate d = QDate::currentDate();
    // Only a record of exactly 25 fields counts, and its first field must be an integer. For
    // example, statsValue(25, "12") gives "12#1#...#1" and a count of 12.
    QTest::newRow("25 fields") << false << today() << statsValue(25, "12") << 12;
    QTest::newRow("24 fields") << false << today() << statsValue(24, "12") << 0;
    QTest::newRow("26 fields") << false << today() << statsValue(26, "12") << 0;
    QTest::newRow("not a number") << false << today() << statsValue(25, "x") << 0;
    QTest::newRow("empty first field") << false << today() << statsValue(25, "") << 0;
    QTest::newRow("other day") << false << d.addDays(-1).toString("yyyy-M-d") << statsValue(25, "12") << 0;
    // The row is added only when the padded and unpadded dates differ. It checks that the key has
    // to be in the unpadded form.
    if (d.toString("yyyy-MM-dd") != today()) // the same text from the 10th of October on
        QTest::newRow("zero-padded day") << false << d.toString("yyyy-MM-dd") << statsValue(25, "12") << 0;
    QTest::newRow("logged in") << true << today() << statsValue(25, "7") << 7;
}

void TestConfigAccount::todayInputCount()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, expected);
    // With no statistics file present, the count is 0.
    QCOMPARE(Config::GetTodayInputCount(), 0); // no file
    if (loggedIn)
        writeState(1, QStringLiteral("u1"));
    // The statistics file is named after the login id, or "default" when logged out, and sits in
    // GetStatsDir rather than in cfg().
    const QString file = Config::GetStatsDir() + "quillon-stats-" + (loggedIn ? "u1" : "default");
    QVERIFY(writeFixture(file, ("[InputInfo]\n" + key + "=" + value + "\n").toUtf8()));
    QCOMPARE(Config::GetTodayInputCount(), expected);
}

void TestConfigAccount::todayAlreadyUploaded()
{
    QCOMPARE(Config::GetTodayAlreadyInputCount(), 0);
    QVERIFY(writeFixture(TestEnv::configDir() + "upload-record-default.ini",
                                     ("[bakinputcount]\n" + today() + "=42\n").toUtf8()));
    // The count comes from the upload record's [bakinputcount] group, keyed by today's unpadded
    // date.
    QCOMPARE(Config::GetTodayAlreadyInputCount(), 42);
}

void TestConfigAccount::fcitxCandidateCount_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expected");
    // A missing file, a missing or commented-out key, or a non-number gives 5. Values above 9 are
    // capped at 9.
    QTest::newRow("missing file") << QByteArray() << 5;
    QTest::newRow("missing key")
        << QByteArray("[Output]\n# Candidate Word Number\n#CandidateWordNumber=5\n") << 5;
    QTest::newRow("7")
        << QByteArray("[Output]\n# Candidate Word Number\nCandidateWordNumber=7\nHalfPuncAfterNumber=True\n") << 7;
    QTest::newRow("10 becomes 9") << QByteArray("[Output]\nCandidateWordNumber=10\n") << 9;
    QTest::newRow("12 becomes 9") << QByteArray("[Output]\nCandidateWordNumber=12\n") << 9;
    QTest::newRow("not a number") << QByteArray("[Output]\nCandidateWordNumber=many\n") << 5;
}

void TestConfigAccount::fcitxCandidateCount()
{
    QFETCH(QByteArray, file);
    QFETCH(int, expected);
    if (!file.isEmpty())
        QVERIFY(writeFixture(Config::fcitxConfigFilePath(), file));
    QCOMPARE(Config::fcitxCandidateCount(), expected);
    // For a key the file lacks, fcitxConfigValue_Int returns the default given by the caller.
    QCOMPARE(Config::fcitxConfigValue_Int("Output/Missing", -3), -3);
    if (!file.isEmpty())
        QCOMPARE(TestEnv::readFile(Config::fcitxConfigFilePath()), file); // only read
}

void TestConfigAccount::packageInfo()
{
    // The staged installation's package information.
    QSettings package(Config::GetUpdaterIniPath(), QSettings::IniFormat);
    const QString os = package.value("package_info/os_type").toString();
    const QString cpu = package.value("package_info/cpu_type").toString();
    QString gotOs = "x", gotCpu = "y";
    // The getter returns true only when both values are present. It overwrites both arguments
    // either way, so "x" and "y" are replaced even when it returns false.
    QCOMPARE(Config::GetInputMethodInfo(gotOs, gotCpu), !os.isEmpty() && !cpu.isEmpty());
    QCOMPARE(gotOs, os);
    QCOMPARE(gotCpu, cpu);
}

void TestConfigAccount::candibarLogLine()
{
    // Each call appends one line ending in a newline. So two calls split into three parts, the
    // last of them empty.
    Config::WriteCandibarLog(QStringLiteral("hello 你好"));
    Config::WriteCandibarLog(QStringLiteral("again"));
    const QString text = QString::fromUtf8(TestEnv::readConfigFile("logs/quillon-candibar-log"));
    const QStringList lines = text.split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(2), QString());
    // The date is unpadded, the time has two digits per field, and a colon separates the timestamp
    // from the message.
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2} \\d{2}:\\d{2}:\\d{2}:(.*)$"));
    QCOMPARE(form.match(lines.at(0)).captured(1), QStringLiteral("hello 你好"));
    QCOMPARE(form.match(lines.at(1)).captured(1), QStringLiteral("again"));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestConfigAccount)
#include "tst_configaccount.moc"
