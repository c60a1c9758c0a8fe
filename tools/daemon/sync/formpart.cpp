/*
 * Builds one text field of a multipart form: a Content-Disposition header naming the field, with
 * the value as its body.
 */
#include "formpart.h"

#include <QNetworkRequest>

QHttpPart FormPart::Text(const QByteArray& name, const QByteArray& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"") + name + "\"");
    part.setBody(value);
    return part;
}
