// The shared helpers of the settings tool, the daemon and the updater.
#include "config.h"
#include "leftoversweep.h"
#include "atomicfile.h"
#include "librarylock.h"
#include "processrunner.h"
#include "tempfilelock.h"
#include "utils.h"
#include "zip.h"

#include "envoverride.h"
#include "fakeserver.h"
#include "filesizelimit.h"
#include "notafile.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The digest GetFileMD5 gives for an empty file, as versionAndMd5 checks. The client-id rows also
// expect it whenever no interface qualifies, so both tests rely on the same constant.
const QString kEmptyMd5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");

// Returns the whole file, or the marker "<missing>" when it cannot be opened. A file that is
// absent therefore never compares equal to expected content, not even to empty content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent directories first, so callers can name paths several levels deep. The result
// of mkpath is ignored because a failure there surfaces as a failed open. The function returns
// true only when every byte was written.
bool writeAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Writes the login flag and id that the phrase-path getters read. A null id removes the key, so
// "logged in without an id" is a real case rather than an id stored as an empty string. sync()
// flushes to disk so that a separate QSettings opened by the code under test sees the values.
void setLoginState(int login, const QString& id)
{
    QSettings state(Config::StateConfigPath(), QSettings::IniFormat);
    state.setValue(QStringLiteral("account/login"), login);
    if (id.isNull())
        state.remove(QStringLiteral("account/loginid"));
    else
        state.setValue(QStringLiteral("account/loginid"), id);
    state.sync();
}

// Probes by running `unshare -n true` with a 10 s limit. It succeeds only where this process may
// create a network namespace, and callers skip instead of failing otherwise.
bool canUseNetworkNamespace()
{
    return ProcessRunner::run(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")}, 10000)
        .succeeded();
}

} // namespace

// Registers the record type so that a QList of it can be a data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Utils::InterfaceRecord)

class TestUtils : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void deadLibraryDownloadsAreRemoved();
    void deadPageDownloadsAreRemoved();

    void configDirPath_data();
    void configDirPath();
    void tmpDir_data();
    void tmpDir();
    void fixedPaths();
    void makeDir();

    void clientIdFromInterfaces_data();
    void clientIdFromInterfaces();
    void clientIdOfThisMachine();
    void clientIdInNetworkNamespace();

    void tlsReachesProductServer();
    void tlsRefusesOtherCa();

    void versionAndMd5();
    void notAFileIsNeverWaitedOn_data();
    void notAFileIsNeverWaitedOn();
    void copyFileForce();
    void copyFileForceFailureKeepsDestination();
    void isValidWordLibFile_data();
    void isValidWordLibFile();
    void depressedZlibFile();

    void validUrl_data();
    void validUrl();
    void isNewerVersion_data();
    void isNewerVersion();
    void hasNewVersion();

    void isProcessOn_data();
    void isProcessOn();
    void processHelpersWithoutPrograms();
    void killProcessByName();

    void writeLogToFile();
    void segvHandlerWritesDump();

    void addSystemExtraParamer_data();
    void addSystemExtraParamer();
    void addSystemExtraParamerWithInstalledValues();
    void osTypeIndex_data();
    void osTypeIndex();

    void phrasePathsLoggedOut();
    void phrasePathsLoggedIn();
    void phrasePathsIgnoreUnsafeLoginId();

private:
    // One scratch directory for the whole run, deleted with the object. Each test writes under its
    // own subdirectory, so rows and tests do not see each other's files.
    QTemporaryDir m_tmp;
};

void TestUtils::initTestCase()
{
    TestEnv::requireIsolation();
    // The scratch directory must exist before any test builds paths under it.
    QVERIFY(m_tmp.isValid());
}

void TestUtils::cleanup()
{
    // Runs after every test function, so a login state written by a phrase test cannot change the
    // paths seen by later tests.
    QFile::remove(Config::StateConfigPath());
}

// ---------------------------------------------------------------- paths

void TestUtils::configDirPath_data()
{
    // A null array means the variable is unset, while an empty array means it is set to "".
    // EnvOverride receives both, so the two fallback rows really differ in the environment.
    QTest::addColumn<QByteArray>("value");  // null: unset
    QTest::addColumn<QString>("expected");
    const QString home = TestEnv::home();
    // A trailing slash is normalised away, e.g. "/cfg/home/" and "/cfg/home" both give
    // "/cfg/home/fcitx-quillon/". Unset and empty both fall back to home + "/.config/".
    QTest::newRow("without slash") << QByteArray("/cfg/home") << "/cfg/home/fcitx-quillon/";
    QTest::newRow("with slash") << QByteArray("/cfg/home/") << "/cfg/home/fcitx-quillon/";
    QTest::newRow("unset") << QByteArray() << home + "/.config/fcitx-quillon/";
    QTest::newRow("empty") << QByteArray("") << home + "/.config/fcitx-quillon/";
}

void TestUtils::configDirPath()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    EnvOverride env("XDG_CONFIG_HOME", value);
    QCOMPARE(Utils::GetConfigDirPath(), expected);
    // Both helpers must agree for every row, including the fallback rows.
    QCOMPARE(Config::configDirPath(), expected);  // one authority for both
    // Derived paths are built by appending to the config directory, so they follow the environment
    // variable too.
    QCOMPARE(Utils::GetCategoryWordlibPath(), expected + "wordlib/category/");
    QCOMPARE(Utils::GetSaveNewVersionInfoPath(), expected + "new_version_info.ini");
}

void TestUtils::tmpDir_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    // Same normalisation as the config directory: "/c/cache/" and "/c/cache" both end in exactly
    // one "/quillon/".
    QTest::newRow("without slash") << QByteArray("/c/cache") << "/c/cache/quillon/";
    QTest::newRow("with slash") << QByteArray("/c/cache/") << "/c/cache/quillon/";
    // Test builds put the shared "/tmp" in the test's own TMPDIR.
    QTest::newRow("unset") << QByteArray() << QDir::tempPath() + "/quillon/";
    // An empty value is treated like an unset one, not as the current directory.
    QTest::newRow("empty") << QByteArray("") << QDir::tempPath() + "/quillon/";
}

void TestUtils::tmpDir()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    EnvOverride env("XDG_CACHE_HOME", value);
    // EnvOverride lives until the end of the row, so the variable is restored before the next row.
    QCOMPARE(Utils::GetTmpDir(), expected);
}

void TestUtils::fixedPaths()
{
    // These paths do not depend on XDG variables; they must match the directories TestEnv set up.
    QCOMPARE(Utils::GetQuillONInstallDirPath(), TestEnv::dataDir());
    QCOMPARE(Utils::GetBinFilePath(), TestEnv::binDir());
    QCOMPARE(Utils::GetInstalledWordlibPath(), TestEnv::dataDir() + "wordlib/");
    QString tool = Utils::GetWordlibToolPath();
    QCOMPARE(tool, TestEnv::binDir() + "quillon-wl-tool");
    // AppendFrameSuffix changes its argument in place and appends a hyphenated suffix to the tool
    // name.
    Utils::AppendFrameSuffix(tool);
    QCOMPARE(tool, TestEnv::binDir() + "quillon-wl-tool-fcitx");
    QCOMPARE(Utils::GetUserHomeLocation(), TestEnv::home());
}

void TestUtils::makeDir()
{
    const QString base = m_tmp.path();
    // An existing directory counts as success. A nested path with a trailing slash creates every
    // missing level.
    QVERIFY(Utils::MakeDir(base));
    QVERIFY(Utils::MakeDir(base + "/x/y/z/"));
    QVERIFY(QFileInfo(base + "/x/y/z").isDir());
    QVERIFY(writeAll(base + "/file", "x"));
    // Fails when a component of the path is a regular file rather than a directory.
    QVERIFY(!Utils::MakeDir(base + "/file/sub"));
}

// ---------------------------------------------------------------- client id

void TestUtils::clientIdFromInterfaces_data()
{
    using R = Utils::InterfaceRecord;
    // Builds one interface record from the three flags and a textual hardware address.
    auto rec = [](bool up, bool running, bool loopback, const char* mac) {
        R r;
        r.up = up;
        r.running = running;
        r.loopback = loopback;
        r.hardwareAddress = QString::fromLatin1(mac);
        return r;
    };
    QTest::addColumn<QList<R>>("interfaces");
    QTest::addColumn<QString>("expected");
    // A loopback interface that is up and running still never counts towards the id.
    const R lo = rec(true, true, true, "00:00:00:00:00:00");
    QTest::newRow("no interface") << QList<R>() << kEmptyMd5;
    QTest::newRow("loopback only") << QList<R>{lo} << kEmptyMd5;
    // An interface must be both up and running: down-and-not-running and up-but-not-running are
    // both skipped, so the digest is the empty one.
    QTest::newRow("down or not running")
        << QList<R>{lo, rec(false, false, false, "AA:BB:CC:DD:EE:FF"), rec(true, false, false, "AA:BB:CC:DD:EE:01")}
        << kEmptyMd5;
    // The second record is running but not up, so it is skipped. The third is the first up,
    // running, non-loopback interface, so only its address feeds the digest and the fourth is
    // ignored.
    QTest::newRow("first qualifying wins")
        << QList<R>{lo, rec(false, true, false, "AA:BB:CC:DD:EE:FF"), rec(true, true, false, "00:1A:2B:3C:4D:5E"),
                    rec(true, true, false, "11:22:33:44:55:66")}
        << "64ef59ed159b1cfd56057da3b82a7677";
}

void TestUtils::clientIdFromInterfaces()
{
    QFETCH(QList<Utils::InterfaceRecord>, interfaces);
    QFETCH(QString, expected);
    QCOMPARE(Utils::ClientIdFromInterfaces(interfaces), expected);
}

void TestUtils::clientIdOfThisMachine()
{
    const QString id = Utils::GethostMac();
    // The id is 32 lowercase hex characters. The second call must return the same value, so the id
    // is stable within a process.
    QVERIFY2(QRegularExpression(QStringLiteral("\\A[0-9a-f]{32}\\z")).match(id).hasMatch(), qPrintable(id));
    QCOMPARE(Utils::GethostMac(), id);
}

void TestUtils::clientIdInNetworkNamespace()
{
    if (!canUseNetworkNamespace())
        QSKIP("network namespaces are not available here");
    // The probe program is named by a build macro. Its "client-id" mode prints this machine's id
    // on standard output.
    const QString probe = QStringLiteral(QUILLON_UTILS_PROBE);
    // Only a loopback interface that is down.
    ProcessResult r = ProcessRunner::run(QStringLiteral("unshare"),
                                         {QStringLiteral("-n"), probe, QStringLiteral("client-id")}, 20000);
    QVERIFY2(r.succeeded(), r.standardError.constData());
    // A fresh network namespace holds only a loopback interface that is down, so nothing qualifies
    // and the id is the empty digest.
    QCOMPARE(QString::fromLatin1(r.standardOutput.trimmed()), kEmptyMd5);

    // A known hardware address on every interface that is up and running.
    const QString script = QStringLiteral(
        "ip link add v0 type veth peer name v1 || exit 77\n"
        "ip link set v0 address 02:1a:2b:3c:4d:5e && ip link set v1 address 02:1a:2b:3c:4d:5e\n"
        "ip link set v0 up && ip link set v1 up || exit 77\n"
        "i=0; while [ $i -lt 50 ] && ! ip link show v0 | grep -q LOWER_UP; do sleep 0.1; i=$((i+1)); done\n"
        "exec \"$0\" client-id\n");
    // With sh -c, the argument after the script becomes $0, so `exec "$0" client-id` runs the
    // probe inside the new namespace.
    r = ProcessRunner::run(QStringLiteral("unshare"),
                           {QStringLiteral("-n"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, probe},
                           20000);
    // 77 is only read as a skip when the process finished normally; a crash or timeout still fails
    // at the next check.
    if (r.status == ProcessResult::Status::Finished && r.exitCode == 77)
        QSKIP("cannot create a veth pair here");
    QVERIFY2(r.succeeded(), r.standardError.constData());
    QCOMPARE(QString::fromLatin1(r.standardOutput.trimmed()), QStringLiteral("ec4dbfed24b39dbe1e84fa559632a642"));
}

// ---------------------------------------------------------------- TLS

namespace {

// GET `url` with the product TLS configuration; the reply's error.
QNetworkReply::NetworkError fetch(const QString& url, QByteArray* body)
{
    // Each call gets its own manager, and the reply is deleted before the manager goes out of
    // scope at the end of the call.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // The request carries exactly the TLS configuration the product code hands out, so this
    // measures that configuration and not Qt defaults.
    request.setSslConfiguration(Utils::GetQsslConfig());
    QNetworkReply* reply = manager.get(request);
    // The spy is attached right after get(), before any event loop runs, so the finished signal
    // cannot be missed.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // wait() runs the event loop for up to 30 s. On timeout the reply is aborted and deleted, and
    // TimeoutError is returned instead of the reply's own error.
    if (!finished.wait(30000)) {
        reply->abort();
        delete reply;
        return QNetworkReply::TimeoutError;
    }
    if (body)
        *body = reply->readAll();
    // The error is read before the reply is deleted; afterwards it could not be read.
    const QNetworkReply::NetworkError error = reply->error();
    delete reply;
    return error;
}

} // namespace

void TestUtils::tlsReachesProductServer()
{
    const QSslConfiguration config = Utils::GetQsslConfig();
    // The configuration trusts exactly one CA certificate, verifies the peer, and allows only TLS
    // 1.2 or later.
    QCOMPARE(config.caCertificates().size(), 1);
    QCOMPARE(config.peerVerifyMode(), QSslSocket::VerifyPeer);
    QCOMPARE(config.protocol(), QSsl::TlsV1_2OrLater);

    // The server answers /ping with "pong". The NoError expected below shows that its default
    // certificate passes the product configuration.
    FakeServer server(QJsonObject{{QStringLiteral("/ping"), FakeServer::text(QStringLiteral("pong"))}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QByteArray body;
    QCOMPARE(fetch(server.url(QStringLiteral("/ping")), &body), QNetworkReply::NoError);
    QCOMPARE(body, QByteArray("pong"));
}

void TestUtils::tlsRefusesOtherCa()
{
    // Cert::Other makes the server present a certificate that the product configuration must
    // reject.
    FakeServer server(QJsonObject{{QStringLiteral("/ping"), FakeServer::text(QStringLiteral("pong"))}},
                      FakeServer::Cert::Other);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QByteArray body;
    const QNetworkReply::NetworkError error = fetch(server.url(QStringLiteral("/ping")), &body);
    // The handshake fails, so no body arrives and the server never counts a request: the
    // connection is cut before any HTTP is exchanged.
    QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
    QVERIFY(body.isEmpty());
    QCOMPARE(server.requestCount(), 0);
}

// ---------------------------------------------------------------- files

void TestUtils::versionAndMd5()
{
    // The version is the trimmed content of version.txt in the data directory. The non-empty check
    // stops two empty values from passing as equal.
    QCOMPARE(Utils::GetVersion(), QString::fromUtf8(readAll(TestEnv::dataDir() + "version.txt")).trimmed());
    QVERIFY(!Utils::GetVersion().isEmpty());

    const QString dir = m_tmp.path() + "/md5";
    QVERIFY(writeAll(dir + "/abc", "abc"));
    QVERIFY(writeAll(dir + "/empty", ""));
    QCOMPARE(Utils::GetFileMD5(dir + "/abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    QCOMPARE(Utils::GetFileMD5(dir + "/empty"), kEmptyMd5);
    // A missing file yields an empty string, not the empty-input digest, so it cannot be mistaken
    // for an empty file.
    QCOMPARE(Utils::GetFileMD5(dir + "/missing"), QString());
}

void TestUtils::notAFileIsNeverWaitedOn_data()
{
    QTest::addColumn<QString>("kind");
    // One row per kind; the row name is also the kind string passed to notafile::Make and checked
    // by What.
    for (const char* kind : {"FIFO", "link to a FIFO", "socket", "device"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Something that is no regular file (a FIFO nobody writes into, a link to
// one, a socket, a device that never ends) where a digest, a library check,
// a library's stamp or a copy reads a file: each answers at once as for no
// file, says why where it can, and leaves it as it was.
void TestUtils::notAFileIsNeverWaitedOn()
{
    QFETCH(QString, kind);
    // Spaces become hyphens so each kind gets its own directory, and the object is named like a
    // word library.
    const QString path = m_tmp.path() + "/standing-" + QString(kind).replace(' ', '-') + "/sys.uwl";
    QVERIFY(notafile::Make(path, kind));
    // found starts as File, so the comparison below proves that GetFileMD5 overwrote it with
    // NotRegular.
    RegularFile::Found found = RegularFile::Found::File;
    QCOMPARE(Utils::GetFileMD5(path, &found), QString());
    QCOMPARE(found, RegularFile::Found::NotRegular);
    QVERIFY(!Utils::IsValidWordLibFile(QFileInfo(path)));
    QVERIFY(!Utils::IsWholeWordLibFile(path));
    QCOMPARE(LibraryLock::Stamp::Of(path).md5, QByteArray());
    QString error;
    const QString copy = QFileInfo(path).absolutePath() + "/copy.uwl";
    // The static copy fails with a message that names the source path and says why.
    QVERIFY(!AtomicFile::copyFile(path, copy, false, AtomicFile::Check(), &error));
    QVERIFY2(error.contains(path + QStringLiteral(" is no regular file")), qPrintable(error));
    AtomicFile out(copy);
    // The destination is opened successfully; only copying from the non-regular source is refused.
    QVERIFY(out.open());
    QVERIFY(!out.copyContentFrom(path));
    // The reason and the offending path are kept on the object, so a caller can report which file
    // was not regular.
    QCOMPARE(out.reason(), AtomicFile::Reason::NotRegularFile);
    QCOMPARE(out.reasonPath(), path);
    // While out is still open nothing exists under the destination name, so opening does not
    // create the final file.
    QVERIFY(!QFileInfo::exists(copy));
    // The object still reports its original kind, so none of the calls above replaced or consumed
    // it.
    QCOMPARE(notafile::What(path), kind);
}

void TestUtils::copyFileForce()
{
    const QString dir = m_tmp.path() + "/copy";
    const QString src = dir + "/src.uwl";
    const QString dst = dir + "/sys.uwl";
    const QString bak = dst + ".bak";

    // A missing source changes nothing.
    QVERIFY(writeAll(dst, "current"));
    QVERIFY(writeAll(bak, "previous"));
    // A missing source returns false before either the destination or the backup is touched.
    QVERIFY(!Utils::CopyFileForce(dir + "/missing", dst));
    QCOMPARE(readAll(dst), QByteArray("current"));
    QCOMPARE(readAll(bak), QByteArray("previous"));

    // The destination moves to the backup, the source takes its place.
    QVERIFY(writeAll(src, "fresh"));
    // Success moves the old destination ("current") into the backup, replacing "previous". The
    // source keeps its content.
    QVERIFY(Utils::CopyFileForce(src, dst));
    QCOMPARE(readAll(dst), QByteArray("fresh"));
    QCOMPARE(readAll(bak), QByteArray("current"));
    QCOMPARE(readAll(src), QByteArray("fresh"));

    // No destination yet: a stale backup does not survive.
    QVERIFY(QFile::remove(dst));
    // With no destination to move, the old backup is removed rather than left holding content
    // older than the new file.
    QVERIFY(Utils::CopyFileForce(src, dst));
    QCOMPARE(readAll(dst), QByteArray("fresh"));
    QVERIFY(!QFileInfo::exists(bak));
}

void TestUtils::copyFileForceFailureKeepsDestination()
{
    const QString dir = m_tmp.path() + "/copyfail";
    const QString src = dir + "/big.uwl";
    const QString dst = dir + "/sys.uwl";
    // A 256 KiB source against an 8192-byte file size limit makes the write fail partway, like a
    // full disk.
    QVERIFY(writeAll(src, QByteArray(256 * 1024, 'n')));
    QVERIFY(writeAll(dst, "current"));
    QVERIFY(writeAll(dst + ".bak", "previous"));

    // Starts true, so the assertion below proves that CopyFileForce itself returned false.
    bool ok = true;
    {
        // As if the disk filled up during the copy.
        FileSizeLimit limit(8192);
        ok = Utils::CopyFileForce(src, dst);
    }
    QVERIFY(!ok);
    QCOMPARE(readAll(dst), QByteArray("current"));
    QCOMPARE(readAll(dst + ".bak"), QByteArray("previous"));
    // Hidden files are listed too, so a temporary copy left behind would show up. Only the three
    // original names may remain, each with its old content.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    QCOMPARE(names, (QStringList{"big.uwl", "sys.uwl", "sys.uwl.bak"}));
}

void TestUtils::isValidWordLibFile_data()
{
    // A null content means no file is written; an empty content writes an empty file.
    QTest::addColumn<QByteArray>("content");  // null: no file
    QTest::addColumn<bool>("valid");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray("") << false;
    // Three bytes are too short. The four-byte header alone is enough, and the same bytes in
    // reverse order are rejected, as is plain text.
    QTest::newRow("three bytes") << QByteArray("\x94\x19\x09", 3) << false;
    QTest::newRow("magic only") << QByteArray("\x94\x19\x09\x14", 4) << true;
    QTest::newRow("magic and body") << QByteArray("\x94\x19\x09\x14rest of a library", 21) << true;
    QTest::newRow("big-endian magic") << QByteArray("\x14\x09\x19\x94", 4) << false;
    QTest::newRow("text") << QByteArray("hello world") << false;
}

void TestUtils::isValidWordLibFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    // The data tag names the file, so every row checks its own file and the "missing" row's path
    // never exists.
    const QString path = m_tmp.path() + "/wl/" + QTest::currentDataTag() + ".uwl";
    if (!content.isNull())
        QVERIFY(writeAll(path, content));
    QCOMPARE(Utils::IsValidWordLibFile(QFileInfo(path)), valid);
}

void TestUtils::depressedZlibFile()
{
    const QString dir = m_tmp.path() + "/zip";
    QVERIFY(QDir().mkpath(dir + "/out"));
    const QString archive = dir + "/tmp.zip";
    // Opens a new archive for writing with compression level 6.
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), 6, 'w');
    QVERIFY(zip);
    QCOMPARE(zip_entry_open(zip, "cloud.uwl"), 0);
    // Seven bytes: the four-byte library header followed by "xyz".
    QCOMPARE(zip_entry_write(zip, "\x94\x19\x09\x14xyz", 7), 0);
    QCOMPARE(zip_entry_close(zip), 0);
    zip_close(zip);

    // Extracts into the output directory under the entry's own name, and the content must survive
    // byte for byte.
    QVERIFY(Utils::DepressedZlibFile(archive, dir + "/out"));
    QCOMPARE(readAll(dir + "/out/cloud.uwl"), QByteArray("\x94\x19\x09\x14xyz", 7));
    // A missing archive returns false.
    QVERIFY(!Utils::DepressedZlibFile(dir + "/missing.zip", dir + "/out"));
}

// ---------------------------------------------------------------- versions, domain

void TestUtils::validUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // An empty string is accepted. A dotted quad needs four parts, each at most 255, and leading
    // zeros are allowed. A name needs two or three labels; the last label may be empty but not
    // upper-case. Hyphens are allowed only inside a label, and a port, scheme, path or blank is
    // rejected.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("quad") << "192.168.0.1" << true;
    QTest::newRow("quad leading zeros") << "010.001.0.255" << true;
    QTest::newRow("quad 256") << "256.1.1.1" << false;
    QTest::newRow("quad short") << "1.2.3" << false;
    QTest::newRow("two labels") << "ab.cd" << true;
    QTest::newRow("three labels") << "a.bc.de" << true;
    QTest::newRow("four labels") << "a.b.cd.ef" << false;
    QTest::newRow("empty last label") << "ab." << true;
    QTest::newRow("upper-case last label") << "ab.CD" << false;
    QTest::newRow("upper-case first label") << "AB.cd" << true;
    QTest::newRow("hyphen inside") << "my-host.cn" << true;
    QTest::newRow("leading hyphen") << "-ab.cd" << false;
    QTest::newRow("port") << "ab.cd:80" << false;
    QTest::newRow("scheme") << "https://ab.cd" << false;
    QTest::newRow("path") << "ab.cd/x" << false;
    QTest::newRow("no dot") << "abcd" << false;
    QTest::newRow("blank") << "ab .cd" << false;
}

void TestUtils::validUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(Utils::ValidUrl(text), valid);
}

void TestUtils::isNewerVersion_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("newer");
    // Parts compare as numbers, not text: 1 < 10, so "2.0.10" is newer than "2.0.1" but "2.0.9" is
    // not newer than "2.0.10".
    QTest::newRow("2.0.1 -> 2.0.10") << "2.0.1" << "2.0.10" << true;
    QTest::newRow("2.0.10 -> 2.0.9") << "2.0.10" << "2.0.9" << false;
    QTest::newRow("equal") << "2.0.1" << "2.0.1" << false;
    // Versions with different part counts are never reported as newer, even when the longer one
    // would compare higher.
    QTest::newRow("different lengths") << "2.0" << "2.0.0.1" << false;
    // 1 and 01 are the same number, so the versions are equal and not newer.
    QTest::newRow("numerically equal") << "2.1" << "2.01" << false;
    QTest::newRow("first part decides") << "1.9.9" << "2.0.0" << true;
    // "x" counts as 0, so "2.x" compares as 2.0, which is older than 2.1.
    QTest::newRow("not a number counts 0") << "2.x" << "2.1" << true;
    // An empty version on either side is never newer.
    QTest::newRow("empty latest") << "2.0" << "" << false;
    QTest::newRow("empty installed") << "" << "2.0" << false;
}

void TestUtils::isNewerVersion()
{
    QFETCH(QString, installed);
    QFETCH(QString, latest);
    QFETCH(bool, newer);
    QCOMPARE(Utils::IsNewerVersion(installed, latest), newer);
}

void TestUtils::hasNewVersion()
{
    // The installed version comes from updater.ini in the data directory, the same file the code
    // under test reads.
    const QString installed = QSettings(TestEnv::dataDir() + "updater.ini", QSettings::IniFormat)
                                  .value("package_info/version").toString();
    QVERIFY(!installed.isEmpty());
    const QString record = Utils::GetSaveNewVersionInfoPath();
    QFile::remove(record);
    // Without a record file there is no new version.
    QVERIFY(!Utils::HasNewVersion());

    auto setRecorded = [&record](const QString& version) {
        QSettings s(record, QSettings::IniFormat);
        s.setValue("new_version_info/version", version);
        s.sync();
    };
    setRecorded(installed);
    QVERIFY(!Utils::HasNewVersion());
    QStringList parts = installed.split('.');
    // Raises the last part by one, e.g. "2.0.1" becomes "2.0.2", which must count as newer.
    parts.last() = QString::number(parts.last().toInt() + 1);
    setRecorded(parts.join('.'));
    QVERIFY(Utils::HasNewVersion());
    // Appending ".1" changes the part count, and by the "different lengths" rule that is not
    // newer.
    setRecorded(installed + ".1");
    QVERIFY(!Utils::HasNewVersion());
    QFile::remove(record);
}

// ---------------------------------------------------------------- processes

void TestUtils::isProcessOn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("running");
    QTest::newRow("full path") << "quillon-daemon-fcitx" << true;
    QTest::newRow("argument word") << "daemon.conf" << true;
    QTest::newRow("path with slashes") << "/usr/share/fcitx/dbus/daemon.conf" << true;
    QTest::newRow("part of a word") << "uillon" << false;
    QTest::newRow("between hyphens") << "daemon" << true;
    QTest::newRow("dot is literal") << "daemonxconf" << false;
    QTest::newRow("only in a grep line") << "quillon-updater" << false;
    QTest::newRow("absent") << "fcitx5" << false;
    QTest::newRow("empty name") << "" << false;
}

void TestUtils::isProcessOn()
{
    QFETCH(QString, name);
    QFETCH(bool, running);
    // The fake ps prints a fixed listing: a header, init, a daemon given by full path, a
    // dbus-daemon with a config path argument, and a grep line.
    QVERIFY(TestEnv::installFakeProgram(QStringLiteral("ps"), QStringLiteral(
        "cat <<'EOF'\n"
        "UID          PID    PPID  C STIME TTY          TIME CMD\n"
        "root           1       0  0 10:00 ?        00:00:01 /sbin/init\n"
        "user        4242       1  0 10:01 ?        00:00:00 /usr/bin/quillon-daemon-fcitx\n"
        "user        4300       1  0 10:02 ?        00:00:00 dbus-daemon --config-file /usr/share/fcitx/dbus/daemon.conf\n"
        "user        4301    4000  0 10:03 pts/0    00:00:00 grep quillon-updater\n"
        "EOF\n")));
    // Calls are cleared first, so the count below covers only this IsProcessOn call.
    TestEnv::clearFakeCalls();
    // From the rows: a name matches a whole token of the command, and hyphens and slashes split
    // tokens, so "daemon" and the bare file name match but "uillon" does not. The dot is matched
    // literally, and grep lines are ignored.
    QCOMPARE(Utils::IsProcessOn(name), running);
    if (!name.isEmpty()) {
        const QList<FakeCall> calls = TestEnv::fakeCalls(QStringLiteral("ps"));
        // For a non-empty name, ps runs exactly once, with "-ef". For an empty name the calls are
        // not checked.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().args, QStringList{QStringLiteral("-ef")});
    }
}

void TestUtils::processHelpersWithoutPrograms()
{
    QTemporaryDir empty;
    // PATH points at an empty directory, so neither ps nor killall can be found. Both helpers must
    // then report false rather than hang or throw.
    EnvOverride path("PATH", QFile::encodeName(empty.path()));
    QVERIFY(!Utils::IsProcessOn(QStringLiteral("init")));
    QVERIFY(!Utils::kill_process_by_name(QStringLiteral("quillon-daemon-fcitx")));
}

void TestUtils::killProcessByName()
{
    TestEnv::clearFakeCalls();
    // The fake killall prints nothing and exits 1.
    QVERIFY(TestEnv::setFakeProgramOutput(QStringLiteral("killall"), QByteArray(), 1));
    // Started is all that counts, whatever killall answers.
    QVERIFY(Utils::kill_process_by_name(QStringLiteral("quillon-daemon-fcitx; rm -rf x")));
    const QList<FakeCall> calls = TestEnv::fakeCalls(QStringLiteral("killall"));
    QCOMPARE(calls.size(), 1);
    // The whole name reaches killall as one argument, so the "; rm -rf x" part is never run by a
    // shell.
    QCOMPARE(calls.first().args, QStringList{QStringLiteral("quillon-daemon-fcitx; rm -rf x")});
}

// ---------------------------------------------------------------- logs

void TestUtils::writeLogToFile()
{
    // The config directory is removed, so the logger must create it and the log holds only these
    // two entries.
    QDir(Utils::GetConfigDirPath()).removeRecursively();
    Utils::WriteLogToFile(QStringLiteral("first entry"));
    Utils::WriteLogToFile(QStringLiteral("second"));
    const QByteArray log = readAll(Utils::GetConfigDirPath() + "config_tools.log");
    // Each entry is "yyyy-MM-dd hh:mm:ss text" ending in CRLF. Entries are appended in call order,
    // with nothing before, between or after them.
    const QRegularExpression form(QStringLiteral(
        "\\A\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} first entry\\r\\n"
        "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} second\\r\\n\\z"));
    QVERIFY2(form.match(QString::fromUtf8(log)).hasMatch(), log.constData());
}

void TestUtils::segvHandlerWritesDump()
{
    // The directory must exist so the crash handler has somewhere to write the dump.
    QVERIFY(QDir().mkpath(Utils::GetConfigDirPath()));
    const QString dump = Utils::GetConfigDirPath() + "dump.log";
    QFile::remove(dump);
    // A fixed zone without tz data: eight hours ahead of UTC.
    EnvOverride tz("TZ", "UTC-8");
    // The probe's "segv" mode crashes. The handler writes the dump, prints a message and exits
    // with code 1, rather than dying from the signal.
    const ProcessResult r = ProcessRunner::run(QStringLiteral(QUILLON_UTILS_PROBE), {QStringLiteral("segv")}, 30000);
    // The current time is shifted to UTC+8 by hand, so it matches the local wall-clock reading
    // written in the dump.
    const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(8 * 3600);
    QCOMPARE(r.status, ProcessResult::Status::Finished);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.standardError.contains("segmentation fault"), r.standardError.constData());

    const QList<QByteArray> lines = readAll(dump).split('\n');
    QVERIFY2(lines.size() >= 3, readAll(dump).constData());
    // The first line is the local time in the format yyyy-MM-dd-hh-mm-ss.
    QDateTime stamp = QDateTime::fromString(QString::fromLatin1(lines.first()), QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    QVERIFY2(stamp.isValid(), lines.first().constData());
    stamp.setTimeSpec(Qt::UTC);  // compare wall-clock readings
    // A 600 s tolerance allows for slow runs while still catching a wrong zone, which would be off
    // by hours.
    QVERIFY2(qAbs(stamp.secsTo(now)) < 600, lines.first().constData());
    // The second line must be non-empty; it holds a stack frame.
    QVERIFY(lines.at(1).size() > 0);  // a stack frame
}

// ---------------------------------------------------------------- request parameters

void TestUtils::addSystemExtraParamer_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("os");
    QTest::addColumn<QString>("expected");
    // In the rows, parameters are appended in the order version, fromos, clientid, optype. Any
    // that are already present keep their value and position and are not repeated. Values are
    // percent-encoded: space becomes %20, & becomes %26, = becomes %3D and # becomes %23.
    const QString base = QStringLiteral("https://127.0.0.1:443/manuapi/v1/update");
    QTest::newRow("plain url") << base << 2 << "1.0.0" << 2
                               << base + "?version=1.0.0&fromos=2&clientid=abc&optype=2";
    QTest::newRow("version present") << base + "?version=9" << 1 << "1.0.0" << 2
                                     << base + "?version=9&fromos=2&clientid=abc&optype=1";
    QTest::newRow("other query") << base + "?md5=x" << 1 << "1.0.0" << 4
                                 << base + "?md5=x&version=1.0.0&fromos=4&clientid=abc&optype=1";
    QTest::newRow("clientid present") << base + "?clientid=zz&version=2" << 1 << "1.0.0" << 2
                                      << base + "?clientid=zz&version=2&fromos=2&optype=1";
    QTest::newRow("all present") << base + "?version=1&fromos=2&clientid=c&optype=2" << 1 << "x" << 5
                                 << base + "?version=1&fromos=2&clientid=c&optype=2";
    QTest::newRow("empty version") << base << 1 << "" << 2 << base + "?version=&fromos=2&clientid=abc&optype=1";
    QTest::newRow("unknown os") << base << 2 << "1.0.0" << -1
                                << base + "?version=1.0.0&fromos=-1&clientid=abc&optype=2";
    QTest::newRow("value encoded") << base << 2 << "1.0 beta&x=9#y" << 2
                                   << base + "?version=1.0%20beta%26x%3D9%23y&fromos=2&clientid=abc&optype=2";
}

void TestUtils::addSystemExtraParamer()
{
    QFETCH(QString, url);
    QFETCH(int, op);
    QFETCH(QString, version);
    QFETCH(int, os);
    QFETCH(QString, expected);
    // The URL is changed in place. The client id is passed explicitly, so the rows do not depend
    // on this machine.
    Utils::AddSystemExtraParamer(url, OPType(op), version, os, QStringLiteral("abc"));
    QCOMPARE(url, expected);
}

void TestUtils::addSystemExtraParamerWithInstalledValues()
{
    QString url = QStringLiteral("https://127.0.0.1:443/taskapi/v1/x");
    // This overload fills in the installed version, the os index from updater.ini and this
    // machine's client id.
    Utils::AddSystemExtraParamer(url, 1);
    const QUrlQuery query(QUrl(url).query());
    const auto items = query.queryItems();
    // Exactly four items, in the same fixed order as in the explicit overload.
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0).first, QStringLiteral("version"));
    QCOMPARE(items.at(0).second, Utils::GetVersion());
    QCOMPARE(items.at(1).first, QStringLiteral("fromos"));
    const QString osType = QSettings(TestEnv::dataDir() + "updater.ini", QSettings::IniFormat)
                               .value("package_info/os_type").toString();
    // fromos is the index of the os_type string in updater.ini, passed through the same mapping
    // that osTypeIndex tests.
    QCOMPARE(items.at(1).second, QString::number(Utils::OSTypeIndexOf(osType)));
    QCOMPARE(items.at(2).first, QStringLiteral("clientid"));
    QCOMPARE(items.at(2).second, Utils::GethostMac());
    QCOMPARE(items.at(3), qMakePair(QStringLiteral("optype"), QStringLiteral("1")));
    QCOMPARE(Utils::GetOSType(), osType);
}

void TestUtils::osTypeIndex_data()
{
    QTest::addColumn<QString>("os");
    QTest::addColumn<int>("index");
    // Matching ignores case ("UOS" and "KylinP" match). Unknown names, digit strings and the empty
    // string give -1.
    QTest::newRow("uos") << "uos" << 2;
    QTest::newRow("UOS") << "UOS" << 2;
    QTest::newRow("win") << "win" << 1;
    QTest::newRow("kylin") << "kylin" << 4;
    QTest::newRow("nfs") << "nfs" << 5;
    QTest::newRow("kylinp") << "kylinp" << 6;
    QTest::newRow("KylinP") << "KylinP" << 6;
    QTest::newRow("neokylin") << "neokylin" << -1;
    QTest::newRow("3") << "3" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestUtils::osTypeIndex()
{
    QFETCH(QString, os);
    QFETCH(int, index);
    QCOMPARE(Utils::OSTypeIndexOf(os), index);
}

// ---------------------------------------------------------------- phrase paths

void TestUtils::phrasePathsLoggedOut()
{
    const QString cfg = Utils::GetConfigDirPath();
    // Both trees are removed so the checks below can tell whether the getters create directories.
    QDir(cfg + "phrase").removeRecursively();
    QDir(cfg + "tmp").removeRecursively();
    setLoginState(0, QString());
    QCOMPARE(Utils::GetRealPhraseFilePath(), cfg + "phrase/user_phrase.txt");
    QCOMPARE(Utils::GetPhraseFilePath(), cfg + "tmp/phrase/user_phrase.txt");
    // When logged out, the getters only compute paths; they create neither tree.
    QVERIFY(!QFileInfo::exists(cfg + "phrase"));
    QVERIFY(!QFileInfo::exists(cfg + "tmp"));
    // The staged installation has no phrase file of the user.
    QCOMPARE(Utils::GetPhraseSeedFilePath(), QString());
}

void TestUtils::phrasePathsLoggedIn()
{
    const QString cfg = Utils::GetConfigDirPath();
    // When logged in with an id, the id becomes a subdirectory, and both getters create their
    // directories.
    setLoginState(1, QStringLiteral("u1"));
    QCOMPARE(Utils::GetRealPhraseFilePath(), cfg + "phrase/u1/user_phrase.txt");
    QVERIFY(QFileInfo(cfg + "phrase/u1").isDir());
    QCOMPARE(Utils::GetPhraseFilePath(), cfg + "tmp/phrase/u1/user_phrase.txt");
    QVERIFY(QFileInfo(cfg + "tmp/phrase/u1").isDir());
    QCOMPARE(Utils::GetPhraseSeedFilePath(), QString());

    // Logged in without an id: the paths of nobody logged in.
    setLoginState(1, QString());
    // Only the real path is checked here; it falls back to the logged-out path.
    QCOMPARE(Utils::GetRealPhraseFilePath(), cfg + "phrase/user_phrase.txt");
}

void TestUtils::phrasePathsIgnoreUnsafeLoginId()
{
    const QString cfg = Utils::GetConfigDirPath();
    // An id containing ".." is treated like no id: the logged-out paths are used and nothing is
    // created above the config directory.
    setLoginState(1, QStringLiteral("../../escaped"));
    QCOMPARE(Utils::GetRealPhraseFilePath(), cfg + "phrase/user_phrase.txt");
    QCOMPARE(Utils::GetPhraseFilePath(), cfg + "tmp/phrase/user_phrase.txt");
    QVERIFY(!QFileInfo::exists(cfg + "escaped"));
    QVERIFY(!QFileInfo::exists(QFileInfo(cfg).dir().path() + "/escaped"));
    QVERIFY(!QFileInfo::exists(TestEnv::configHome() + "/escaped"));
}

void TestUtils::deadLibraryDownloadsAreRemoved()
{
    const QString dir = TestEnv::tmpDir() + QStringLiteral("/sweep-wordlib/");
    // The list mixes library temporaries, top-level and in a subdirectory, with download
    // temporaries, one with a longer suffix, and files that must stay.
    for (const char* name : {"user.uwl", "user.uwl.tmp.tools", "alice/user.uwl.tmp.tools", "held.uwl.tmp.tools",
                             "other.tmp", ".download-dead01", "alice/.download-dead02", ".download-toolong",
                             "renamed.uwl.tmp.tools"})
        QVERIFY(TestEnv::writeFile(dir + QLatin1String(name), "x"));
    // A run still downloading holds its library's lock.
    LibraryLock held(QFile::encodeName(dir + QStringLiteral("held.uwl")).toStdString());
    // Acquire(0) takes the lock without waiting; while it is held, the matching temporary counts
    // as a live download.
    QVERIFY(held.Acquire(0));
    // Or, just renamed, still the file its body went to.
    const int fd = ::open(QFile::encodeName(dir + QStringLiteral("renamed.uwl.tmp.tools")).constData(),
                          O_RDONLY | O_CLOEXEC);
    TempFileLock renamed;
    // Closing fd right after take() does not release the hold: the sweep below still leaves the
    // file in place.
    QVERIFY(renamed.take(fd));
    ::close(fd);

    // Returns the paths it removed. The list is sorted so the comparison does not depend on the
    // order in which the tree is walked.
    QStringList removed = LeftoverSweep::RemoveDeadLibraryDownloads(dir);
    removed.sort();
    QCOMPARE(removed, (QStringList{dir + QStringLiteral(".download-dead01"),
                                   dir + QStringLiteral("alice/.download-dead02"),
                                   dir + QStringLiteral("alice/user.uwl.tmp.tools"),
                                   dir + QStringLiteral("user.uwl.tmp.tools")}));
    // The library itself, the held and renamed temporaries, the unrelated .tmp file and the
    // longer-suffixed download all survive.
    for (const char* name : {"user.uwl", "held.uwl.tmp.tools", "other.tmp", ".download-toolong", "renamed.uwl.tmp.tools"})
        QVERIFY2(QFileInfo::exists(dir + QLatin1String(name)), name);
}

// What the word-library page's downloads leave in the work directory when
// the settings tool is killed goes at its next start; the file of a
// download still running (held by its maker) and other files stay.
void TestUtils::deadPageDownloadsAreRemoved()
{
    const QString dir = TestEnv::tmpDir() + QStringLiteral("/sweep-work/");
    // Hidden ".name.uwl.SUFFIX" files are download temporaries. A live one is held below, and the
    // backup temporary, the lock file and the non-library temporary must stay.
    for (const char* name : {".cloud.uwl.Dead0123", ".live.uwl.Live0123", "cloud.uwl", ".cloud.uwl.bak.Back0123",
                             ".cloud.uwl.lock", ".other.txt.Dead0123"})
        QVERIFY(TestEnv::writeFile(dir + QLatin1String(name), "x"));
    const int fd = ::open(QFile::encodeName(dir + QStringLiteral(".live.uwl.Live0123")).constData(), O_RDONLY | O_CLOEXEC);
    TempFileLock live;
    QVERIFY(live.take(fd));
    ::close(fd);

    // Only the temporary of the dead library download is removed and reported.
    QCOMPARE(LeftoverSweep::RemoveDeadPageDownloads(dir), QStringList{dir + QStringLiteral(".cloud.uwl.Dead0123")});
    // The remaining files are listed in name order, hidden ones included.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral(".cloud.uwl.bak.Back0123"), QStringLiteral(".cloud.uwl.lock"),
                          QStringLiteral(".live.uwl.Live0123"), QStringLiteral(".other.txt.Dead0123"),
                          QStringLiteral("cloud.uwl")}));
}

// No GUI is needed. QSignalSpy::wait still runs its own event loop for the network test.
QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
