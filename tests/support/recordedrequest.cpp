/*
 * Reads the fields of one fake-server record kept as a JSON object; each accessor looks its field
 * up anew, and a missing field gives the JSON default, 0, an empty string or an empty array. Query
 * and form pairs are kept as two-element arrays that items turns into Items, and lookups by name
 * take the first pair of that name through firstValue. The body and each multipart part come
 * either as base64 or as text, and base64 is used whenever it is present.
 */
#include "recordedrequest.h"

RecordedRequest::RecordedRequest(const QJsonObject& record)
    : m_record(record)
{
}

int RecordedRequest::seq() const { return m_record.value(QStringLiteral("seq")).toInt(); }
QString RecordedRequest::method() const { return m_record.value(QStringLiteral("method")).toString(); }
QString RecordedRequest::target() const { return m_record.value(QStringLiteral("target")).toString(); }
QString RecordedRequest::path() const { return m_record.value(QStringLiteral("path")).toString(); }
QString RecordedRequest::rawQuery() const { return m_record.value(QStringLiteral("rawQuery")).toString(); }

// Example: [["a","1"],["a","2"]] gives two items in that order; a pair with a single element gets
// an empty value.
RecordedRequest::Items RecordedRequest::items(const QJsonArray& pairs)
{
    Items result;
    for (const QJsonValue& pair : pairs) {
        const QJsonArray kv = pair.toArray();
        result.append(qMakePair(kv.at(0).toString(), kv.at(1).toString()));
    }
    return result;
}

// found tells a name sent with an empty value ("a=" gives "" with found true) apart from a name
// not sent at all.
QString RecordedRequest::firstValue(const Items& items, const QString& name, bool* found)
{
    for (const auto& item : items) {
        if (item.first == name) {
            if (found)
                *found = true;
            return item.second;
        }
    }
    if (found)
        *found = false;
    return QString();
}

RecordedRequest::Items RecordedRequest::queryItems() const
{
    return items(m_record.value(QStringLiteral("query")).toArray());
}

QStringList RecordedRequest::queryNames() const
{
    QStringList names;
    for (const auto& item : queryItems())
        names.append(item.first);
    return names;
}

// True when any pair has the name, also when duplicates follow.
bool RecordedRequest::hasQuery(const QString& name) const
{
    bool found = false;
    firstValue(queryItems(), name, &found);
    return found;
}

QString RecordedRequest::query(const QString& name) const
{
    return firstValue(queryItems(), name);
}

bool RecordedRequest::hasHeader(const QString& name) const
{
    // The name is lower-cased before the lookup, so a match needs the record's header keys in
    // lower case.
    return m_record.value(QStringLiteral("headers")).toObject().contains(name.toLower());
}

QString RecordedRequest::header(const QString& name) const
{
    return m_record.value(QStringLiteral("headers")).toObject().value(name.toLower()).toString();
}

QByteArray RecordedRequest::body() const
{
    // bodyBase64 wins over body; a text body is taken as UTF-8.
    if (m_record.contains(QStringLiteral("bodyBase64")))
        return QByteArray::fromBase64(m_record.value(QStringLiteral("bodyBase64")).toString().toLatin1());
    return m_record.value(QStringLiteral("body")).toString().toUtf8();
}

RecordedRequest::Items RecordedRequest::formItems() const
{
    return items(m_record.value(QStringLiteral("form")).toArray());
}

bool RecordedRequest::hasForm(const QString& name) const
{
    bool found = false;
    firstValue(formItems(), name, &found);
    return found;
}

QString RecordedRequest::form(const QString& name) const
{
    return firstValue(formItems(), name);
}

QJsonArray RecordedRequest::parts() const
{
    return m_record.value(QStringLiteral("parts")).toArray();
}

QStringList RecordedRequest::partNames() const
{
    QStringList names;
    for (const QJsonValue& p : parts())
        names.append(p.toObject().value(QStringLiteral("name")).toString());
    return names;
}

QJsonObject RecordedRequest::part(const QString& name) const
{
    // The first part whose "name" matches, in the order sent.
    for (const QJsonValue& p : parts()) {
        if (p.toObject().value(QStringLiteral("name")).toString() == name)
            return p.toObject();
    }
    return QJsonObject();
}

QByteArray RecordedRequest::partData(const QString& name) const
{
    return partData(part(name));
}

QByteArray RecordedRequest::partData(const QJsonObject& part)
{
    // The same preference as body(): base64 when present, else the text as UTF-8.
    if (part.contains(QStringLiteral("base64")))
        return QByteArray::fromBase64(part.value(QStringLiteral("base64")).toString().toLatin1());
    return part.value(QStringLiteral("text")).toString().toUtf8();
}

QString RecordedRequest::route() const { return m_record.value(QStringLiteral("route")).toString(); }

int RecordedRequest::replyStatus() const
{
    // 0 when the record holds no reply object.
    return m_record.value(QStringLiteral("reply")).toObject().value(QStringLiteral("status")).toInt();
}
