#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>

// Named counts waiting for upload, in memory and in a small per-user ini
// file. Safe to use from any thread: one lock covers the list and the file.
class UploadCache : public QObject
{
    Q_OBJECT
public:
    using Item = QPair<QString, int>;

    static UploadCache* GetInstance();

    int GetCacheSize() const;
    QList<Item> GetCacheInfo() const;
    void ClearCacheInfo();
    // Writes the item to the file only; LoadCacheData brings it into memory.
    void PushIntoCache(Item item);
    void OutputToFile(QString key, int count);
    void LoadCacheData();
    void removeItem(QString key);
    QString GetSavePath() const;

private:
    UploadCache();

    mutable QMutex m_mutex;
    QList<Item> m_items;
};
