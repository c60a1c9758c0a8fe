#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkReply;

// Asks the product server ("/manuapi/v1/update") whether a newer package
// exists for this machine. CheckTheVersion() is synchronous for its caller:
// it waits at most kTimeoutMs in a local event loop and has emitted exactly
// one of checkError or checkSucceed by the time it returns.
//
// checkError: -1 no reply in time, -4 a network error or HTTP error status,
// -3 an unusable reply. checkSucceed: 1 a new version (version, address and
// MD5 stored), 2 none.
class NewVersionChecker : public QObject {
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 4000;

    explicit NewVersionChecker(QObject* parent = nullptr);
    ~NewVersionChecker() override;

    // 0, or 1 (and no signal) when the check failed unexpectedly.
    int CheckTheVersion();
    QString GetVersionCheckUrl();
    // Judges a reply body and emits the outcome.
    void ParseCheckResult(const QByteArray& body);

signals:
    void checkError(int Code);
    void checkSucceed(int Code);

public slots:
    QString GetNewVersionStr() { return m_newVersion; }
    QString GetDownloadUrl() { return m_downloadUrl; }
    QString GetPackageMd5() { return m_packageMd5; }
    // Evaluates a reply that finished in time.
    void OnCheckFinished(QNetworkReply* reply);

private:
    QString m_newVersion;
    QString m_downloadUrl;
    QString m_packageMd5;
};
