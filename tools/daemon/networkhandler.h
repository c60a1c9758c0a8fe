#pragma once

#include "errorcodemap.h"
#include "librarylock.h"
#include "qreplytimeout.h"
#include "wordliblistinfo.h"

#include <QHostInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QVector>

class QNetworkReply;

// One increment block of the system word library, as the increment query
// returns it.
struct WORDLIB_BLOCK_INFO {
    int block = 0;          // applied in ascending order
    QString fileName;       // the block's library file
    QString fulldictmd5;    // MD5 of the whole library once this block is merged
    QString md5;            // MD5 of the block file (CDN blocks)
    QString addr;           // CDN address
    QString addrtype;       // "cdn", or "" / "server" for the product server
};

// The daemon's client of the product server's task interface. Every
// operation blocks the calling thread: it sends one request, waits in a local
// event loop until the reply ends or its time runs out, and returns an
// outcome code (texts in Errorcode_Map). A handler is used by the thread that
// created it only; the shared Instance() by the professional word-library
// task alone. Every request carries the product TLS set-up, every query
// value is percent-encoded, and a download that receives nothing for 60 s
// fails as a network error. Answers are bounded while they arrive (see the
// size limits of ServerRequest): an answer over its limit fails as a network
// error, and libraries and archives go to disk as they arrive.
class NetworkHandler : public QObject
{
    Q_OBJECT
public:
    // Time limits of the operations, in milliseconds.
    static const int kProbeTimeoutMs = 600000;
    static const int kSysUpdateTimeoutMs = 20000;
    static const int kFullDownloadTimeoutMs = 20000;
    static const int kBlockDownloadTimeoutMs = 5000;
    static const int kListTimeoutMs = 5000;
    static const int kUserQueryTimeoutMs = 10000;
    static const int kUploadTimeoutMs = 5000;
    // The library list reports a time-out with this code.
    static const int kListTimedOut = 666;

    explicit NetworkHandler(QObject* parent = nullptr);
    ~NetworkHandler() override;

    // Shared instance, created on the first call and never destroyed.
    static NetworkHandler* Instance();

    // ---- request core ----
    // The configured server address (scheme, host and port, no "/" at the end).
    bool GetRequesetHeader(QString& base);
    // A request for `path` (with its query; values already encoded) on the
    // configured server, with the common parameters of a background request.
    bool GenerateRequest(QString path, QNetworkRequest& request);
    // The reply envelope: 0 ("result" copied when present), -1 body not JSON,
    // -2 no "code"/"message" or a code that is no decimal text, else the
    // server's code. `name` names the request in the log lines.
    int ParserRequestReply(QNetworkReply* reply, QString name, QJsonObject& result);
    int ParserRequestReplyStr(QNetworkReply* reply, QString name, QJsonValue& result);

    // ---- reachability probe of one server address (base = scheme://host:port) ----
    // 0 HTTP 200; 1 timed out (no answer within kProbeTimeoutMs, however
    // long the server stays silent); 2 network error; 3 another or no status.
    int test_network_connection(QString base, QString version, int fromos, QString clientid, QString date);

    // ---- system word library ----
    // 0 with `url` and `md5Out` set when a new library exists, 0 with both
    // untouched when none; 1 timed out; 2 network error; 3 body not JSON;
    // 99 "update" neither "true" nor "false".
    int check_system_wordlib_update(QString md5, QString& url, QString& md5Out);
    // Replaces the user's "sys.uwl" (old one kept as "sys.uwl.bak") with the
    // library at `url` once its MD5 equals `md5` and it looks like a library.
    // 0 replaced; 1 timed out; 2 network error; 10 MD5 differs or not a
    // library; 99 empty body, the file could not be written, another
    // program kept the library's lock, or the library changed since it
    // was read.
    int download_full_sys_wordlib(QString url, QString md5);
    // The same for a library read (`readAs`) before an earlier network
    // wait: it is replaced, under its lock, only while it is still as read.
    int download_full_sys_wordlib(const QString& url, const QString& md5, const LibraryLock::Stamp& readAs,
                                  int lockWaitMs = LibraryLock::kWaitMs);
    // Fetches the blocks delivered by the server (address type "" or
    // "server") as one zip archive "tmp.zip" in BlockArchiveDir().
    // 0 stored; 1 timed out; 2 network error; 5 exception; 6 request not
    // built; 99 the archive could not be written.
    int DownloadSysWordlibBlockFromServer(QString clientid, QString loginid, QVector<WORDLIB_BLOCK_INFO> blocks);
    // Where DownloadSysWordlibBlockFromServer stores "tmp.zip": by default a
    // private directory of this handler inside the work directory, removed
    // with the handler; a caller may name its own run directory instead.
    void SetBlockArchiveDir(const QString& dir);
    QString BlockArchiveDir();
    QString BlockArchivePath();

    // ---- professional word libraries ----
    // What a replaced professional library is kept as: its name + this.
    static constexpr const char* kProfessBackupSuffix = ".bak.tools";
    // Appends the listed libraries. 0; 666 timed out; -1 body not JSON or
    // request not built; else the QNetworkReply::NetworkError number.
    int get_profess_wordlib_list(QVector<WordlibListInfo>& list);
    // Stores the file at `url` as `dir` + file name (`fileName`, or the name
    // of the Content-Disposition header), keeping the old file as
    // ".bak.tools". `target` is not read. 0 stored; -1 HTTP status missing or
    // not 200 (or no https address, or a network error); -2 the file could
    // not be written or is no library; -3 Content-Disposition not name=value,
    // or no usable file name.
    int DownloadFileFromWeb(QString url, QString dir, QString target, QString fileName);

    // ---- user word library ----
    // 0 with the server copy's MD5, address and uploader's client id; 1 timed
    // out; 2 network error; 3 body not JSON; 4 "code" or "message" missing;
    // 5 code not "200" or no "newinfo"; 99 request not built.
    int GetCurrentUserUserwordlibMD5(const QString& loginid, const QString& clientid, QString& md5,
                                     QString& addr, QString& clientidOut);
    // Stores the body at `url` as `path` (replaced in one step). 0 stored;
    // 2 HTTP status missing or not 200 (or no https address, or a network
    // error); 3 Content-Disposition not name=value for an address with a
    // query; 4 the file cannot be written.
    int DownloadFileFromWeb(QString url, QString path);
    // Uploads the library at `filePath`. 0 with `md5` from the reply; 9 no
    // file or empty client id (nothing sent); LibraryNotSound or
    // LibraryUnreadable when the library fails the validity test or cannot
    // be read for it (nothing sent); 99 request not built; 1 timed out; 2
    // network error; -1 reply not JSON; -2 no "code"/"message"; else the
    // server's code (for instance 710).
    int UploadCustomWordlib(QString loginid, QString clientid, QString filePath, QString& md5);

    // ---- members the daemon does not use ----
    bool canVisitWeb();
    bool IsNetworkConnected();
    bool SetSSlConfigToRequest(QNetworkRequest& request, QString caPath);

signals:
    void networkStatusResult(bool status);

public slots:
    void onLookupHost(QHostInfo hostInfo);

private:
    static QString SysWordlibPath();
    // The full system library download with its body kept in `run`.
    int FullSysWordlibVia(const QString& run, const QString& url, const QString& md5,
                          const LibraryLock::Stamp& readAs, int lockWaitMs);
    // The professional library download with its body kept in `run`.
    int DownloadLibraryVia(const QString& run, const QString& url, const QString& dir, const QString& fileName);

    bool m_reachable = false;
    QString m_blockDir;
    QString m_ownBlockDir;   // created by this handler, removed with it

    static NetworkHandler* m_ginstance;
};
