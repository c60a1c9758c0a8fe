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
    m_result = NoResponse;
    m_replacedFile = false;
    m_bodyHash.reset();
    m_bodyMd5.clear();
    // The body goes nowhere but to this file: without a place for it
    // nothing is fetched.
    m_file = std::make_unique<AtomicFile>(m_target);
    if (!m_file->open()) {
        m_error = m_file->errorString();
        m_file.reset();
        return false;
    }

    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl ? *m_ssl : DefaultSslConfiguration());
    request.setTransferTimeout(m_stallMs);
    // A content network may redirect, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(ReplyReceiver::Unencoded(request));
    // Besides the stall time, a package may take neither longer nor more
    // bytes than any real one. The receiver streams the body into the file
    // (and its digest) and refuses a body announced or grown beyond that.
    m_receiver = new ReplyReceiver(m_reply, m_maxBytes, m_file->device());
    m_receiver->setDigest(&m_bodyHash);
    new QReplyTimeout(m_reply, ServerRequest::Limit(ServerRequest::kPackageDownloadTimeoutMs));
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

void PackageDownloader::OnFinished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    m_result = Conclude(reply);
    // Whatever was not committed (an error answer, a cut body) goes here.
    m_file.reset();
    emit finished(reply);
}

PackageDownloader::Result PackageDownloader::Conclude(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_status = status.isValid() ? status.toInt() : 0;
    // The receiver has handed every piece that arrived to the file by now.
    if (m_receiver && m_receiver->isTooLarge()) {
        m_error = QStringLiteral("more than %1 bytes").arg(m_maxBytes);
        return NoResponse;
    }
    if (m_receiver && m_receiver->isEncoded()) {
        m_error = QStringLiteral("an encoded body (Content-Encoding: %1)")
                      .arg(QString::fromLatin1(reply->rawHeader("Content-Encoding")));
        return NoResponse;
    }
    if (m_receiver && m_receiver->sinkFailed()) {
        m_error = m_file->device()->errorString();
        return WriteFailed;
    }
    if (status.isValid() && !StatusIsSuccess()) {
        // Judged by its digest only, never kept.
        m_error = QStringLiteral("HTTP status %1").arg(m_status);
        m_bodyMd5 = QString::fromLatin1(m_bodyHash.result().toHex());
        return HttpError;
    }
    if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
        m_error = reply->errorString();
        return NoResponse;
    }
    m_bodyMd5 = QString::fromLatin1(m_bodyHash.result().toHex());
    return Store();
}

PackageDownloader::Result PackageDownloader::Store()
{
    // An empty body still makes a (then empty) file.
    const bool fileThere = QFileInfo::exists(m_target);
    if (!m_file->commit()) {
        m_error = m_file->errorString();
        return WriteFailed;
    }
    m_replacedFile = fileThere;
    return Stored;
}
