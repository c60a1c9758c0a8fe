// The word-library page's server client against the fake product server:
// the list request and its result codes, the reading of the list (with
// hostile names), downloads into the work directory with their MD5 check,
// and the deletion request.
#include "config.h"
#include "fakeserver.h"
#include "replyreceiver.h"
#include "serverini.h"
#include "serverrequest.h"
#include "testenv.h"
#include "utils.h"
#include "uwlfixture.h"
#include "wordlibnetworker.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

namespace {

const QString kListPath = QStringLiteral("/manuapi/v1/dict/dictlist");
const QString kDeletePath = QStringLiteral("/manuapi/v1/dict/customDelete");

// Builds one list element carrying every field the reader checks. The view name is the file name
// with "词库" appended, and the type is always "1". The row "without type" shows that an element
// missing its type is dropped, so every element that should survive needs this field.
QJsonObject Element(const QString& fileName, const QString& url = QStringLiteral("https://127.0.0.1/x"),
                    const QString& md5 = QStringLiteral("0"))
{
    return {{"fileName", fileName}, {"viewName", fileName + QStringLiteral("词库")}, {"downloadUrl", url},
            {"md5", md5}, {"type", "1"}};
}

// Qt's toHex gives lower-case hex, so this is the form the networker accepts. In the row "md5
// listed in upper case", the same digest upper-cased fails with code 1.
QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Writes the ini for the port and then reloads Config, so the next request goes to that server.
// PointAt(0) leaves no usable server. A failing QVERIFY here returns only from this helper, not
// from the calling test.
void PointAt(int port)
{
    QVERIFY(writeServerIni(port));
    Config::Instance()->LoadConfig();
}

// The list request as the page makes it: on a pool thread.
int FetchList(WordlibNetworker& networker)
{
    // Runs on a pool thread, as the page does, but result() blocks this thread until the code
    // comes back. A slow server therefore stalls the test for as long as the networker's own wait
    // lasts.
    return QtConcurrent::run([&networker] { return networker.GetWordlibInfoFromServer(); }).result();
}

// Waits for the one WordlibDownloadDone of a download and returns its code
// (-1 when none came).
int DownloadResult(WordlibNetworker& networker, const tagWORDLIB_INFO& info, int* emitted = nullptr)
{
    // The spy exists before DownloadWordlib is called, so no emission of the download can be
    // missed.
    QSignalSpy spy(&networker, &WordlibNetworker::WordlibDownloadDone);
    networker.DownloadWordlib(info);
    // After 30 s without any signal the result is -1. In that case *emitted is left unwritten and
    // keeps the caller's value.
    if (!spy.wait(30000))
        return -1;
    // A second signal for the same download would arrive right behind the first.
    QTest::qWait(100);
    if (emitted)
        *emitted = spy.count();
    // The first argument of the first signal is the download's code: 0 when the file arrived and
    // was verified, 1 for every failure in these tests.
    return spy.first().first().toInt();
}

} // namespace

// Each slot ending in _data fills rows that the slot of the same name without the suffix reads
// with QFETCH. Qt Test runs that slot once per row.
class TestWordlibNetworker : public QObject {
    Q_OBJECT

private slots:
    void readsTheListElements_data();
    void readsTheListElements();
    void laterElementOfTheSameNameWins();
    void listResults_data();
    void listResults();
    void listRequestIsSentAsBuilt();
    void notJsonEmptiesAnEarlierList();
    void listTimesOut();
    void downloads_data();
    void downloads();
    void refusedDownloadAddressesEndOnce_data();
    void refusedDownloadAddressesEndOnce();
    void deleteRequestAndARunningDownload();
    void deleteAnswerIsReadAndBounded_data();
    void deleteAnswerIsReadAndBounded();
};

// ---------------------------------------------------------------- the list

void TestWordlibNetworker::readsTheListElements_data()
{
    // The column is a QJsonValue rather than a QJsonObject, so a row can also hold an element that
    // is not an object.
    QTest::addColumn<QJsonValue>("element");
    QTest::addColumn<QString>("fileName");  // empty: dropped

    // The reader appends ".uwl" unless the name already ends in lower-case ".uwl". So "abc" gives
    // "abc.uwl", while "abc.UWL" gives "abc.UWL.uwl".
    QTest::newRow("plain name gets the suffix") << QJsonValue(Element("abc")) << "abc.uwl";
    QTest::newRow("suffix kept") << QJsonValue(Element("abc.uwl")) << "abc.uwl";
    QTest::newRow("upper-case suffix is not the suffix") << QJsonValue(Element("abc.UWL")) << "abc.UWL.uwl";
    // "syscloud" is dropped with or without its suffix, but only in exactly this case:
    // "SysCloud.uwl" below is kept.
    QTest::newRow("system cloud library") << QJsonValue(Element("syscloud")) << "";
    QTest::newRow("system cloud library with suffix") << QJsonValue(Element("syscloud.uwl")) << "";
    QTest::newRow("other case is another library") << QJsonValue(Element("SysCloud.uwl")) << "SysCloud.uwl";
    // Separators, "..", commas, a leading dot and control characters each get a name dropped
    // rather than cleaned.
    QTest::newRow("slash") << QJsonValue(Element("a/b")) << "";
    QTest::newRow("climbing out") << QJsonValue(Element("../../.bashrc")) << "";
    QTest::newRow("backslash") << QJsonValue(Element("a\\b")) << "";
    QTest::newRow("comma splits the selection") << QJsonValue(Element("a,b")) << "";
    QTest::newRow("hidden file") << QJsonValue(Element(".profile")) << "";
    // An empty name becomes ".uwl", which starts with a dot and is dropped like ".profile".
    QTest::newRow("only the suffix") << QJsonValue(Element("")) << "";
    QTest::newRow("control character") << QJsonValue(Element("a\nb")) << "";
    // The names of the local user and system libraries are refused, whether or not they carry the
    // suffix.
    QTest::newRow("user library's name") << QJsonValue(Element("user")) << "";
    QTest::newRow("system library's name") << QJsonValue(Element("sys.uwl")) << "";
    QTest::newRow("chinese name") << QJsonValue(Element("医学")) << "医学.uwl";
    // Every other field is present and only fileName is a number, so the type of fileName alone
    // drops the element.
    QTest::newRow("name not text") << QJsonValue(QJsonObject{{"fileName", 5}, {"viewName", "v"},
                                                             {"downloadUrl", "u"}, {"md5", "m"}, {"type", "1"}})
                                   << "";
    QJsonObject noType = Element("abc");
    noType.remove("type");
    QTest::newRow("without type") << QJsonValue(noType) << "";
    QTest::newRow("not an object") << QJsonValue(QStringLiteral("abc.uwl")) << "";
}

// Each row's element comes before a valid "kept" element, which shows that a rejected element does
// not stop the reading of the rest. The list size is 1 when the element was dropped and 2 when it
// was read.
void TestWordlibNetworker::readsTheListElements()
{
    QFETCH(QJsonValue, element);
    QFETCH(QString, fileName);
    WordlibNetworker networker;
    QSignalSpy done(&networker, &WordlibNetworker::GetWordlibInfoDone);
    const QJsonArray list{element, Element("kept")};
    QVERIFY(networker.PhraseJsonInfo(QJsonDocument(list).toJson()));
    QCOMPARE(done.count(), 1);

    const WordlibList got = networker.GetWordlibInfo();
    QVERIFY(got.contains("kept.uwl"));
    QCOMPARE(got.size(), fileName.isEmpty() ? 1 : 2);
    if (fileName.isEmpty())
        return;
    QVERIFY(got.contains(fileName));
    const tagWORDLIB_INFO info = got.value(fileName);
    QCOMPARE(info.fileName, fileName);
    // A read element is marked as on the server only: not local, not selected, with no path and a
    // word count of 0.
    QVERIFY(info.isCloud);
    QVERIFY(!info.isLocal && !info.isSelected);
    QVERIFY(info.path.isEmpty());
    QCOMPARE(info.wordCount, 0u);
}

// "a" and "a.uwl" both map to the key "a.uwl". The second element overwrites the first, so the
// second URL is the one kept.
void TestWordlibNetworker::laterElementOfTheSameNameWins()
{
    WordlibNetworker networker;
    const QJsonArray list{Element("a", "https://127.0.0.1/first"), Element("a.uwl", "https://127.0.0.1/second")};
    QVERIFY(networker.PhraseJsonInfo(QJsonDocument(list).toJson()));
    QCOMPARE(networker.GetWordlibInfo().size(), 1);
    QCOMPARE(networker.GetWordlibInfo().value("a.uwl").downloadUrl, QString("https://127.0.0.1/second"));

    // An object instead of an array is an empty list.
    QVERIFY(networker.PhraseJsonInfo(QJsonDocument(QJsonObject{{"a", 1}}).toJson()));
    QVERIFY(networker.GetWordlibInfo().isEmpty());
}

void TestWordlibNetworker::listResults_data()
{
    // reply describes the fake server's answer. cert 0 uses the development CA and 1 another CA.
    // result is FetchList's code.
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("cert");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("listed");  // -1: the earlier list stays

    QTest::newRow("array") << FakeServer::json(QJsonArray{Element("a"), Element("b")}) << 0 << 0 << 2;
    QTest::newRow("empty array") << FakeServer::json(QJsonArray{}) << 0 << 0 << 0;
    // Any status other than a success gives 3 and keeps the earlier list, including 204 and a 302
    // whose Location is not followed.
    QTest::newRow("not found") << FakeServer::status(404) << 0 << 3 << -1;
    QTest::newRow("server error") << FakeServer::status(500) << 0 << 3 << -1;
    QTest::newRow("no content") << FakeServer::status(204) << 0 << 3 << -1;
    QTest::newRow("redirect") << FakeServer::withHeaders(FakeServer::status(302), {{"Location", "/elsewhere"}})
                              << 0 << 3 << -1;
    // A body that is not JSON gives 4 and, unlike the status failures, empties the earlier list.
    QTest::newRow("not json") << FakeServer::text("<html>") << 0 << 4 << 0;
    // A valid list served with a certificate from another CA is refused with 2, and the earlier
    // list stays.
    QTest::newRow("certificate of another CA") << FakeServer::json(QJsonArray{Element("a")}) << 1 << 2 << -1;
}

void TestWordlibNetworker::listResults()
{
    QFETCH(QJsonObject, reply);
    QFETCH(int, cert);
    QFETCH(int, result);
    QFETCH(int, listed);
    FakeServer server(QJsonObject{{kListPath, reply}}, cert ? FakeServer::Cert::Other : FakeServer::Cert::Dev);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());

    WordlibNetworker networker;
    // An earlier list is seeded so the test can tell whether a failure keeps the previous list or
    // replaces it.
    QVERIFY(networker.PhraseJsonInfo(QJsonDocument(QJsonArray{Element("earlier")}).toJson()));
    QCOMPARE(FetchList(networker), result);
    const WordlibList list = networker.GetWordlibInfo();
    if (listed < 0)
        QVERIFY(list.contains("earlier.uwl") && list.size() == 1);
    else
        QCOMPARE(list.size(), listed);
}

void TestWordlibNetworker::listRequestIsSentAsBuilt()
{
    FakeServer server(QJsonObject{{kListPath, FakeServer::json(QJsonArray{})}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());
    WordlibNetworker networker;
    QCOMPARE(FetchList(networker), 0);
    QVERIFY(server.waitForRequests(1));
    const RecordedRequest request = server.requests().first();
    QCOMPARE(request.method(), QString("GET"));
    QCOMPARE(request.path(), kListPath);
    // The query names are compared as an ordered list, so a change in their order fails the test.
    QCOMPARE(request.queryNames(), (QStringList{"fromos", "version", "clientid", "optype"}));
    QCOMPARE(request.query("fromos"), QString::number(Utils::GetOSTypeIndex()));
    QCOMPARE(request.query("version"), Utils::GetVersion());
    QCOMPARE(request.query("clientid"), Utils::GethostMac());
    QCOMPARE(request.query("optype"), QString("2"));
}

// The scenario gives an array of replies, and as the two results show, successive requests get
// them in turn: a one-element list first, then broken JSON.
void TestWordlibNetworker::notJsonEmptiesAnEarlierList()
{
    FakeServer server(QJsonObject{{kListPath, QJsonArray{FakeServer::json(QJsonArray{Element("a")}),
                                                         FakeServer::text("{broken")}}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());
    WordlibNetworker networker;
    QCOMPARE(FetchList(networker), 0);
    QCOMPARE(networker.GetWordlibInfo().size(), 1);
    QCOMPARE(FetchList(networker), 4);
    QVERIFY(networker.GetWordlibInfo().isEmpty());
}

// A server that never answers gives code 1, and the earlier list survives the timeout.
void TestWordlibNetworker::listTimesOut()
{
    FakeServer server(QJsonObject{{kListPath, FakeServer::silence()}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());
    WordlibNetworker networker;
    QVERIFY(networker.PhraseJsonInfo(QJsonDocument(QJsonArray{Element("earlier")}).toJson()));
    QCOMPARE(FetchList(networker), 1);
    QCOMPARE(networker.GetWordlibInfo().size(), 1);
}

// ---------------------------------------------------------------- downloads

void TestWordlibNetworker::downloads_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("upperMd5");
    QTest::addColumn<int>("code");

    // The same fixture is built in the test itself. The "verified" row passes only because Build
    // returns identical bytes for identical input.
    const QByteArray library = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    QTest::newRow("verified") << FakeServer::bytes(library) << false << 0;
    QTest::newRow("md5 listed in upper case") << FakeServer::bytes(library) << true << 1;
    QTest::newRow("not found") << FakeServer::status(404) << false << 1;
    QTest::newRow("other bytes") << FakeServer::bytes("not the library") << false << 1;
    // With limits of 1 MiB and 3 s standing for the real ones.
    QTest::newRow("announced past the limit") << FakeServer::repeated(QString(), "L", 2 << 20, QString()) << false << 1;
    QTest::newRow("unannounced past the limit")
        << FakeServer::repeated(QString(), "L", 2 << 20, QString(), false) << false << 1;
    // 1 << 20 bytes that cannot all arrive within the 3000 ms wait cap the test sets, so the
    // download fails with 1.
    QTest::newRow("drip below the stall limit")
        << FakeServer::dripped(FakeServer::repeated(QString(), "L", 1 << 20, QString()), 200) << false << 1;
    // Encoded although the request asked for none: 128 KiB that would
    // inflate to 128 MiB.
    QTest::newRow("gzip far past the limit inflated") << FakeServer::gzipZeros(128 << 20) << false << 1;
}

void TestWordlibNetworker::downloads()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, upperMd5);
    QFETCH(int, code);
    // The scope guard resets both caps to 0 on every exit, including the early return of a failed
    // check. Later tests therefore run with the usual limits.
    ReplyReceiver::SetSizeCapForTesting(1 << 20);
    ServerRequest::SetWaitCapForTesting(3000);
    const auto lift = qScopeGuard([] {
        ReplyReceiver::SetSizeCapForTesting(0);
        ServerRequest::SetWaitCapForTesting(0);
    });
    const QByteArray library = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    QVERIFY(!library.isEmpty());
    FakeServer server(QJsonObject{{"/files/*", reply}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());

    // Any file left by an earlier row is removed first, so a stale copy cannot make a failing row
    // look like a success.
    const QString target = WordlibNetworker::DownloadedFilePath("medicine.uwl");
    QFile::remove(target);
    tagWORDLIB_INFO info;
    info.fileName = QStringLiteral("medicine.uwl");
    info.downloadUrl = server.url("/files/medicine.uwl");
    info.md5 = upperMd5 ? Md5(library).toUpper() : Md5(library);
    info.isCloud = true;

    WordlibNetworker networker;
    int emitted = 0;
    QCOMPARE(DownloadResult(networker, info, &emitted), code);
    // Each row, whether it succeeds or fails, must emit exactly one WordlibDownloadDone.
    QCOMPARE(emitted, 1);
    QCOMPARE(target, WorkDir::defaultPath() + "medicine.uwl");
    if (code == 0)
        QCOMPARE(TestEnv::readFile(target), library);
    else
        QVERIFY(!QFile::exists(target));
    // Nothing but the download is left in the work directory.
    QCOMPARE(QDir(WorkDir::defaultPath()).entryList(QDir::Files | QDir::Hidden),
             code == 0 ? QStringList{"medicine.uwl"} : QStringList{});
    // The last request for the file must ask for no content encoding.
    QCOMPARE(server.requests("/files/medicine.uwl").last().header("accept-encoding"), QString("identity"));
}

void TestWordlibNetworker::refusedDownloadAddressesEndOnce_data()
{
    QTest::addColumn<QString>("url");
    // A non-TLS URL, a local file, a Qt resource and an empty address are each refused with 1.
    QTest::newRow("plain http") << "http://127.0.0.1:1/files/a.uwl";
    QTest::newRow("local file") << "file:///etc/passwd";
    QTest::newRow("resource") << "qrc:/lumora_server.cer";
    QTest::newRow("empty") << "";
}

void TestWordlibNetworker::refusedDownloadAddressesEndOnce()
{
    QFETCH(QString, url);
    tagWORDLIB_INFO info;
    info.fileName = QStringLiteral("a.uwl");
    info.downloadUrl = url;
    // The digest matches an empty body, so a refusal cannot come from the MD5 check and must come
    // from the address itself.
    info.md5 = Md5(QByteArray());
    WordlibNetworker networker;
    int emitted = 0;
    QCOMPARE(DownloadResult(networker, info, &emitted), 1);
    QCOMPARE(emitted, 1);
    QVERIFY(!QFile::exists(WordlibNetworker::DownloadedFilePath("a.uwl")));
}

void TestWordlibNetworker::deleteRequestAndARunningDownload()
{
    const QByteArray library = uwlfixture::Build(QStringLiteral("法律"), {{"法律", "fa'lv"}});
    // The file is delayed by 1500 ms, so the deletion below is sent and answered while the
    // download is still running.
    FakeServer server(QJsonObject{
        {"/files/*", FakeServer::delayed(FakeServer::bytes(library), 1500)},
        {"POST " + kDeletePath, FakeServer::envelope("200")},
    });
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());

    tagWORDLIB_INFO info;
    info.fileName = QStringLiteral("law.uwl");
    info.downloadUrl = server.url("/files/law.uwl");
    info.md5 = Md5(library);
    WordlibNetworker networker;
    QSignalSpy spy(&networker, &WordlibNetworker::WordlibDownloadDone);
    networker.DownloadWordlib(info);
    networker.ClearUserWordlib(QStringLiteral("u1001"));

    // The deletion is answered first; the download still ends only once, by itself.
    QVERIFY(server.waitForRequests(2));
    QVERIFY(spy.wait(30000));
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), 0);

    const QList<RecordedRequest> deletes = server.requests(kDeletePath);
    QCOMPARE(deletes.size(), 1);
    const RecordedRequest request = deletes.first();
    QCOMPARE(request.method(), QString("POST"));
    // The order here differs from the list request: version comes before fromos.
    QCOMPARE(request.queryNames(), (QStringList{"version", "fromos", "clientid", "optype"}));
    QCOMPARE(request.query("optype"), QString("2"));
    QCOMPARE(request.header("Content-Type"), QString("application/x-www-form-urlencoded"));
    QCOMPARE(request.body(), "loginId=u1001&fromos=" + QByteArray::number(Utils::GetOSTypeIndex()));
}

void TestWordlibNetworker::deleteAnswerIsReadAndBounded_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("logged");
    const QString failed = QStringLiteral("delete of the server's user library failed: ");
    QTest::newRow("deleted") << FakeServer::envelope("200") << true << "server's user library deleted";
    QTest::newRow("refused by the server") << FakeServer::envelope("500") << false << failed + "answer code 500";
    QTest::newRow("not found") << FakeServer::status(404) << false << failed + "203";
    // Before its answer was bounded, an endless one grew the settings tool
    // by some 20 MB a second until the machine ended it.
    QTest::newRow("endless answer") << FakeServer::endless("x") << false
                                    << failed + "an answer of more than 4194304 bytes";
    // 8 << 20 bytes are announced in advance, twice the cap, and the answer is refused the same
    // way.
    QTest::newRow("oversized, announced") << FakeServer::repeated("{", "x", 8 << 20, "}") << false
                                          << failed + "an answer of more than 4194304 bytes";
    // A byte every 50 ms never completes within the 3000 ms wait cap set below, so the failure is
    // logged as a timeout rather than as a size.
    QTest::newRow("endless, a byte at a time") << FakeServer::dripped(FakeServer::endless("x"), 50) << false
                                               << failed + "no whole answer within 3000 ms";
}

// The delete's answer is read like every other answer: at most an
// envelope's size and within its time; a failed one is logged as failed.
void TestWordlibNetworker::deleteAnswerIsReadAndBounded()
{
    QFETCH(QJsonObject, answer);
    QFETCH(bool, deleted);
    QFETCH(QString, logged);
    FakeServer server(QJsonObject{{"POST " + kDeletePath, answer}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());
    ServerRequest::SetWaitCapForTesting(3000);
    const QString log = TestEnv::configDir() + QStringLiteral("config_tools.log");
    // The log is removed so that only lines written by this row are searched.
    QFile::remove(log);

    WordlibNetworker networker;
    QSignalSpy done(&networker, &WordlibNetworker::ClearUserWordlibDone);
    networker.ClearUserWordlib(QStringLiteral("u1001"));
    const bool ended = done.wait(30000);
    // The wait cap is reset before QVERIFY(ended). With no scope guard here, a failed wait would
    // otherwise leave the 3 s cap in place for later tests.
    ServerRequest::SetWaitCapForTesting(0);
    QVERIFY(ended);
    // The 100 ms pause gives a second ClearUserWordlibDone the chance to arrive, so the count of 1
    // is meaningful.
    QTest::qWait(100);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toBool(), deleted);
    const QString text = QString::fromUtf8(TestEnv::readFile(log));
    QVERIFY2(text.contains(logged), qPrintable(text));
    // Exactly one POST reaches the server in every row, so a failed deletion is never retried.
    QCOMPARE(server.requests(kDeletePath).size(), 1);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which is enough for the network and signals with
// no widgets involved.
QTEST_GUILESS_MAIN(TestWordlibNetworker)
#include "tst_wordlibnetworker.moc"
