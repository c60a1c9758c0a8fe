#pragma once

#include "wordlibinfo.h"

#include <QSet>
#include <QString>

// Reads what the settings tool needs to know of a .uwl file without loading
// its words, and decides with the word-library engine's own checks whether
// a file may be used as a library. No widgets: the word-library page and the
// user-library synchronisation at login and logout both use it.
class UwlFileReader {
public:
    // Fills viewName, wordCount, path and fileName of `info` from the file's
    // header. Only the header is read (a page lists hundreds of libraries at
    // once), so md5 is left as it is. False, and `info` unchanged, when the
    // file cannot be opened or its header shows it is no library: a wrong
    // signature, a file shorter than its header or its pages, or a page
    // index out of range.
    static bool AnalysisUwl(const QString& path, tagWORDLIB_INFO& info);

    // The whole file passes the engine's checks (header, pages, chains):
    // the test a file must pass before it replaces a library the engine loads.
    static bool IsUsableLibrary(const QString& path);

    // The words of a library as the engine's loader reads them, each as
    // "characters pinyin". False when the file cannot be loaded.
    static bool ReadWords(const QString& path, QSet<QString>& words);
};
