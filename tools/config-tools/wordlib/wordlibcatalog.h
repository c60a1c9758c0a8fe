#pragma once

#include "wordlibinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the word-library page lists, without widgets: the installed
// category libraries, the downloaded professional libraries of the cloud
// folder, the libraries the server offers, and selected files that neither
// folder scan took, sorted into the buckets of WORDLIB_TYPE. The page turns
// GridOrder() into cells.
class WordlibCatalog {
public:
    // The folders default to the installed "wordlib/" and the user's
    // "wordlib/cloud/".
    WordlibCatalog();
    WordlibCatalog(const QString& installedDir, const QString& cloudDir);

    // Reads the selection and both folders again (the first three steps of
    // filling the page).
    void LoadLocal();
    void LoadSelectedWordlib();
    // Each scan ends with its filter: a selected library found by the scan
    // leaves bucket 3, and an installed library hides a downloaded one of
    // the same name.
    void LoadLocalCategoryWordlib();
    void FilterLocalCategoryWordlib();
    void LoadLocalCloudWordlib();
    void FilterLocalCloudWordlib();

    // Takes the server's list (the libraries not on disk form bucket 2) and
    // reads the selection and both folders again, so that a grid filled from
    // the buckets shows what is on disk now. False when the list is empty:
    // the grid then keeps what it shows.
    bool SetServerList(const WordlibList& serverList);
    // Everything again from disk, and bucket 2 again from the server list
    // fetched last (no new fetch): after a login or logout the grid shows
    // what the first fill showed, for the files now on disk.
    void ReLoad();

    const WordlibBuckets& Buckets() const { return m_buckets; }
    // The records in the order their cells fill the grid, row by row.
    QList<tagWORDLIB_INFO> GridOrder() const { return GridOrder(m_buckets); }
    static QList<tagWORDLIB_INFO> GridOrder(const WordlibBuckets& buckets);

    // The server's record of `fileName`, false when the last list lacks it.
    bool ServerRecord(const QString& fileName, tagWORDLIB_INFO& info) const;

    QString InstalledDir() const { return m_installedDir; }
    QString CloudDir() const { return m_cloudDir; }

    // Libraries the folder scans take: regular files with the suffix "uwl"
    // (case-sensitive) that begin with the library signature and whose base
    // name is not rejected.
    static QStringList GetValidUwlFiles(const QString& dir);
    // The user, system and system cloud libraries are never listed.
    static bool IsRejectedUwl(const QString& baseName);
    // The record of the library at `path` goes into `list` unless the file
    // cannot be read or the list has that file name already.
    static void PutUwlInfoIntoRecord(const QString& path, WordlibList& list);
    bool IsExistInCloud(const QString& fileName) const;
    bool IsExistInInstall(const QString& fileName) const;
    static QString DefaultCloudDir();
    // The installed folder: "wordlib/" of the installation directory, or
    // what a test set (an empty path restores the installed one).
    static QString DefaultInstalledDir();
    static void SetInstalledDirForTests(const QString& dir);

private:
    void RebuildRemoteBucket();

    QString m_installedDir;
    QString m_cloudDir;
    WordlibList m_selected;
    WordlibList m_category;
    WordlibList m_cloud;
    WordlibList m_serverOnly;
    WordlibList m_fullServerList;
    WordlibBuckets m_buckets;
};
