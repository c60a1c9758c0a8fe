#pragma once

#include <QString>

// One entry of the server's list of professional word libraries.
struct WordlibListInfo {
    QString fileName;   // the entry's "fileName" + ".uwl"
    QString viewName;
    QString downloadUrl;
    QString type;
    QString md5;
    bool autopublish = false;
};
