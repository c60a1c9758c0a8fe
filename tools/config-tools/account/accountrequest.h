#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;

// One form POST of the account pages to the product server: the path on the
// configured server with the common parameters, verified against the
// product CA, bounded by a time limit. Blocks the calling thread in a local
// event loop (user input excluded), so it may run on a worker thread.
class AccountRequest {
public:
    struct Answer {
        bool timedOut = false;      // the time limit ran out (the reply was aborted)
        int networkError = 0;       // QNetworkReply::NetworkError of a reply without an answer
        bool hasStatus = false;     // the server answered with an HTTP status
        bool statusIsError = false; // ... and that status is an error one (4xx, 5xx)
        QByteArray body;            // the answer's body, whatever its status

        // The time limit, or the network's own time-out.
        bool RanOutOfTime() const;
    };

    static Answer Post(const QString& path, const QByteArray& formBody, int timeoutMs);

    // What a finished reply says, as an answer: its status (logged), its
    // body, and the network error of a reply that got no HTTP answer.
    static Answer ReadAnswer(QNetworkReply* reply);

    // The debug line "status code: " and the reply's HTTP status, when it
    // has one; true then.
    static bool LogStatus(QNetworkReply* reply);
};
