/*
 * Builds the word-library page's buckets from the selection setting, the installed and cloud
 * folders and the last server list. LoadLocal runs its steps in a fixed order. LoadSelectedWordlib
 * clears m_buckets and fills bucket 3. Each folder scan then moves the selected files it finds out
 * of bucket 3 and marks them selected, and the cloud filter also drops names the installed scan
 * already holds. RebuildRemoteBucket keeps only the server records that no other bucket names, and
 * GridOrder flattens the buckets in key order.
 */
#include "wordlibcatalog.h"

#include "config.h"
#include "uwlfilereader.h"
#include "utils.h"
#include "wordlibselection.h"

#include <QDir>
#include <QFileInfo>

namespace {

// When not empty, this replaces the installed folder for catalogs built afterwards with the
// default constructor. Catalogs already built keep the folder they read.
QString g_installedDirForTests;

} // namespace

WordlibCatalog::WordlibCatalog()
    : WordlibCatalog(DefaultInstalledDir(), DefaultCloudDir())
{
}

// Both folders are joined to bare file names by plain concatenation, so each must end in a
// separator.
WordlibCatalog::WordlibCatalog(const QString& installedDir, const QString& cloudDir)
    : m_installedDir(installedDir)
    , m_cloudDir(cloudDir)
{
}

QString WordlibCatalog::DefaultCloudDir()
{
    return Config::wordLibDirPath(0) + QStringLiteral("cloud/");
}

QString WordlibCatalog::DefaultInstalledDir()
{
    return g_installedDirForTests.isEmpty() ? Config::wordLibDirPath(1) : g_installedDirForTests;
}

void WordlibCatalog::SetInstalledDirForTests(const QString& dir)
{
    g_installedDirForTests = dir;
}

// ---------------------------------------------------------------- scans

bool WordlibCatalog::IsRejectedUwl(const QString& baseName)
{
    // Exact, case-sensitive match on QFileInfo's base name, which stops at the first dot:
    // "user.uwl" and "user.old.uwl" are both rejected, "User.uwl" is not.
    return baseName == QLatin1String("user") || baseName == QLatin1String("sys")
        || baseName == QLatin1String("syscloud");
}

QStringList WordlibCatalog::GetValidUwlFiles(const QString& dir)
{
    QStringList paths;
    // Hidden files are scanned too. Sorting by name fixes the order of the returned paths, and so
    // which record of a repeated file name PutUwlInfoIntoRecord keeps.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden,
                                                          QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Beyond the signature the header must hold: a damaged file is not
        // offered (when selected it is still listed, last, to be unselected).
        if (!entry.isFile() || entry.suffix() != QLatin1String("uwl") || !Utils::IsValidWordLibFile(entry)
            || IsRejectedUwl(entry.baseName()) || !UwlFileReader::HasLibraryHeader(entry.absoluteFilePath()))
            continue;
        paths << entry.absoluteFilePath();
    }
    return paths;
}

void WordlibCatalog::PutUwlInfoIntoRecord(const QString& path, WordlibList& list)
{
    // The record is keyed by the fileName the reader fills. The first record of a name is kept and
    // later ones are dropped, so a name selected twice is listed once.
    tagWORDLIB_INFO info;
    info.isLocal = true;
    if (UwlFileReader::AnalysisUwl(path, info) && !list.contains(info.fileName))
        list.insert(info.fileName, info);
}

bool WordlibCatalog::IsExistInCloud(const QString& fileName) const
{
    return QFileInfo(m_cloudDir + fileName).isFile();
}

bool WordlibCatalog::IsExistInInstall(const QString& fileName) const
{
    return QFileInfo(m_installedDir + fileName).isFile();
}

// ---------------------------------------------------------------- buckets

void WordlibCatalog::LoadLocal()
{
    LoadSelectedWordlib();
    LoadLocalCategoryWordlib();
    LoadLocalCloudWordlib();
}

void WordlibCatalog::LoadSelectedWordlib()
{
    m_buckets.clear();
    m_selected.clear();
    for (const QString& name : WordlibSelection::Parts(Config::Instance()->SelectedWordlibs())) {
        // A part is one file name; anything else names no file of the folders.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
            || name == QLatin1String("."))
            continue;
        // The cloud folder wins when both folders hold the name: "law.uwl" in both gives the
        // record read from the cloud copy.
        if (IsExistInCloud(name))
            PutUwlInfoIntoRecord(m_cloudDir + name, m_selected);
        else if (IsExistInInstall(name))
            PutUwlInfoIntoRecord(m_installedDir + name, m_selected);
    }
    // Bucket 3 is a copy taken after this flag is set. Later filters remove from the bucket, not
    // from m_selected.
    for (tagWORDLIB_INFO& info : m_selected)
        info.isSelected = true;
    m_buckets.insert(WORDLIB_TYPE_SELECTED, m_selected);
}

void WordlibCatalog::LoadLocalCategoryWordlib()
{
    m_category.clear();
    for (const QString& path : GetValidUwlFiles(m_installedDir))
        PutUwlInfoIntoRecord(path, m_category);
    FilterLocalCategoryWordlib();
}

void WordlibCatalog::FilterLocalCategoryWordlib()
{
    // A reference into the bucket, so removals shrink bucket 3 itself. With "a.uwl" and "b.uwl"
    // selected and only "a.uwl" installed, bucket 3 keeps "b.uwl" and the category record of
    // "a.uwl" is marked selected.
    WordlibList& selected = m_buckets[WORDLIB_TYPE_SELECTED];
    for (tagWORDLIB_INFO& info : m_category) {
        if (selected.remove(info.fileName) > 0)
            info.isSelected = true;
    }
    m_buckets.insert(WORDLIB_TYPE_CATEGORY, m_category);
}

void WordlibCatalog::LoadLocalCloudWordlib()
{
    m_cloud.clear();
    for (const QString& path : GetValidUwlFiles(m_cloudDir))
        PutUwlInfoIntoRecord(path, m_cloud);
    FilterLocalCloudWordlib();
}

void WordlibCatalog::FilterLocalCloudWordlib()
{
    WordlibList& selected = m_buckets[WORDLIB_TYPE_SELECTED];
    // Read from the bucket the category filter stored, so that filter must run first; otherwise
    // nothing is hidden.
    const WordlibList category = m_buckets.value(WORDLIB_TYPE_CATEGORY);
    // Names are gathered and removed after the loop, so m_cloud is not changed while it is being
    // iterated.
    QStringList hidden;
    for (tagWORDLIB_INFO& info : m_cloud) {
        if (selected.remove(info.fileName) > 0)
            info.isSelected = true;
        if (category.contains(info.fileName))
            hidden << info.fileName;
        info.isCloud = true;
    }
    // An installed library hides a downloaded one of the same name.
    for (const QString& name : hidden)
        m_cloud.remove(name);
    m_buckets.insert(WORDLIB_TYPE_CLOUD, m_cloud);
}

bool WordlibCatalog::SetServerList(const WordlibList& serverList)
{
    // Stored even when empty, so a later ReLoad drops bucket 2; in that case the buckets are left
    // as they are here.
    m_fullServerList = serverList;
    if (serverList.isEmpty())
        return false;
    // The grid is filled anew: since the page was built, downloads, deletes
    // and other programs may have changed the folders, so what stands
    // beside the server's offer is read from disk again.
    ReLoad();
    return true;
}

void WordlibCatalog::RebuildRemoteBucket()
{
    // Every name in another bucket is taken out: server a, b, c with "a" installed and "b"
    // downloaded leaves "c". The old bucket 2 is skipped, else it would remove its own names.
    m_serverOnly = m_fullServerList;
    for (auto bucket = m_buckets.cbegin(); bucket != m_buckets.cend(); ++bucket) {
        if (bucket.key() == WORDLIB_TYPE_REMOTE)
            continue;
        for (const QString& name : bucket.value().keys())
            m_serverOnly.remove(name);
    }
    m_buckets.insert(WORDLIB_TYPE_REMOTE, m_serverOnly);
}

void WordlibCatalog::ReLoad()
{
    m_serverOnly.clear();
    LoadLocal();
    if (!m_fullServerList.isEmpty())
        RebuildRemoteBucket();
}

bool WordlibCatalog::ServerRecord(const QString& fileName, tagWORDLIB_INFO& info) const
{
    const auto it = m_fullServerList.constFind(fileName);
    if (it == m_fullServerList.cend())
        return false;
    info = it.value();
    return true;
}

// ---------------------------------------------------------------- grid

QList<tagWORDLIB_INFO> WordlibCatalog::GridOrder(const WordlibBuckets& buckets)
{
    QList<tagWORDLIB_INFO> order;
    for (auto bucket = buckets.cbegin(); bucket != buckets.cend(); ++bucket) {
        if (bucket.key() != WORDLIB_TYPE_CATEGORY) {
            // QMap iterates keys in ascending order (category, cloud, remote, selected), and
            // values() come in ascending file name order.
            order += bucket.value().values();
            continue;
        }
        // The default libraries first (in descending name order), then the
        // others in ascending name order.
        QList<tagWORDLIB_INFO> category;
        // Prepending during an ascending walk reverses the defaults: defaults "a" and "c" with "b"
        // give [a], then [a, b], then [c, a, b].
        for (const tagWORDLIB_INFO& info : bucket.value()) {
            if (WordlibSelection::IsDefault(info.fileName))
                category.prepend(info);
            else
                category.append(info);
        }
        order += category;
    }
    return order;
}
