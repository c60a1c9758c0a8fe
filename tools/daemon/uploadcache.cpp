/*
 * Keeps named counts waiting for upload, both in a list in memory and in a per-client ini file
 * under one "CacheInfo" group. Writes go to the file only (PushIntoCache, OutputToFile), and
 * LoadCacheData() is the one path from the file into memory. removeItem() drops a key from both.
 * Every method takes the same mutex, so the list and the file change under one lock.
 */
#include "uploadcache.h"

#include "config.h"
#include "settingsfile.h"
#include "settingsreader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kGroup = QStringLiteral("CacheInfo");

// The cache file is replaced whole or not at all.
void Save(SettingsFile& settings)
{
    if (!settings.save())
        qWarning().noquote() << "upload cache left as it was:" << settings.errorString();
}

} // namespace

UploadCache::UploadCache()
    : QObject(nullptr)
{
}

UploadCache* UploadCache::GetInstance()
{
    // Created on first call and never deleted, so the pointer stays valid for the life of the
    // process.
    static UploadCache* instance = new UploadCache();
    return instance;
}

int UploadCache::GetCacheSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_items.size();
}

QList<UploadCache::Item> UploadCache::GetCacheInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

void UploadCache::ClearCacheInfo()
{
    QMutexLocker lock(&m_mutex);
    m_items.clear();
}

void UploadCache::PushIntoCache(Item item)
{
    // The in-memory list is left as it is; the item is only seen there after LoadCacheData().
    OutputToFile(item.first, item.second);
}

void UploadCache::OutputToFile(QString key, int count)
{
    QMutexLocker lock(&m_mutex);
    SettingsFile settings(GetSavePath());
    settings.beginGroup(kGroup);
    // setValue overwrites an existing key, so pushing the same key twice keeps only the latest
    // count.
    settings.setValue(key, count);
    settings.endGroup();
    Save(settings);
}

void UploadCache::LoadCacheData()
{
    QMutexLocker lock(&m_mutex);
    const QString path = GetSavePath();
    // A missing file leaves the in-memory list untouched instead of emptying it.
    if (!QFileInfo::exists(path))
        return;
    m_items.clear();
    SettingsReader settings(path);
    settings->beginGroup(kGroup);
    const QStringList keys = settings->childKeys();
    for (const QString& key : keys)
        m_items.append(Item(key, settings->value(key).toInt()));
    settings->endGroup();
}

void UploadCache::removeItem(QString key)
{
    QMutexLocker lock(&m_mutex);
    SettingsFile settings(GetSavePath());
    settings.beginGroup(kGroup);
    // Walks backwards so removeAt() does not shift entries that are still to be checked; every
    // entry with the key is removed. The key is taken out of the file only when at least one entry
    // with it was in memory.
    for (int i = m_items.size() - 1; i >= 0; --i) {
        if (m_items.at(i).first != key)
            continue;
        m_items.removeAt(i);
        if (settings.contains(key))
            settings.remove(key);
    }
    settings.endGroup();
    Save(settings);
}

QString UploadCache::GetSavePath() const
{
    QString id;
    // With no client id the file name uses "default", so clients without an id share one file.
    if (!Config::GetClientInfo(id))
        id = QStringLiteral("default");
    const QString path = QDir::homePath() + QStringLiteral("/.config/quillon/uploadCache-%1.txt").arg(id);
    return QDir::toNativeSeparators(path);
}
