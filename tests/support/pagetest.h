#pragma once
// Small helpers of the settings-page tests: the store's recorded changes as
// texts, and widgets found by object name (a missing one ends the test run).
#include "config.h"

#include <QCheckBox>
#include <QMap>
#include <QString>
#include <QWidget>

using Pending = QMap<QString, QString>;

inline Pending pendingNow()
{
    Pending texts;
    const QMap<QString, QVariant> pending = Config::Instance()->PendingChanges();
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        texts.insert(it.key(), it.value().toString());
    return texts;
}

template <typename W>
W* child(QWidget* page, const char* name)
{
    auto* found = page->findChild<W*>(QLatin1String(name));
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

inline QCheckBox* box(QWidget* page, const char* name)
{
    return child<QCheckBox>(page, name);
}
