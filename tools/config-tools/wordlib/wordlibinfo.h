#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

// One word library as the word-library page lists it: read from a file's
// header (isLocal) or from the server's list (isCloud).
struct tagWORDLIB_INFO {
    QString viewName;     // shown in the cell
    QString downloadUrl;  // the server's address of the file; empty for a file on disk
    QString md5;          // lower-case hexadecimal, as the server lists it
    QString fileName;     // "sifa.uwl": the key of every list and the entry of selected_wordlibs
    QString path;         // absolute path of the file on disk; empty when only on the server
    quint32 wordCount = 0;
    bool isCloud = false;     // a professional library (server list or cloud folder)
    bool isSelected = false;  // listed in selected_wordlibs and found on disk
    bool isLocal = false;     // on disk: the cell offers a check box, else a download button
};
using WORDLIB_INFO = tagWORDLIB_INFO;

// The buckets of the page, filled into the grid in this order.
enum WORDLIB_TYPE {
    WORDLIB_TYPE_CATEGORY = 0,  // installed category libraries
    WORDLIB_TYPE_CLOUD = 1,     // downloaded professional libraries
    WORDLIB_TYPE_REMOTE = 2,    // on the server only
    WORDLIB_TYPE_SELECTED = 3,  // selected files on disk that neither folder scan took
};

// Libraries keyed by file name (ordered by UTF-16 code units).
using WordlibList = QMap<QString, tagWORDLIB_INFO>;
using WordlibBuckets = QMap<WORDLIB_TYPE, WordlibList>;
