/*
 * Drives one download cycle at a time. Start sets the working flag and sends the path query.
 * OnQueryWordlibPathDone parses the JSON answer and passes the https address to DoDownload, which
 * streams the body into an AtomicFile that becomes TempPath(). OnDownloadWordlibDone then checks
 * that file and copies it over the library under a LibraryLock. m_working is cleared on each exit
 * of that chain, so Start does nothing while a cycle runs. Each Get connects the manager's
 * finished signal to one slot, and that slot disconnects it first. CheckWordlib judges a file by
 * its size, its header word count and the line count of the tool's text export.
 */
#include "wordlibdownloader.h"

#include "atomicfile.h"
#include "librarylock.h"
#include "config.h"
#include "configbus.h"
#include "processrunner.h"
#include "qreplytimeout.h"
#include "regularfile.h"
#include "replyreceiver.h"
#include "serverrequest.h"
#include "settingsfile.h"
#include "settingsreader.h"
#include "userwordlibuploader.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTextStream>
#include <QUrl>
#include <QtEndian>

#include <exception>

namespace {

// Number of bytes CheckWordlib reads from the start of a library; a file that yields fewer is
// refused.
constexpr qint64 kHeaderBytes = 2388;
// Byte position in that header of the little-endian 32-bit word count, which must be at least 1.
constexpr int kWordCountOffset = 68;
// Fewest lines the tool's text export must have for the library to count as valid.
constexpr int kMinExportLines = 5;

void Log(const QString& text)
{
    Utils::WriteLogToFile(text);
}

} // namespace

// The tool path is fixed here from the bin directory; SetWordlibToolPath can replace it before any
// validation runs.
WordlibDownloader::WordlibDownloader(QObject* parent)
    : QObject(parent)
    , m_wordlibTool(Utils::GetBinFilePath() + QStringLiteral("quillon-wl-tool-fcitx"))
{
    m_working = false;
    // Creating the manager now means Get always has one to send through.
    Init();
}

WordlibDownloader::~WordlibDownloader()
{
    // The replies, and their receivers writing to the download, go first.
    delete m_manager;
    m_manager = nullptr;
}

void WordlibDownloader::DiscardDownload()
{
    m_download.reset();
}

void WordlibDownloader::Init()
{
    // A second call keeps the existing manager, which has this object as parent.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
}

void WordlibDownloader::SetStatusWorking()
{
    m_working = true;
}

void WordlibDownloader::SetStatisUnworking()
{
    m_working = false;
}

QString WordlibDownloader::GetWordlibSavePath()
{
    return Config::configDirPath() + QStringLiteral("wordlib/");
}

QString WordlibDownloader::LibraryPath()
{
    // For example, a subclass naming "user.uwl" gives the save directory plus "user.uwl", and
    // TempPath and BackupPath add ".tmp" and ".bak" to that.
    return GetWordlibSavePath() + GetWordlibName();
}

QString WordlibDownloader::InstalledPath()
{
    return Utils::GetQuillONInstallDirPath() + QStringLiteral("wordlib/") + GetWordlibName();
}

bool WordlibDownloader::IsAutoSynchronize()
{
    SettingsReader settings(Config::configFilePath());
    // A missing key reads as 1, so syncing is on by default; only a value that reads as 0 turns it
    // off.
    return settings->value(QStringLiteral("account/sysWordLib"), 1).toInt() != 0;
}

// ---------------------------------------------------------------- flow

void WordlibDownloader::Start()
{
    if (!IsAutoSynchronize())
        return;
    // The user library is checked, and restored from its backup if damaged, on every Start, even
    // when a cycle is already running.
    if (GetWordlibName() == QLatin1String("user.uwl"))
        RestoreUserWordlib();
    if (m_working)
        return;
    SetStatusWorking();
    QueryWordlibPath();
}

QNetworkReply* WordlibDownloader::Get(const QString& url, int timeoutMs,
                                      void (WordlibDownloader::*slot)(QNetworkReply*), qint64 maxBytes,
                                      QIODevice* sink)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setSslConfiguration(Utils::GetQsslConfig());
    // The slot hangs on the manager's finished signal, not the reply's, so each handler must
    // disconnect it before the next Get or it would also run for later replies.
    connect(m_manager, &QNetworkAccessManager::finished, this, slot);
    QNetworkReply* reply = m_manager->get(ReplyReceiver::Unencoded(request));
    // An error only clears the working flag; finished still follows and reaches the slot, which
    // does the cleanup.
    connect(reply, &QNetworkReply::errorOccurred, this,
            &WordlibDownloader::OnHttpError);
    // A reply that never ends would keep the downloader busy for good.
    new QReplyTimeout(reply, ServerRequest::Limit(timeoutMs));
    // m_receiver is a QPointer, and the download handler checks it for null before asking it for
    // counts.
    m_receiver = new ReplyReceiver(reply, maxBytes, sink);
    return reply;
}

void WordlibDownloader::QueryWordlibPath()
{
    // The query uses the default byte cap and no sink, so its body is read from the reply itself.
    Get(GetRequestUrl(), kQueryTimeoutMs, &WordlibDownloader::OnQueryWordlibPathDone);
}

void WordlibDownloader::OnQueryWordlibPathDone(QNetworkReply* reply)
{
    disconnect(m_manager, &QNetworkAccessManager::finished, nullptr, nullptr);
    // Deletion is deferred because the reply is still emitting the signal that called this slot.
    reply->deleteLater();
    QString path;
    // A download starts only on no network error, HTTP 200 and an accepted answer; anything else
    // ends the cycle.
    if (reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
        && ParseQueryPathReply(reply->readAll(), path)) {
        DoDownload(path);
        return;
    }
    SetStatisUnworking();
}

bool WordlibDownloader::ParseQueryPathReply(const QByteArray& reply, QString& path)
{
    // path is cleared first, so a refused answer leaves it empty.
    path.clear();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "Parse Wordlib [" << GetWordlibName() << "] Download Path Faild when WordlibDownloader!";
        SetStatisUnworking();
        return false;
    }
    const QJsonObject answer = document.object();
    // "code" must be the JSON string "200": a numeric 200 reads as empty through toString and is
    // refused.
    if (answer.value(QLatin1String("code")).toString() != QLatin1String("200")) {
        qDebug() << answer.value(QLatin1String("code")).toInt();
        SetStatisUnworking();
        return false;
    }
    if (!answer.contains(QLatin1String("message"))
        || answer.value(QLatin1String("message")).toString() == QLatin1String("fail")) {
        SetStatisUnworking();
        return false;
    }
    if (answer.contains(QLatin1String("addrtype")))
        Log(QStringLiteral("[ParseQueryPathReply] wordlib_download addrtype=%1")
                .arg(answer.value(QLatin1String("addrtype")).toString()));
    // When "result" is absent, path ends up empty, and DoDownload then refuses it as not https.
    path = answer.value(QLatin1String("result")).toString();
    return true;
}

void WordlibDownloader::DoDownload(const QString& url)
{
    // Downloads come from https addresses only.
    if (!ServerRequest::IsHttpsUrl(url)) {
        SetStatisUnworking();
        return;
    }
    // The directory must exist before the AtomicFile can open its temporary file there.
    QDir().mkpath(GetWordlibSavePath());
    m_download = std::make_unique<AtomicFile>(TempPath());
    m_download->setSync(false);
    // If the file cannot be opened, nothing is requested and the cycle ends.
    if (!m_download->open()) {
        Log(QStringLiteral("%1errorInfo:%2").arg(GetWordlibName(), m_download->errorString()));
        m_download.reset();
        SetStatisUnworking();
        return;
    }
    // The body streams into the file's device, capped at ServerRequest::kLibraryBytes and bounded
    // by kDownloadTimeoutMs (ten minutes) through ServerRequest::Limit.
    Get(url, kDownloadTimeoutMs, &WordlibDownloader::OnDownloadWordlibDone, ServerRequest::kLibraryBytes,
        m_download->device());
}

void WordlibDownloader::OnDownloadWordlibDone(QNetworkReply* reply)
{
    disconnect(m_manager, &QNetworkAccessManager::finished, nullptr, nullptr);
    reply->deleteLater();
    // The receiver has handed every piece to the download's file by now.
    const std::unique_ptr<AtomicFile> download = std::move(m_download);
    // Success needs the file, no network error, a live receiver whose writes never failed, and at
    // least one byte received.
    const bool received = download && reply->error() == QNetworkReply::NoError && m_receiver
        && !m_receiver->sinkFailed() && m_receiver->received() > 0;
    const QString expected = m_expectedMd5;
    // The expected MD5 applies to this download only and is dropped whether or not it succeeds.
    m_expectedMd5.clear();
    const QString tmp = TempPath();
    if (!received || !download->commit()) {
        SetStatisUnworking();
        return;
    }
    // An empty expected MD5 skips the hash comparison. An Undecided check counts as not valid
    // here.
    const bool valid = IsWordlibValid(tmp) && (expected.isEmpty() || Utils::GetFileMD5(tmp) == expected);
    // The library is replaced in one step by a copy checked once more; the
    // old backup goes only once the new one exists.
    const QString md5 = Utils::GetFileMD5(tmp);
    // The copy is checked again before it replaces the library: it must be a whole library file
    // with the same MD5 as the temporary file.
    const AtomicFile::Check check = [&](const QString& tempPath) {
        return Utils::IsWholeWordLibFile(tempPath) && Utils::GetFileMD5(tempPath) == md5;
    };
    QString error;
    LibraryLock lock(LibraryPath());
    // The lock is tried only for a valid download, waiting up to LibraryLock::kWaitMs.
    const bool locked = valid && lock.Acquire(LibraryLock::kWaitMs);
    if (valid && !locked)
        error = QStringLiteral("the library is being written by another program");
    const bool replaced = locked && AtomicFile::copyFile(tmp, lock.Path(), true, check, &error);
    // The lock is released and the temporary file removed on every path, valid or not.
    lock.Release();
    QFile::remove(tmp);
    SetStatisUnworking();
    // An invalid download ends without a log line; only a valid one that could not be put in place
    // is logged.
    if (!replaced) {
        if (valid)
            Log(QStringLiteral("%1errorInfo:%2").arg(GetWordlibName(), error));
        return;
    }
    // A download the user library uploader asked for is answered once.
    if (UserWordlibUploader::isUesrwordlibDownload) {
        emit UserWordLibDownloadDone();
        UserWordlibUploader::isUesrwordlibDownload = false;
    }
    // The engine is told to reload only after the file was actually replaced.
    ConfigBus::instance()->valueChanged(QStringLiteral("loadWordlib"), QString());
}

void WordlibDownloader::IncreatementDownloadFinished(int is_success)
{
    emit IncreatementDownloadDone(is_success);
}

void WordlibDownloader::OnQueryCompleteUpdateFinished(QNetworkReply* reply)
{
    Q_UNUSED(reply);
}

void WordlibDownloader::OnHttpError(QNetworkReply::NetworkError error)
{
    Q_UNUSED(error);
    // Only the flag is cleared here; the finished handler still disconnects and deletes the reply.
    SetStatisUnworking();
}

// ---------------------------------------------------------------- files

QString WordlibDownloader::GetWordlibMd5()
{
    const QString library = LibraryPath();
    // With no library yet, the installed copy is put in place first, so the MD5 is that of the
    // file the user will have. With no installed file either, the result is an empty string.
    if (!QFileInfo::exists(library)) {
        if (!QFileInfo(InstalledPath()).isFile())
            return QString();
        QDir().mkpath(GetWordlibSavePath());
        LibraryLock lock(library);
        // Existence is checked again under the lock, since another program may have created the
        // library in the meantime.
        if (lock.Acquire(LibraryLock::kWaitMs) && !QFileInfo::exists(lock.Path()))
            AtomicFile::copyFile(InstalledPath(), lock.Path());
    }
    return Utils::GetFileMD5(library);
}

bool WordlibDownloader::IsWordlibValid(const QString& path)
{
    // Undecided counts as not valid, the same as Invalid.
    return CheckWordlib(path) == Validity::Valid;
}

WordlibDownloader::Validity WordlibDownloader::CheckWordlib(const QString& path)
{
    try {
        const RegularFile held(path);
        QFile file;
        // Only a regular file is opened; a path that exists as something else is logged.
        if (!held.open(file)) {
            if (held.found() == RegularFile::Found::NotRegular)
                Log(RegularFile::Why(held.found(), path));
            return Validity::Invalid;
        }
        const QByteArray header = file.read(kHeaderBytes);
        const qint64 size = file.size();
        file.close();
        Log(QStringLiteral("%1 filesize is: %2").arg(path).arg(size));
        // The size must be a multiple of 1024: 2048 passes and 2050 fails. A size of 0 passes here
        // but then fails the header length check.
        if (size % 1024 != 0) {
            Log(QStringLiteral("filesize is unvalid"));
            return Validity::Invalid;
        }
        // A file shorter than the header has no word count.
        if (header.size() < kHeaderBytes)
            return Validity::Invalid;
        const qint32 count = qFromLittleEndian<qint32>(header.constData() + kWordCountOffset);
        Log(QStringLiteral("%1 wordlib count is: %2").arg(path).arg(count));
        if (count < 1)
            return Validity::Invalid;

        const QFileInfo info(path);
        // The export goes beside the library, named by its file name up to the first dot plus
        // ".txt"; for example "/x/user.uwl.tmp" gives "/x/user.txt".
        const QString text = QDir::toNativeSeparators(info.absolutePath() + QStringLiteral("/")
                                                      + info.fileName().section(QLatin1Char('.'), 0, 0)
                                                      + QStringLiteral(".txt"));
        // An earlier export is removed first so stale lines are never counted.
        QFile::remove(text);
        const ProcessResult run =
            ProcessRunner::run(m_wordlibTool, {QStringLiteral("-export"), path, text}, kToolTimeoutMs);
        const RegularFile exportedFile(text);
        if (exportedFile.found() == RegularFile::Found::Missing) {
            Log(QStringLiteral("txt file is not exist"));
            // A tool that could not run or did not finish says nothing
            // about the library.
            return run.status == ProcessResult::Status::Finished ? Validity::Invalid : Validity::Undecided;
        }
        QFile exported;
        int lines = 0;
        // An export that exists but cannot be opened counts as zero lines and so as Invalid.
        if (exportedFile.open(exported)) {
            while (!exported.atEnd()) {
                exported.readLine();
                ++lines;
            }
            exported.close();
        }
        Log(QStringLiteral("txt wordlib file count is: %2").arg(lines));
        QFile::remove(text);
        // For example, an export of 4 lines gives Invalid and one of 5 gives Valid.
        return lines >= kMinExportLines ? Validity::Valid : Validity::Invalid;
    } catch (const std::exception&) {
        Log(QStringLiteral("when valid throw exception"));
        // An exception leaves the question open rather than condemning the file.
        return Validity::Undecided;
    }
}

bool WordlibDownloader::RestoreUserWordlib()
{
    try {
        // Returns true when there is no library or an exception was thrown, and false in every
        // other case, including after a repair.
        if (!QFileInfo::exists(LibraryPath()))
            return true;
        LibraryLock lock(LibraryPath());
        // If the lock is not taken, nothing is touched.
        if (!lock.Acquire(LibraryLock::kWaitMs))
            return false;
        // Checked and repaired where the lock was taken, with the backup the
        // replacements keep beside it: a link on the way may lead elsewhere
        // by now, and renaming over the link would drop it.
        const QString library = lock.Path();
        const QString backup = library + QStringLiteral(".bak");
        // A size off the 1024 grid counts as damaged without running the tool; otherwise only an
        // Invalid result goes on to repair.
        if (QFileInfo(library).size() % 1024 != 0) {
            Log(QStringLiteral("when restore user.uwl size is not valid"));
        } else {
            const Validity validity = CheckWordlib(library);
            // Only a library shown to be damaged is given up.
            if (validity != Validity::Invalid)
                return false;
        }
        // A valid backup replaces the library and an invalid one is deleted with it; an Undecided
        // backup leaves both files as they are.
        if (QFileInfo::exists(backup)) {
            const Validity backupValidity = CheckWordlib(backup);
            if (backupValidity == Validity::Valid) {
                Log(QStringLiteral("user.uwl is error and user.uwl.bak is ok "));
                // One rename replaces the damaged file: the name is never empty.
                ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(library).constData());
            } else if (backupValidity == Validity::Invalid) {
                Log(QStringLiteral("user.uwl is error and user.uwl.bak is error "));
                QFile::remove(library);
                QFile::remove(backup);
            }
        } else {
            Log(QStringLiteral("bak file doesn't exist"));
            // With no backup, the damaged library is removed.
            QFile::remove(library);
        }
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

void WordlibDownloader::SaveWordlibVersion(const QString& key, const QString& value)
{
    SettingsFile settings(Config::WordlibVersionPath());
    // Each version is stored under "version/" plus key; a failed save is only logged, never
    // reported to the caller.
    settings.setValue(QStringLiteral("version/") + key, value);
    if (!settings.save())
        Log(QStringLiteral("word-library versions left as they were:%1").arg(settings.errorString()));
}
