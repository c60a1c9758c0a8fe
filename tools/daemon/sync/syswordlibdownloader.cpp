/*
 * Drives updates of "sys.uwl" along two roads. On the increment road, GetRequestUrl asks the
 * increment endpoint and ParseQueryPathReply decides between Complete and Increment. For an
 * increment it fills m_blocks, keyed by block number, and m_blockList, the comma-joined block
 * numbers. DownloadIncrement then hands the helper an address built from m_blockList and waits for
 * its DownloadFinished signal before announcing "loadWordlib". On the complete road,
 * QueryCompletedownloadPath asks the main-library endpoint, and its reply handler sets the
 * expected MD5 and starts the base's single-file download. This object owns m_helper and deletes
 * it in the destructor.
 */
#include "syswordlibdownloader.h"

#include "config.h"
#include "configbus.h"
#include "serverrequest.h"
#include "settingsreader.h"
#include "utils.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>

namespace {

// Shorthand for ServerRequest::Encoded, applied to each string value placed in the query addresses
// below.
QString Enc(const QString& value)
{
    return ServerRequest::Encoded(value);
}

} // namespace

SyswordlibDownloader::SyswordlibDownloader()
    : WordlibDownloader(nullptr)
{
    m_updateType = Complete;
    m_blocks.clear();
    m_blockList.clear();
    // Init runs last in the constructor, so the helper exists before any other member function can
    // use it.
    Init();
}

SyswordlibDownloader::~SyswordlibDownloader()
{
    // The helper is created without a parent, so this object is what deletes it.
    delete m_helper;
}

void SyswordlibDownloader::Init()
{
    WordlibDownloader::Init();
    // Only the first call creates the helper; calling Init again keeps the existing one.
    if (!m_helper)
        m_helper = new SyswordlibUpdateHelper(nullptr);
}

QString SyswordlibDownloader::GetRequestUrl()
{
    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/taskapi/v1/dict/mainincrement?")
        + QStringLiteral("md5=") + Enc(GetWordlibMd5()) + QStringLiteral("&fromos=")
        + QString::number(Utils::GetOSTypeIndex()) + QStringLiteral("&reqver=2");
    Utils::AddSystemExtraParamer(url, OP_TYPE_TASK);
    return url;
}

bool SyswordlibDownloader::ParseQueryPathReply(const QByteArray& reply, QString& path)
{
    // path is cleared and never filled here: an increment is described by m_blocks and
    // m_blockList, not by a single address.
    path.clear();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "Parse Wordlib [" << "sys.uwl" << "] Download Path Faild when ParseQueryPathReply!";
        SetStatisUnworking();
        return false;
    }
    const QJsonObject answer = document.object();
    if (!answer.contains(QLatin1String("code"))) {
        SetStatisUnworking();
        return false;
    }
    const QString code = answer.value(QLatin1String("code")).toString();
    // Both "1101" and any other code except "200" return true with the type set to Complete, so
    // the caller takes the whole-library road. Only those other codes are logged.
    if (code == QLatin1String("1101")) {
        m_updateType = Complete;
        return true;
    }
    if (code != QLatin1String("200")) {
        Utils::WriteLogToFile(QStringLiteral("[SyswordlibDownload-ERROR] code=%1 errmsg=%2")
                                  .arg(code, answer.value(QLatin1String("message")).toString()));
        m_updateType = Complete;
        return true;
    }

    // The type becomes Increment before the result is checked, so a reply rejected below still
    // leaves Increment set.
    m_blockList.clear();
    m_updateType = Increment;
    const QJsonArray result = answer.value(QLatin1String("result")).toArray();
    // A missing or non-array "result" converts to an empty array, so both cases fail here together
    // with an empty array.
    if (!answer.value(QLatin1String("result")).isArray() || result.isEmpty()) {
        SetStatisUnworking();
        return false;
    }
    if (answer.contains(QLatin1String("addrtype")))
        Utils::WriteLogToFile(QStringLiteral("[ParseQueryPathReply] SyswordlibDownload addrtype=%1")
                                  .arg(answer.value(QLatin1String("addrtype")).toString()));
    m_blocks.clear();
    // One element lacking "fileName", "block" or "fulldictmd5" drops every block gathered so far
    // and fails the whole reply.
    for (const QJsonValue& value : result) {
        const QJsonObject element = value.toObject();
        if (!value.isObject() || !element.contains(QLatin1String("fileName"))
            || !element.contains(QLatin1String("block")) || !element.contains(QLatin1String("fulldictmd5"))) {
            m_blocks.clear();
            SetStatisUnworking();
            return false;
        }
        tagUwlInfo info;
        info.block = element.value(QLatin1String("block")).toInt();
        info.fileName = element.value(QLatin1String("fileName")).toString();
        info.fulldictmd5 = element.value(QLatin1String("fulldictmd5")).toString();
        // The map is keyed by block number, so it iterates in ascending block order. A repeated
        // number keeps the later element.
        m_blocks.insert(info.block, info);
        m_blockList += QString::number(info.block) + QLatin1Char(',');
    }
    // Removes the trailing comma: blocks 3 and 5 leave "3,5".
    m_blockList.chop(1);
    // The helper is given the map's address only after every element has passed the checks.
    m_helper->SetUwlInfo(&m_blocks);
    return true;
}

void SyswordlibDownloader::DoDownload(const QString& url)
{
    // Does nothing, so a call through this override starts no download.
    // OnQueryCompleteUpdateFinished calls the base version explicitly to fetch the whole library.
    Q_UNUSED(url);
}

QString SyswordlibDownloader::GetIncrementDownloadPath()
{
    // blockList comes from the last successful ParseQueryPathReply. Before one, "blockList=" is
    // sent empty.
    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/taskapi/v1/dict/downloadmainincrement?")
        + QStringLiteral("blockList=") + Enc(m_blockList) + QStringLiteral("&clientid=") + Enc(Utils::GethostMac())
        + QStringLiteral("&loginid=") + Enc(Config::GetLoginId()) + QStringLiteral("&version=")
        + Enc(Utils::GetVersion()) + QStringLiteral("&reqver=2");
    Utils::AddSystemExtraParamer(url, OP_TYPE_TASK);
    return url;
}

void SyswordlibDownloader::DownloadIncrement()
{
    // The connection is made on each call and removed in IncreatementDownloadFinished. A second
    // call before the signal arrives would therefore connect the slot twice. SetDownloadPath must
    // precede DownloadIncrement.
    connect(m_helper, &SyswordlibUpdateHelper::DownloadFinished, this,
            &SyswordlibDownloader::IncreatementDownloadFinished);
    m_helper->SetDownloadPath(GetIncrementDownloadPath());
    m_helper->DownloadIncrement();
}

void SyswordlibDownloader::IncreatementDownloadFinished(int is_success)
{
    // Disconnects every receiver of the helper's DownloadFinished, not only this slot.
    disconnect(m_helper, &SyswordlibUpdateHelper::DownloadFinished, nullptr, nullptr);
    // A nonzero value is success. Only then is "loadWordlib" announced, while the downloader is
    // marked not working in either case.
    if (is_success != 0)
        ConfigBus::instance()->valueChanged(QStringLiteral("loadWordlib"), QString());
    SetStatisUnworking();
}

void SyswordlibDownloader::QueryCompletedownloadPath()
{
    qDebug() << "QueryCompletedownloadPath";
    // Unlike the increment query, the MD5 sent here is that of "sys.uwl" read directly from
    // wordLibDirPath(0).
    const QString md5 = Utils::GetFileMD5(Config::wordLibDirPath(0) + QStringLiteral("sys.uwl"));
    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/taskapi/v1/dict/main?") + QStringLiteral("md5=")
        + Enc(md5) + QStringLiteral("&optype=") + QStringLiteral("1") + QStringLiteral("&reqver=2");
    Utils::AddSystemExtraParamer(url, OP_TYPE_TASK);
    // The cast selects the QNetworkReply* overload of the base member. Calling through a pointer
    // to a virtual member dispatches to this class's override.
    Get(url, kQueryTimeoutMs, static_cast<void (WordlibDownloader::*)(QNetworkReply*)>(
                                  &WordlibDownloader::OnQueryCompleteUpdateFinished));
}

void SyswordlibDownloader::OnQueryCompleteUpdateFinished(QNetworkReply* reply)
{
    // Every handler on the manager's finished signal is dropped first, so a later request does not
    // land here again.
    disconnect(m_manager, &QNetworkAccessManager::finished, nullptr, nullptr);
    // deleteLater only schedules deletion, so reading the reply afterwards in this call is still
    // valid.
    reply->deleteLater();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    auto fail = [this](const char* text) {
        qDebug() << text;
        SetStatisUnworking();
    };
    if (error.error != QJsonParseError::NoError)
        return fail("Parse Wordlib [sys.uwl] Download Path Faild when OnQueryCompleteUpdateFinished!");
    const QJsonObject answer = document.object();
    const QJsonValue code = answer.value(QLatin1String("code"));
    // code must be the string "200"; a numeric 200 fails.
    if (!code.isString() || code.toString() != QLatin1String("200"))
        return fail("Query wordlib completed path return with a wrong code value!");
    if (!answer.contains(QLatin1String("result")))
        return fail("Query wordlib completed path return without [result] item!");
    const QJsonObject result = answer.value(QLatin1String("result")).toObject();
    const QJsonValue update = result.value(QLatin1String("update"));
    // "update" must be the string "true", so a JSON boolean true fails. Each failure marks the
    // downloader not working and starts no download.
    if (!result.contains(QLatin1String("md5")) || !update.isString() || update.toString() != QLatin1String("true")
        || !result.contains(QLatin1String("id")))
        return fail("Query wordlib completed path return without [md5] item or [update] is false!");
    qDebug() << "sys call parent download";
    // The library that replaces "sys.uwl" must be the one the server named.
    SetExpectedMd5(result.value(QLatin1String("md5")).toString());
    // The server's "id" selects the library to fetch, which is why the base DoDownload is named
    // explicitly.
    WordlibDownloader::DoDownload(GetCompeleteDownloadPath(result.value(QLatin1String("id")).toString()));
}

QString SyswordlibDownloader::GetCompeleteDownloadPath(const QString& dictid)
{
    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/taskapi/v1/dict/downloadmain?")
        + QStringLiteral("dictid=") + Enc(dictid) + QStringLiteral("&clientid=") + Enc(Utils::GethostMac())
        + QStringLiteral("&loginid=") + Enc(Config::GetLoginId()) + QStringLiteral("&version=")
        + Enc(Utils::GetVersion()) + QStringLiteral("&optype=") + QStringLiteral("1");
    Utils::AddSystemExtraParamer(url, OP_TYPE_TASK);
    return url;
}

void SyswordlibDownloader::DownloadComplete()
{
}

QString SyswordlibDownloader::GetWordlibVersion()
{
    SettingsReader installed(Config::wordLibDirPath(1) + QStringLiteral("wordlib.ini"));
    // Without a "version/sys" key, the empty default is returned.
    return installed->value(QStringLiteral("version/sys"), QString()).toString();
}
