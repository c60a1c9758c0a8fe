// The professional word-library task against the fake server: the decision
// table, the checks on names and MD5s, and the selection it writes.

#include "config.h"
#include "fakeserver.h"
#include "librarylock.h"
#include "notafile.h"
#include "professwordlibupdatetask.h"
#include "serverfixture.h"
#include "serverrequest.h"
#include "settingsfault.h"
#include "takenworkfolder.h"
#include "testenv.h"
#include "unsavedautopublishrecord.h"
#include "userwltest.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSettings>
#include <QtTest>

class TestProfessTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void decisions_data();
    void decisions();
    void hostileNamesAreSkipped_data();
    void hostileNamesAreSkipped();
    void repeatedSelectionIsReduced();
    void selectionChangedMeanwhileIsKept();
    void libraryEnabledMeanwhileStaysEnabled_data();
    void libraryEnabledMeanwhileStaysEnabled();
    void untickedLibraryStaysUnticked_data();
    void untickedLibraryStaysUnticked();
    void selectionNotSavedIsEnabledLater_data();
    void selectionNotSavedIsEnabledLater();
    void unsavedSelectionNotRemembered_data();
    void unsavedSelectionNotRemembered();
    void unsavedSelectionIsMadeForItsLoginOnly();
    void unreachableListDoesNothing();
    void libraryHeldByAnotherWriterIsLeft();
    void noWorkFolderLeavesLibraries();
    void libraryNotAFileIsLeft_data();
    void libraryNotAFileIsLeft();

private:
    QJsonObject Entry(const QString& name, const QByteArray& data, bool autopublish, const QString& md5 = QString());
    void SetSelection(const QString& selection);
    QString Selection();
    void Run();
    // The server's list holds `name` as an "autopublish" library of
    // m_newLib, served at its download address; returns that address.
    QString Publish(const QString& name);
    static QString LogText();

    FakeServer m_server;
    QString m_installed;
    QStringList m_notices;
    ProfessWordlibUpdateTask::Hooks m_hooks;
    QByteArray m_newLib;
    QByteArray m_oldLib;
};

void TestProfessTask::initTestCase()
{
    FakeServer::Options options;
    options.lifetimeSec = 600;
    QVERIFY2(m_server.start(FakeServer::devScenario(), options), qPrintable(m_server.errorString()));
    QVERIFY(ServerFixture::Use(m_server));
    ServerRequest::SetWaitCapForTesting(3000);
    m_installed = TestEnv::tmpDir() + "/installed/";
    m_newLib = userwl::Lib({"心脏:xin'zang", "肝脏:gan'zang"});
    m_oldLib = userwl::Lib({"心脏:xin'zang"});
}

void TestProfessTask::init()
{
    QDir(m_installed).removeRecursively();
    QDir().mkpath(m_installed);
    QDir(Config::configDirPath() + "wordlib").removeRecursively();
    QFile::remove(UnsavedAutopublishRecord::Path());
    QFile::remove(TestEnv::configDir() + "logs/quillon-professupdatetask-log");
    m_notices.clear();
    m_hooks = ProfessWordlibUpdateTask::Hooks();
    m_hooks.installedDir = m_installed;
    m_hooks.notify = [this](const QString& name, const QVariant&) { m_notices << name; };
    SetSelection("");
    m_server.clearRequests();
}

QJsonObject TestProfessTask::Entry(const QString& name, const QByteArray& data, bool autopublish, const QString& md5)
{
    return QJsonObject{{"fileName", name},
                       {"viewName", name},
                       {"downloadUrl", m_server.url("/files/" + QString::number(qHash(name)) + ".uwl")},
                       {"type", "profess"},
                       {"md5", md5.isEmpty() ? userwl::Md5(data) : md5},
                       {"autopublish", autopublish ? "true" : "false"}};
}

void TestProfessTask::SetSelection(const QString& selection)
{
    Config::Instance()->SetSelectedWordlibs(selection);
    QVERIFY(Config::Instance()->SaveWordlibConfig());
}

QString TestProfessTask::Selection()
{
    Config::Instance()->LoadConfig();
    return Config::Instance()->SelectedWordlibs();
}

// A task object of its own for each round, as after a restart of the
// daemon: what one round leaves for the next is on disk.
void TestProfessTask::Run()
{
    ProfessWordlibUpdateTask task;
    task.SetHooks(m_hooks);
    task.RunCycle();
}

QString TestProfessTask::Publish(const QString& name)
{
    const QJsonObject entry = Entry(name, m_newLib, true);
    const QString download = QUrl(entry["downloadUrl"].toString()).path();
    [&] {
        QVERIFY(m_server.setScenario(QJsonObject{
            {"/taskapi/v1/dict/dictlist", FakeServer::json(QJsonArray{entry})},
            {download, FakeServer::bytes(m_newLib, {{"Content-Disposition", "attachment; filename=" + name + ".uwl"}})}}));
    }();
    return download;
}

QString TestProfessTask::LogText()
{
    return QString::fromUtf8(TestEnv::readFile(TestEnv::configDir() + "logs/quillon-professupdatetask-log"));
}

void TestProfessTask::decisions_data()
{
    QTest::addColumn<bool>("autopublish");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("local");        // none, installed-old, installed-new, cloud-new
    QTest::addColumn<bool>("wrongMd5");        // the download does not match the list
    QTest::addColumn<QString>("expectInstalled");   // none, old, new
    QTest::addColumn<QString>("expectCloud");       // none, new
    QTest::addColumn<bool>("expectSelected");
    QTest::addColumn<int>("notices");
    QTest::addColumn<bool>("recorded");   // the daemon's record: an earlier round's selection of it was not saved

    QTest::newRow("selected, installed, newer on server") << false << true << "installed-old" << false << "new" << "none" << true << 0 << false;
    QTest::newRow("selected, installed, same") << false << true << "installed-new" << false << "new" << "none" << true << 0 << false;
    QTest::newRow("selected, installed, download md5 wrong") << false << true << "installed-old" << true << "old" << "none" << true << 0 << false;
    QTest::newRow("selected, not installed") << false << true << "none" << false << "none" << "none" << true << 0 << false;
    QTest::newRow("not selected, installed") << false << false << "installed-old" << false << "old" << "none" << false << 0 << false;
    QTest::newRow("autopublish, new") << true << false << "none" << false << "none" << "new" << true << 1 << false;
    QTest::newRow("autopublish, new, recorded") << true << false << "none" << false << "none" << "new" << true << 1 << true;
    QTest::newRow("autopublish, already selected") << true << true << "none" << false << "none" << "new" << true << 0 << false;
    QTest::newRow("autopublish, download md5 wrong") << true << false << "none" << true << "none" << "none" << false << 0 << false;
    QTest::newRow("autopublish, download md5 wrong, recorded") << true << false << "none" << true << "none" << "none" << false << 0 << true;
    // Current and unselected: the user unticked it, or it was never
    // selected; either way it is the user's choice.
    QTest::newRow("autopublish, already in cloud") << true << false << "cloud-new" << false << "none" << "new" << false << 0 << false;
    // This daemon selected it and could not save that: selected now.
    QTest::newRow("autopublish, already in cloud, recorded") << true << false << "cloud-new" << false << "none" << "new" << true << 1 << true;
    QTest::newRow("autopublish, already in cloud and selected") << true << true << "cloud-new" << false << "none" << "new" << true << 0 << false;
    QTest::newRow("autopublish, already in cloud and selected, recorded") << true << true << "cloud-new" << false << "none" << "new" << true << 0 << true;
    QTest::newRow("autopublish, conflicts with installed") << true << false << "installed-old" << false << "old" << "none" << false << 0 << false;
    QTest::newRow("autopublish, conflicts with installed, recorded") << true << false << "installed-old" << false << "old" << "none" << false << 0 << true;
}

void TestProfessTask::decisions()
{
    QFETCH(bool, autopublish);
    QFETCH(bool, selected);
    QFETCH(QString, local);
    QFETCH(bool, wrongMd5);
    QFETCH(QString, expectInstalled);
    QFETCH(QString, expectCloud);
    QFETCH(bool, expectSelected);
    QFETCH(int, notices);
    QFETCH(bool, recorded);

    const QString name = "med";
    const QString file = name + ".uwl";
    const QString cloud = Config::configDirPath() + "wordlib/cloud/" + file;
    if (recorded)
        QVERIFY(UnsavedAutopublishRecord().Remember(file));
    if (local == "installed-old")
        QVERIFY(userwl::Write(m_installed + file, m_oldLib));
    else if (local == "installed-new")
        QVERIFY(userwl::Write(m_installed + file, m_newLib));
    else if (local == "cloud-new")
        QVERIFY(userwl::Write(cloud, m_newLib));
    if (selected)
        SetSelection(",other.uwl," + file);

    const QJsonObject entry = Entry(name, m_newLib, autopublish, wrongMd5 ? userwl::Md5("else") : QString());
    const QString path = QUrl(entry["downloadUrl"].toString()).path();
    QVERIFY(m_server.setScenario(QJsonObject{
        {"/taskapi/v1/dict/dictlist", FakeServer::json(QJsonArray{entry})},
        {path, FakeServer::bytes(m_newLib, {{"Content-Disposition", "attachment; filename=" + file}})}}));

    Run();

    auto content = [](const QString& p) { return QFileInfo::exists(p) ? userwl::Read(p) : QByteArray("none"); };
    const QByteArray installed = content(m_installed + file);
    QCOMPARE(installed, expectInstalled == "new" ? m_newLib : expectInstalled == "old" ? m_oldLib : QByteArray("none"));
    QCOMPARE(content(cloud), expectCloud == "new" ? m_newLib : QByteArray("none"));
    QCOMPARE(Selection().split(',').contains(file), expectSelected);
    QCOMPARE(m_notices.size(), notices);
    // The record goes once a saved selection holds the library.
    QCOMPARE(UnsavedAutopublishRecord().Holds(file), recorded && !expectSelected);
    // A replaced library is kept under the professional download's own
    // backup name, and under no other.
    if (local == "installed-old" && expectInstalled == "new")
        QCOMPARE(userwl::Read(m_installed + file + ".bak.tools"), m_oldLib);
    else
        QVERIFY(!QFileInfo::exists(m_installed + file + ".bak.tools"));
    QVERIFY(!QFileInfo::exists(m_installed + file + ".bak"));
    QVERIFY(!QFileInfo::exists(cloud + ".bak"));
}

void TestProfessTask::hostileNamesAreSkipped_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("../user") << "../user";
    QTest::newRow("a/b") << "a/b";
    QTest::newRow("comma") << "x,y";
    QTest::newRow("user") << "user";
    QTest::newRow("sys") << "sys";
    QTest::newRow("syscloud") << "syscloud";
    QTest::newRow("two levels up") << "../../x";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("line break") << "a\nb";
    QTest::newRow("empty") << "";
}

void TestProfessTask::hostileNamesAreSkipped()
{
    QFETCH(QString, name);
    const QByteArray userLib = userwl::Lib(userwl::LocalWords());
    const QString userPath = Config::configDirPath() + "wordlib/user.uwl";
    QVERIFY(userwl::Write(userPath, userLib));
    const QJsonObject entry = Entry(name, m_newLib, true);
    QVERIFY(m_server.setScenario(QJsonObject{
        {"/taskapi/v1/dict/dictlist", FakeServer::json(QJsonArray{entry})},
        {"/files/*", FakeServer::bytes(m_newLib, {{"Content-Disposition", "attachment; filename=x.uwl"}})}}));
    Run();
    QCOMPARE(m_server.requests("/taskapi/v1/dict/dictlist").size(), 1);
    QCOMPARE(m_server.requestCount(), 1);   // nothing downloaded
    QCOMPARE(userwl::Read(userPath), userLib);
    QCOMPARE(Selection(), QString());
    QVERIFY(m_notices.isEmpty());
}

void TestProfessTask::repeatedSelectionIsReduced()
{
    SetSelection(",a.uwl,a.uwl,b.uwl,a.uwl");
    QVERIFY(m_server.setScenario(QJsonObject{{"/taskapi/v1/dict/dictlist", FakeServer::json(QJsonArray())}}));
    Run();
    QCOMPARE(Selection(), QString(",a.uwl,b.uwl"));
    QCOMPARE(m_notices, QStringList{"loadWordlib"});
}

void TestProfessTask::selectionChangedMeanwhileIsKept()
{
    const QJsonObject entry = Entry("med", m_newLib, true);
    QVERIFY(m_server.setScenario(QJsonObject{
        {"/taskapi/v1/dict/dictlist", FakeServer::json(QJsonArray{entry})},
        {QUrl(entry["downloadUrl"].toString()).path(),
         FakeServer::bytes(m_newLib, {{"Content-Disposition", "attachment; filename=med.uwl"}})}}));
    // The settings tool saves another selection while the library downloads.
    m_hooks.beforeSelectionWrite = [] {
        QSettings settings(Config::configFilePath(), QSettings::IniFormat);
        settings.setValue("wordlib/selected_wordlibs", ",chosen.uwl");
        settings.sync();
    };
    Run();
    QCOMPARE(Selection(), QString(",chosen.uwl,med.uwl"));
}

void TestProfessTask::libraryEnabledMeanwhileStaysEnabled_data()
{
    QTest::addColumn<bool>("windowSelects");  // the window changed the selection as well
    QTest::newRow("the window changed another setting") << false;
    QTest::newRow("the window changed the selection too: its later save wins") << true;
}

// A settings window opened before the round enables a library: its 应用
// afterwards writes what the window changed and keeps the library enabled.
void TestProfessTask::libraryEnabledMeanwhileStaysEnabled()
{
    QFETCH(bool, windowSelects);
    SetSelection(",other.uwl");
    // The settings tool's store, a process of its own in life.
    Config window;
    const QJsonObject entry = Entry("med", m_newLib, true);
    QVERIFY(m_server.setScenario(QJsonObject{
        {"/taskapi/v1/dict/dictlist", FakeServer::json(QJsonArray{entry})},
        {QUrl(entry["downloadUrl"].toString()).path(),
         FakeServer::bytes(m_newLib, {{"Content-Disposition", "attachment; filename=med.uwl"}})}}));
    Run();
    QCOMPARE(Selection(), QString(",other.uwl,med.uwl"));

    window.SetPanelFontsize(20);
    if (windowSelects)
        window.SetSelectedWordlibs(",other.uwl,mine.uwl");
    QVERIFY(window.SaveConfig());
    QVERIFY(window.SaveWordlibConfig());
    QCOMPARE(Selection(), windowSelects ? QString(",other.uwl,mine.uwl") : QString(",other.uwl,med.uwl"));
    QCOMPARE(Config::Instance()->GetPanelFontsize(), 20);
}

void TestProfessTask::untickedLibraryStaysUnticked_data()
{
    QTest::addColumn<bool>("fetchedFirst");  // a round fetched and selected it before the user unticked it
    QTest::newRow("current in the cloud folder, never selected") << false;
    QTest::newRow("selected by a round's download, then unticked") << true;
}

// An "autopublish" library the user unticked on the word-library page
// stays unticked in every later round, each in a task object of its own as
// after a restart of the daemon, and the engine hears of nothing.
void TestProfessTask::untickedLibraryStaysUnticked()
{
    QFETCH(bool, fetchedFirst);
    const QString file = "autopub.uwl";
    const QString download = Publish("autopub");
    SetSelection(",a.uwl,b.uwl");
    if (fetchedFirst) {
        Run();
        QCOMPARE(Selection(), QString(",a.uwl,b.uwl," + file));
        QCOMPARE(m_notices, QStringList{"loadWordlib"});
        m_notices.clear();
        SetSelection(",a.uwl,b.uwl");
    } else {
        QVERIFY(userwl::Write(Config::configDirPath() + "wordlib/cloud/" + file, m_newLib));
    }
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        Run();
        QCOMPARE(Selection(), QString(",a.uwl,b.uwl"));
    }
    QCOMPARE(m_notices, QStringList());
    QCOMPARE(m_server.requests(download).size(), fetchedFirst ? 1 : 0);
    QCOMPARE(LogText().count(file + " local alreay has cloud wordlib"), kRounds);
    // Nothing failed: the daemon's record was never written.
    QVERIFY(!QFileInfo::exists(UnsavedAutopublishRecord::Path()));
}

void TestProfessTask::selectionNotSavedIsEnabledLater_data()
{
    QTest::addColumn<SettingsFault::Kind>("kind");
    QTest::newRow("read-only") << SettingsFault::Kind::ReadOnly;
    QTest::newRow("lock held") << SettingsFault::Kind::LockHeld;
}

// A round whose selection the settings file does not take (the repeated
// name it removes, the library it enables) logs why and tells the engine
// nothing; the next round, in a task object of its own as after a restart,
// finds the library current in the cloud folder and, from the daemon's
// record, enables it without fetching it again. Saved, the selection is the
// user's: unticked afterwards, the library stays unticked.
void TestProfessTask::selectionNotSavedIsEnabledLater()
{
    QFETCH(SettingsFault::Kind, kind);
    if (SettingsFault::CannotBeMade(kind))
        QSKIP("root writes to a read-only file; this row runs as another user");
    const QString path = Config::configFilePath();
    const QString log = TestEnv::configDir() + "logs/quillon-professupdatetask-log";
    QFile::remove(log);
    SetSelection(",other.uwl,other.uwl");
    const QByteArray before = TestEnv::readFile(path);
    const QJsonObject entry = Entry("med", m_newLib, true);
    const QString download = QUrl(entry["downloadUrl"].toString()).path();
    QVERIFY(m_server.setScenario(QJsonObject{
        {"/taskapi/v1/dict/dictlist", FakeServer::json(QJsonArray{entry})},
        {download, FakeServer::bytes(m_newLib, {{"Content-Disposition", "attachment; filename=med.uwl"}})}}));
    {
        SettingsFault fault(kind, path);
        QVERIFY(fault.active());
        Run();
    }
    QCOMPARE(TestEnv::readFile(path), before);
    QCOMPARE(userwl::Read(Config::configDirPath() + "wordlib/cloud/med.uwl"), m_newLib);
    QCOMPARE(m_notices, QStringList());
    QString text = QString::fromUtf8(TestEnv::readFile(log));
    const QString why = SettingsFault::Why(kind, path);
    QVERIFY2(text.contains("repeated wordlib names not removed, the selection was not saved:" + why), qPrintable(text));
    QVERIFY2(text.contains("autopublish wordlib:med.uwl not enabled, the selection was not saved:" + why),
             qPrintable(text));
    QVERIFY2(!text.contains("make autopublish wordlib:med.uwl work"), qPrintable(text));

    // The daemon's own record, not the selection, says what is still to do.
    QVERIFY(UnsavedAutopublishRecord().Holds("med.uwl"));
    QVERIFY2(!TestEnv::readFile(UnsavedAutopublishRecord::Path()).contains("other"),
             TestEnv::readFile(UnsavedAutopublishRecord::Path()).constData());

    Run();
    QCOMPARE(Selection(), QString(",other.uwl,med.uwl"));
    QCOMPARE(m_notices, QStringList({"loadWordlib", "loadWordlib"}));
    QCOMPARE(m_server.requests(download).size(), 1);
    text = QString::fromUtf8(TestEnv::readFile(log));
    QVERIFY2(text.contains("med.uwl local alreay has cloud wordlib"), qPrintable(text));
    QVERIFY2(text.contains("make autopublish wordlib:med.uwl work"), qPrintable(text));
    QVERIFY(!UnsavedAutopublishRecord().Holds("med.uwl"));

    // Made and saved, the selection is the user's again: unticked, the
    // library stays unticked.
    SetSelection(",other.uwl");
    for (int round = 0; round < 2; ++round) {
        Run();
        QCOMPARE(Selection(), QString(",other.uwl"));
    }
    QCOMPARE(m_notices, QStringList({"loadWordlib", "loadWordlib"}));
    QCOMPARE(m_server.requests(download).size(), 1);
}

void TestProfessTask::unsavedSelectionNotRemembered_data()
{
    QTest::addColumn<SettingsFault::Kind>("kind");  // the record's fault
    QTest::newRow("a FIFO in the record's place") << SettingsFault::Kind::Fifo;
    QTest::newRow("the record's lock held by another program") << SettingsFault::Kind::LockHeld;
}

// Where the record of a selection that was not saved cannot be saved either,
// the log says so, nothing waits on the record, and a later round leaves
// the library unselected as the user may have left it.
void TestProfessTask::unsavedSelectionNotRemembered()
{
    QFETCH(SettingsFault::Kind, kind);
    const QString path = Config::configFilePath();
    const QString record = UnsavedAutopublishRecord::Path();
    SetSelection(",other.uwl");
    const QByteArray before = TestEnv::readFile(path);
    Publish("med");
    {
        SettingsFault selectionFault(SettingsFault::Kind::LockHeld, path);
        SettingsFault recordFault(kind, record);
        QVERIFY(selectionFault.active());
        QVERIFY(recordFault.active());
        Run();
        QCOMPARE(notafile::What(record), QString(kind == SettingsFault::Kind::Fifo ? "FIFO" : "nothing"));
    }
    QCOMPARE(TestEnv::readFile(path), before);
    QCOMPARE(m_notices, QStringList());
    const QString text = LogText();
    QVERIFY2(text.contains("autopublish wordlib:med.uwl not enabled, the selection was not saved:"
                           + SettingsFault::Why(SettingsFault::Kind::LockHeld, path)),
             qPrintable(text));
    QVERIFY2(text.contains("autopublish wordlib:med.uwl not remembered for a later round, the record was not saved:"
                           + SettingsFault::Why(kind, record)),
             qPrintable(text));

    Run();
    QCOMPARE(Selection(), QString(",other.uwl"));
    QCOMPARE(m_notices, QStringList());
    QVERIFY(!UnsavedAutopublishRecord().Holds("med.uwl"));
}

// The record is kept per selection: a library whose selection was not saved
// for one login is selected again for that login only, not in the
// selection used while logged out, which the user may have left without it.
void TestProfessTask::unsavedSelectionIsMadeForItsLoginOnly()
{
    const QString state = Config::StateConfigPath();
    const auto logIn = [](bool in) {
        QVERIFY(Config::SetLoginId("alice"));
        QVERIFY(Config::SetIsLogin(in ? 1 : 0));
    };
    const auto logOut = qScopeGuard([&] { Config::SetIsLogin(0); });
    logIn(true);
    SetSelection(",mine.uwl");
    const QString alice = Config::configFilePath();
    QVERIFY(alice != state);
    Publish("med");
    {
        SettingsFault fault(SettingsFault::Kind::LockHeld, alice);
        QVERIFY(fault.active());
        Run();
    }
    QVERIFY(UnsavedAutopublishRecord().Holds("med.uwl"));

    logIn(false);
    SetSelection(",a.uwl");
    Run();
    QCOMPARE(Selection(), QString(",a.uwl"));
    QVERIFY(!UnsavedAutopublishRecord().Holds("med.uwl"));
    QCOMPARE(m_notices, QStringList());

    logIn(true);
    QVERIFY(UnsavedAutopublishRecord().Holds("med.uwl"));
    Run();
    QCOMPARE(Selection(), QString(",mine.uwl,med.uwl"));
    QCOMPARE(m_notices, QStringList{"loadWordlib"});
    QVERIFY(!UnsavedAutopublishRecord().Holds("med.uwl"));
}

void TestProfessTask::unreachableListDoesNothing()
{
    SetSelection(",med.uwl");
    QVERIFY(userwl::Write(m_installed + "med.uwl", m_oldLib));
    QVERIFY(m_server.setScenario(QJsonObject{{"/taskapi/v1/dict/dictlist", FakeServer::status(500)}}));
    Run();
    QCOMPARE(userwl::Read(m_installed + "med.uwl"), m_oldLib);
    QCOMPARE(Selection().split(',').contains("pub.uwl"), false);
    QVERIFY(m_notices.isEmpty());
}

// Another program holds the library: the task does not replace it until the
// lock is free.
void TestProfessTask::libraryHeldByAnotherWriterIsLeft()
{
    const QString file = "med.uwl";
    QVERIFY(userwl::Write(m_installed + file, m_oldLib));
    SetSelection("," + file);
    const QJsonObject entry = Entry("med", m_newLib, false);
    QVERIFY(m_server.setScenario(QJsonObject{
        {"/taskapi/v1/dict/dictlist", FakeServer::json(QJsonArray{entry})},
        {QUrl(entry["downloadUrl"].toString()).path(),
         FakeServer::bytes(m_newLib, {{"Content-Disposition", "attachment; filename=" + file}})}}));
    m_hooks.lockWaitMs = 100;
    LibraryLock held(m_installed + file);
    QVERIFY(held.Acquire(0));
    Run();
    QCOMPARE(userwl::Read(m_installed + file), m_oldLib);
    held.Release();
    Run();
    QCOMPARE(userwl::Read(m_installed + file), m_newLib);
}

// The shared work folder and this user's fallback are both taken by another
// user: the task logs, for each library, that it was not downloaded and
// why, fetches nothing it could not keep, and leaves every library and the
// selection as they were.
void TestProfessTask::noWorkFolderLeavesLibraries()
{
    if (!TakenWorkFolder::possible())
        QSKIP("needs root to give the work folders to another user");
    TakenWorkFolder taken(TakenWorkFolder::Fallback::OtherUsers);
    QVERIFY2(taken.error().isEmpty(), qPrintable(taken.error()));
    const QString log = TestEnv::configDir() + "logs/quillon-professupdatetask-log";
    QFile::remove(log);
    QVERIFY(userwl::Write(m_installed + "med.uwl", m_oldLib));
    SetSelection(",med.uwl");
    const QJsonObject selected = Entry("med", m_newLib, false);
    const QJsonObject published = Entry("pub", m_newLib, true);
    QVERIFY(m_server.setScenario(QJsonObject{
        {"/taskapi/v1/dict/dictlist", FakeServer::json(QJsonArray{selected, published})},
        {QUrl(selected["downloadUrl"].toString()).path(), FakeServer::bytes(m_newLib)},
        {QUrl(published["downloadUrl"].toString()).path(), FakeServer::bytes(m_newLib)}}));

    Run();

    QCOMPARE(userwl::Read(m_installed + "med.uwl"), m_oldLib);
    QVERIFY(!QFileInfo::exists(Config::configDirPath() + "wordlib/cloud/pub.uwl"));
    QCOMPARE(Selection().split(',').contains("pub.uwl"), false);
    QCOMPARE(m_notices, QStringList());
    QCOMPARE(m_server.requests().size(), 1);
    const QString text = QString::fromUtf8(TestEnv::readFile(log));
    for (const char* name : {"med.uwl", "pub.uwl"}) {
        const QString line = QStringLiteral("%1 not downloaded, work directory unusable:refusing work directory %2: it "
                                            "belongs to another user")
                                 .arg(QLatin1String(name), QDir::cleanPath(TakenWorkFolder::fallback()));
        QVERIFY2(text.contains(line), qPrintable(text));
    }
    QCOMPARE(TakenWorkFolder::sharedEntries(), QStringList());
}

void TestProfessTask::libraryNotAFileIsLeft_data()
{
    // "cloud": an autopublished library's copy in the cloud folder;
    // "installed": a selected library where it is installed.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("kind");
    for (const char* place : {"cloud", "installed"}) {
        // (A link to a device would be locked where it leads.)
        for (const char* kind : {"FIFO", "link to a FIFO"})
            QTest::addRow("%s: a %s", place, kind) << QString::fromLatin1(place) << QString::fromLatin1(kind);
    }
}

// Something that is no regular file stands in a library's place (a FIFO
// nobody writes into, or a link to one): the round never waits on it, its
// digest counts as none, the library fetched is not put there and the log
// says why; the selection and the place stay as they were.
void TestProfessTask::libraryNotAFileIsLeft()
{
    QFETCH(QString, place);
    QFETCH(QString, kind);
    const QString log = TestEnv::configDir() + "logs/quillon-professupdatetask-log";
    QFile::remove(log);
    const bool cloud = place == QLatin1String("cloud");
    const QString file = cloud ? QStringLiteral("pub.uwl") : QStringLiteral("med.uwl");
    const QString path = (cloud ? Config::configDirPath() + "wordlib/cloud/" : m_installed) + file;
    SetSelection(cloud ? QString() : "," + file);
    const QJsonObject entry = Entry(file.section('.', 0, 0), m_newLib, cloud);
    QVERIFY(m_server.setScenario(QJsonObject{
        {"/taskapi/v1/dict/dictlist", FakeServer::json(QJsonArray{entry})},
        {QUrl(entry["downloadUrl"].toString()).path(),
         FakeServer::bytes(m_newLib, {{"Content-Disposition", "attachment; filename=" + file}})}}));
    const notafile::InPlace standing(path, kind);
    QVERIFY(standing.made());

    Run();

    QCOMPARE(notafile::What(path), kind);
    QCOMPARE(Selection(), cloud ? QString() : "," + file);
    QCOMPARE(m_notices, QStringList());
    const QString text = QString::fromUtf8(TestEnv::readFile(log));
    QVERIFY2(text.contains(QStringLiteral("is not a regular file")), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestProfessTask)
#include "tst_professtask.moc"
