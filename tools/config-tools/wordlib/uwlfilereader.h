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
    // Fills viewName and wordCount of `info` from the file's header, path
    // and fileName from `path`, and md5 from the whole file. The header is
    // taken as it is: a selected file that is no library is still listed,
    // so the user can unselect it (the folder scans check the signature).
    // False, and `info` unchanged, only when the file cannot be opened.
    static bool AnalysisUwl(const QString& path, tagWORDLIB_INFO& info);

    // The file's header shows a library: its signature, a size that holds
    // the header and its pages, page indexes in range.
    static bool HasLibraryHeader(const QString& path);

    // The whole file passes the engine's checks (header, pages, chains):
    // the test a file must pass before it replaces a library the engine loads.
    static bool IsUsableLibrary(const QString& path);

    // The words of a library as the engine's loader reads them, each as
    // "characters pinyin". False when the file cannot be loaded.
    static bool ReadWords(const QString& path, QSet<QString>& words);
};
