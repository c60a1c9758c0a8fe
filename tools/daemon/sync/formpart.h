#pragma once

#include <QByteArray>
#include <QHttpPart>

// Parts of the multipart forms the daemon's uploaders post.
class FormPart
{
public:
    // A text field: its name in the Content-Disposition header, its value as body.
    static QHttpPart Text(const QByteArray& name, const QByteArray& value);
};
