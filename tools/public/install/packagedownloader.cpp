#include "packagedownloader.h"

#include "atomicfile.h"
#include "qreplytimeout.h"
#include "replyreceiver.h"
#include "serverrequest.h"
#include "utils.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

PackageDownloader::PackageDownloader(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_maxBytes(ServerRequest::kPackageBytes)
{
    // The CA list is wanted only when a download starts; reading the
    // system store begins now, away from the window's thread.
    Utils::PreloadSystemCaCertificates();
}

PackageDownloader::~PackageDownloader()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QSslConfiguration PackageDownloader::DefaultSslConfiguration()
{
    return Utils::GetQsslConfigWithSystemCas();
}

bool PackageDownloader::Start(const QUrl& url, const QString& targetPath)
{
    m_error.clear();
    if (IsRunning()) {
        m_error = QStringLiteral("a download is still running");
        return false;
    }
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        m_error = QStringLiteral("not an https address: %1").arg(url.toString());
        return false;
    }
    if (targetPath.isEmpty()) {
        m_error = QStringLiteral("no package path");
        return false;
    }
    m_target = targetPath;
    m_status = 0;
    m_writeFailed = false;
    m_replacedFile = false;
    m_file.reset();
    m_bodyHash.reset();
    m_bodyMd5.clear();
    m_bodyBytes = 0;

    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl ? *m_ssl : DefaultSslConfiguration());
    request.setTransferTimeout(m_stallMs);
    // A content network may redirect, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(request);
    // Besides the stall time, a package may take neither longer nor more
    // bytes than any real one. The receiver refuses a length announced
    // beyond that; what really arrives is counted as it is read (below).
    new ReplyReceiver(m_reply, m_maxBytes);
    new QReplyTimeout(m_reply, ServerRequest::Limit(ServerRequest::kPackageDownloadTimeoutMs));
    connect(m_reply, &QNetworkReply::readyRead, this, &PackageDownloader::OnReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &PackageDownloader::progress);
    connect(m_reply, &QNetworkReply::finished, this, &PackageDownloader::OnFinished);
    return true;
}

void PackageDownloader::Abort()
{
    if (m_reply)
        m_reply->abort();
}

bool PackageDownloader::StatusIsSuccess() const
{
    return m_status >= 200 && m_status < 300;
}

void PackageDownloader::OnReadyRead()
{
    if (!m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_status = status.isValid() ? status.toInt() : 0;
    const QByteArray data = m_reply->readAll();
    m_bodyBytes += data.size();
    if (m_bodyBytes > m_maxBytes) {
        m_error = QStringLiteral("more than %1 bytes").arg(m_maxBytes);
        // Ends the reply: finished() follows, and with it OnFinished().
        m_reply->abort();
        return;
    }
    m_bodyHash.addData(data);
    if (!StatusIsSuccess() || m_writeFailed)
        return;
    if (!m_file) {
        m_file = std::make_unique<AtomicFile>(m_target);
        if (!m_file->open()) {
            m_error = m_file->errorString();
            m_writeFailed = true;
            return;
        }
    }
    if (m_file->device()->write(data) != data.size()) {
        m_error = m_file->device()->errorString();
        m_writeFailed = true;
    }
}

void PackageDownloader::OnFinished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // An aborted reply may still have a piece queued for readyRead().
    reply->disconnect(this);
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_status = status.isValid() ? status.toInt() : 0;

    Result result = Stored;
    if (status.isValid() && !StatusIsSuccess()) {
        result = HttpError;
        m_error = QStringLiteral("HTTP status %1").arg(m_status);
        // The rest of the error answer, for its MD5 only.
        m_bodyHash.addData(reply->readAll());
        m_bodyMd5 = QString::fromLatin1(m_bodyHash.result().toHex());
    } else if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
        result = NoResponse;
        if (m_bodyBytes <= m_maxBytes)
            m_error = reply->errorString();
    } else {
        // The last bytes may still be waiting.
        m_reply = reply;
        OnReadyRead();
        m_reply = nullptr;
        if (m_bodyBytes > m_maxBytes) {
            m_file.reset();
            emit finished(int(NoResponse));
            return;
        }
        if (!m_file && !m_writeFailed) {
            // An empty body still makes a (then empty) file.
            m_file = std::make_unique<AtomicFile>(m_target);
            m_writeFailed = !m_file->open();
        }
        const bool fileThere = QFileInfo::exists(m_target);
        if (m_writeFailed || !m_file->commit()) {
            if (m_file && m_error.isEmpty())
                m_error = m_file->errorString();
            result = WriteFailed;
        } else {
            m_replacedFile = fileThere;
        }
        m_bodyMd5 = QString::fromLatin1(m_bodyHash.result().toHex());
    }
    m_file.reset();
    emit finished(int(result));
}
