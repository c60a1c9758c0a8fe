#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

#include <functional>

class QIODevice;
class QTemporaryFile;
class QNetworkAccessManager;

// The request core that the settings tool's and the daemon's server clients
// share: one request, sent from the calling thread, waited for in a local
// event loop of that thread, bounded in time; the reply envelope's rules;
// the encoding of query values and of file names taken from replies.
class ServerRequest
{
public:
    // How the wait for a reply ended.
    enum class Outcome {
        Finished,      // the reply arrived; read() has seen it
        TimedOut,      // the total time limit ran out; the reply was aborted
        NetworkError,  // connection, TLS, HTTP, stall or size error (see *error)
        NotStored,     // the sink did not take a piece of the body (downloads only)
    };

    // Without a total limit a wait still ends when nothing arrives for this
    // long: a stalled peer cannot hold a thread forever.
    static const int kStallTimeoutMs = 60000;

    // What ends a wait in which nothing arrives, where the total limit is
    // longer than the stall limit.
    enum class Silence {
        // The stall limit, as a network error: the total limit is only the
        // ceiling of a download that may take long while data flows.
        StallIsNetworkError,
        // The total limit, as a time-out: it is the request's own bound, and
        // silence up to it is what the request waits through.
        WaitsForTimeOut,
    };

    // Size limits of the answers, applied while they arrive. A body that
    // announces or reaches more fails as a network error (cancelled), as
    // does a body that comes encoded (gzip, ...) although none was asked
    // for (see ReplyReceiver).
    // Envelopes and other JSON answers hold a few fields and short lists.
    static const qint64 kEnvelopeBytes = 4 * 1024 * 1024;
    // Word libraries (whole, increments, block archives, cloud and
    // professional libraries): several times the largest real library.
    static const qint64 kLibraryBytes = 128 * 1024 * 1024;
    // Installation packages.
    static const qint64 kPackageBytes = 512 * 1024 * 1024;

    // Total time limits of the downloads that have none of their own.
    static const int kLibraryDownloadTimeoutMs = 10 * 60 * 1000;
    static const int kPackageDownloadTimeoutMs = 30 * 60 * 1000;

    // Whether an answer with an HTTP error status (404, 500, ...) counts as a
    // network error or is handed to read() like any other answer.
    enum class HttpErrors { AreNetworkErrors, AreReplies };

    using Send = std::function<QNetworkReply*(QNetworkAccessManager&, const QNetworkRequest&)>;
    using Read = std::function<void(QNetworkReply*)>;

    // Issues the request with `send`, waits at most `timeoutMs` (0: no total
    // limit, and the stall limit holds; a longer total limit keeps the stall
    // limit unless `silence` says it is the request's own) and hands a
    // finished reply without error to `read`. The body may not exceed
    // `maxBytes`; with a `sink` it is written there as it arrives and `read`
    // finds it empty. Manager and reply live only during the call.
    static Outcome Exchange(const QNetworkRequest& request, int timeoutMs, const Send& send,
                            const Read& read, QNetworkReply::NetworkError* error = nullptr,
                            HttpErrors httpErrors = HttpErrors::AreNetworkErrors,
                            qint64 maxBytes = kEnvelopeBytes, QIODevice* sink = nullptr,
                            Silence silence = Silence::StallIsNetworkError);
    static Outcome Get(const QNetworkRequest& request, int timeoutMs, const Read& read,
                       QNetworkReply::NetworkError* error = nullptr,
                       HttpErrors httpErrors = HttpErrors::AreNetworkErrors,
                       qint64 maxBytes = kEnvelopeBytes, QIODevice* sink = nullptr,
                       Silence silence = Silence::StallIsNetworkError);

    // A file download (GET, any HTTP status read as an answer) written to
    // `sink` as it arrives, bounded by `timeoutMs` and `maxBytes`. On
    // Finished `status` holds the HTTP status (the sink then holds the
    // body of whatever status) and `disposition` the Content-Disposition
    // header.
    struct Received {
        int status = 0;
        QByteArray disposition;
    };
    static Outcome Download(const QNetworkRequest& request, int timeoutMs, qint64 maxBytes, QIODevice* sink,
                            Received* received, QNetworkReply::NetworkError* error = nullptr);
    // Gives a download written to a temporary file the name `path` in the
    // same directory (whatever had that name is replaced, a link there
    // included, never followed); false, and the file left to its removal,
    // when that fails.
    static bool KeepDownload(QTemporaryFile& file, const QString& path);

    // Tests shorten every wait (total and stall limits) to at most `ms`;
    // 0 lifts the cap. Not used by the programs.
    static void SetWaitCapForTesting(int ms);
    // A limit as the waits apply it (the cap taken into account).
    static int Limit(int ms);

    // ---- the reply envelope {"code", "message", "result"} ----
    enum EnvelopeResult {
        kEnvelopeSuccess = 0,
        kEnvelopeNotJson = -1,
        kEnvelopeMalformed = -2,   // no "code" or "message", or a code that is no decimal text
    };
    // 0 for the code text "200" (`result` then takes "result" when there is
    // one); the code's number for another decimal code text; else one of
    // the negative results. `codeText` receives the code as text (a code
    // that is not a JSON text gives ""); `hasCodeAndMessage` whether both
    // members are there.
    static int ParseEnvelope(const QByteArray& body, QJsonValue& result, QString* codeText = nullptr,
                             bool* hasCodeAndMessage = nullptr);

    // ---- text for the user ----
    // Server text (messages, names, versions) as a widget may show it: at
    // most kShownTextChars characters, a cut one ending in an ellipsis.
    static const int kShownTextChars = 300;
    static QString ShownText(const QString& text);

    // True when a JSON text holds a NUL character, raw or as "\u0000" in a
    // string. Parsers that hand out C strings would cut such a value short,
    // so an answer holding one is refused whole.
    static bool HoldsNul(const QByteArray& json);

    // ---- encodings ----
    // A query or form value, percent-encoded (letters, digits and "-._~" stay).
    static QString Encoded(const QString& value);
    // The last path component of a name taken from a reply or a header, or
    // "" when nothing usable remains ("", "." and "..").
    static QString SafeFileName(const QString& name);
    // Downloads go to https addresses only.
    static bool IsHttpsUrl(const QString& url);

    // `send`, noting the finished reply's error text in `errorText` (empty
    // when it has none) for a caller's log: the reply is gone once
    // Exchange() returns.
    static Send NotingErrorText(const Send& send, QString* errorText);
};
