/*
 * A timer on the owning thread runs a pass at the interval read from the state file. The pass
 * lists the record files, deletes those older than the retention limit or not named by a date,
 * takes today's record off the list, and uploads the rest one by one as multipart forms. m_working
 * marks a pass in progress so that a tick during one does nothing. A record is deleted with its
 * backup only after its exchange finished. A timeout, a network failure or a request that cannot
 * be built ends the pass and leaves the remaining records for the next tick.
 */
#include "recordwrodlibuploader.h"

#include "config.h"
#include "formpart.h"
#include "datehelper.h"
#include "networkhandler.h"
#include "regularfile.h"
#include "serverrequest.h"
#include "settingsreader.h"
#include "taskinterval.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTimer>

namespace {

// These are the bounds and default of the pass interval; 14400000 ms is 240 minutes, the setting's
// default.
const int kMinIntervalMs = 600000;     // 10 minutes
const int kMaxIntervalMs = 43200000;   // 720 minutes
const int kDefaultIntervalMs = 14400000;
// A record dated more than this many days before today is deleted without being uploaded.
const int kRetentionDays = 5;

void RemoveWithBackup(const QString& path)
{
    // The .bak copy beside a record is deleted along with it.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".bak"));
}

} // namespace

RecordWrodlibUploader::RecordWrodlibUploader(QObject* parent)
    : QObject(parent)
{
    Init();
}

RecordWrodlibUploader::~RecordWrodlibUploader()
{
    delete m_date;
}

void RecordWrodlibUploader::Init()
{
    m_manager = new QNetworkAccessManager(this);
    m_date = new DateHelper();
    // The interval is read before the first pass, which runs here synchronously before the timer
    // starts. Later ticks keep the interval read at this point.
    SetUploadInterval();
    OnTimeUp();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &RecordWrodlibUploader::OnTimeUp);
    m_timer->start(m_interval);
}

int RecordWrodlibUploader::IntervalFromMinutes(qint64 minutes)
{
    const qint64 ms = TaskInterval::ToMilliseconds(minutes);
    // A value outside 10 to 720 minutes falls back to the default rather than the nearer bound: 5
    // minutes gives 14400000 ms.
    return ms >= kMinIntervalMs && ms <= kMaxIntervalMs ? int(ms) : kDefaultIntervalMs;
}

void RecordWrodlibUploader::SetUploadInterval()
{
    SettingsReader state(Config::StateConfigPath());
    bool ok = false;
    const qint64 minutes = state->value(QStringLiteral("timer/time_interval"), 240).toLongLong(&ok);
    // A missing or non-numeric setting counts as 240 minutes.
    m_interval = IntervalFromMinutes(ok ? minutes : 240);
}

void RecordWrodlibUploader::SetStatusWorking()
{
    // The release store here pairs with the acquire load in IsWorking.
    m_working.storeRelease(1);
}

void RecordWrodlibUploader::SetStatusUnworking()
{
    m_working.storeRelease(0);
}

bool RecordWrodlibUploader::IsWorking() const
{
    return m_working.loadAcquire() != 0;
}

QString RecordWrodlibUploader::GetWordlibDir()
{
    return Utils::GetConfigDirPath() + QStringLiteral("wordlib/record/");
}

QString RecordWrodlibUploader::GetUrlPath()
{
    return QStringLiteral("/taskapi/v1/word/uploadinputfile");
}

QString RecordWrodlibUploader::GetUrl()
{
    QNetworkRequest request;
    NetworkHandler handler;
    if (!handler.GenerateRequest(GetUrlPath(), request))
        return QString();
    return request.url().toString();
}

bool RecordWrodlibUploader::IsUploadableName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{8}[^/\\\\\r\n\";]*\\.uwl$"));
    return pattern.match(fileName).hasMatch();
}

void RecordWrodlibUploader::OnTimeUp()
{
    // A pass still marked working makes this tick do nothing.
    if (IsWorking())
        return;
    SetStatusWorking();
    RemoveFilesOutOfDate();
    RemoveTodayRecord();
    UploadWordlib();
}

void RecordWrodlibUploader::RemoveFilesOutOfDate()
{
    m_pending.clear();
    const QDir dir(GetWordlibDir());
    if (!dir.exists())
        return;
    // Example: today 2024-03-03 gives the limit 2024-02-27, so a record of 2024-02-26 is deleted
    // and one of 2024-02-27 is kept.
    tagDate limit = DateHelper::GetToday();
    DateHelper::GetNDaysBeforeDate(limit, kRetentionDays);
    for (const QString& name : dir.entryList({QStringLiteral("*.uwl")}, QDir::Files)) {
        tagDate date;
        // Only the first eight characters must form a legal date, so "20240301x.uwl" counts as
        // dated.
        const bool dated = DateHelper::ConvertStringToDate(name.left(8).toStdString(), date);
        if (!dated || DateHelper::IsLarge(limit, date))
            RemoveWithBackup(dir.filePath(name));
        else
            m_pending.append(name);
    }
}

void RecordWrodlibUploader::RemoveTodayRecord()
{
    std::string today;
    DateHelper::GetCurrentDate(today);
    // Only the exact name YYYYMMDD.uwl is taken off the list; the file stays on disk for a later
    // day.
    m_pending.removeOne(QString::fromStdString(today) + QStringLiteral(".uwl"));
}

void RecordWrodlibUploader::UploadWordlib()
{
    // Each path through DoHttp that returns true removes the name from the list, so the loop
    // always advances; false ends the pass.
    while (!m_pending.isEmpty()) {
        const QString name = m_pending.first();
        if (!IsUploadableName(name)) {
            // Kept on disk; the five-day rule removes it later.
            m_pending.removeFirst();
            continue;
        }
        if (!DoHttp(name))
            break;
    }
    // Whatever is left waits for the next tick, when the directory is listed again.
    m_pending.clear();
    SetStatusUnworking();
}

bool RecordWrodlibUploader::DoHttp(const QString& fileName)
{
    const QString path = GetWordlibDir() + fileName;
    // The file is on the heap because the multipart part reads it as its body device. Once
    // parented to the multipart it is freed with it; before that it is deleted by hand.
    QFile* file = new QFile;
    // Never waited on: a FIFO or a device in a record's place (or a link to
    // one) is passed over with its reason.
    const RegularFile record(path);
    if (!record.open(*file)) {
        // An unreadable record is kept for a later pass, never sent empty.
        qDebug() << "record file cannot be read, kept:" << fileName;
        if (record.found() != RegularFile::Found::File)
            qDebug().noquote() << RegularFile::Why(record.found(), path);
        delete file;
        // The name is taken off the list so the loop moves on, while the file stays for the next
        // pass.
        m_pending.removeOne(fileName);
        return true;
    }
    QHttpMultiPart multipart(QHttpMultiPart::FormDataType);
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=\"countfile\";filename=") + fileName.toLocal8Bit());
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    filePart.setBodyDevice(file);
    file->setParent(&multipart);
    multipart.append(filePart);
    const QString loginId = Config::GetLoginId();
    // Without a login id, the host MAC is sent as loginid.
    multipart.append(FormPart::Text("loginid", (loginId.isEmpty() ? Utils::GethostMac() : loginId).toLocal8Bit()));
    multipart.append(FormPart::Text("version", Utils::GetVersion().toUtf8()));
    multipart.append(FormPart::Text("clientid", Utils::GethostMac().toLocal8Bit()));
    multipart.append(FormPart::Text("fromos", QByteArray::number(Utils::GetOSTypeIndex())));
    // filedate is the name's date as YYYY-MM-DD: "20240301.uwl" sends "2024-03-01".
    multipart.append(FormPart::Text("filedate", QByteArray::fromStdString(DateHelper::Format(fileName.left(8).toStdString()))));

    QNetworkRequest request;
    NetworkHandler handler;
    if (!handler.GenerateRequest(GetUrlPath(), request)) {
        // Without a request none of the other records can be sent either, so the list is emptied
        // and the pass ends.
        m_pending.clear();
        return false;
    }
    request.setSslConfiguration(Utils::GetQsslConfig());
    qDebug() << "post the upload request!";
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    // The exchange is bounded by kUploadTimeoutMs. The multipart lives in this stack frame, and
    // the outcome is known when the call returns.
    const ServerRequest::Outcome outcome = ServerRequest::Exchange(
        request, kUploadTimeoutMs,
        ServerRequest::NotingErrorText(
            [&](QNetworkAccessManager& manager, const QNetworkRequest& r) { return manager.post(r, &multipart); },
            &errorText),
        [](QNetworkReply*) {}, &error);
    file->close();
    if (outcome != ServerRequest::Outcome::Finished) {
        // A timeout is reported as TimeoutError.
        UploadError(outcome == ServerRequest::Outcome::TimedOut ? QNetworkReply::TimeoutError : error);
        qDebug().noquote() << errorText;
        return false;
    }
    // Any finished exchange counts as the server taking the record, so the record and its backup
    // are deleted.
    m_pending.removeOne(fileName);
    RemoveWithBackup(path);
    return true;
}

void RecordWrodlibUploader::UploadError(QNetworkReply::NetworkError code)
{
    qDebug() << "upload record uwl error, error num is: "
             << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    // Clearing the list and the working mark lets the next tick start a fresh pass over what
    // remains on disk.
    m_pending.clear();
    SetStatusUnworking();
}
