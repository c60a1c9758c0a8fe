#pragma once
// One request as the fake server recorded it (tests/fakeserver/README.md
// lists the fields). Query and form values are decoded the way a web server
// decodes them; rawQuery() and target() hold the exact bytes sent.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class RecordedRequest {
public:
    using Items = QList<QPair<QString, QString>>;

    RecordedRequest() = default;
    explicit RecordedRequest(const QJsonObject& record);

    QJsonObject json() const { return m_record; }
    int seq() const;
    QString method() const;
    QString target() const;     // path and query exactly as sent
    QString path() const;       // without the query, not decoded
    QString rawQuery() const;

    Items queryItems() const;   // in the order sent
    QStringList queryNames() const;
    bool hasQuery(const QString& name) const;
    QString query(const QString& name) const;   // first value; empty when missing

    bool hasHeader(const QString& name) const;  // case-insensitive
    QString header(const QString& name) const;

    QByteArray body() const;

    Items formItems() const;
    bool hasForm(const QString& name) const;
    QString form(const QString& name) const;

    QJsonArray parts() const;                   // multipart parts in order
    QStringList partNames() const;
    QJsonObject part(const QString& name) const;   // first part of that name; empty when missing
    QByteArray partData(const QString& name) const;
    static QByteArray partData(const QJsonObject& part);

    QString route() const;      // the scenario key that answered; empty for none
    int replyStatus() const;

private:
    static Items items(const QJsonArray& pairs);
    static QString firstValue(const Items& items, const QString& name, bool* found = nullptr);

    QJsonObject m_record;
};
