#pragma once
// Every setting of the settings file as the tests expect it: where it lives,
// its built-in default and another legal value, how the store reads and
// changes it, the name its change is announced under and the page whose
// reset restores it. Typed in from the key tables, independently of the
// store's own table, so that a wrong row there shows up here.

#include "config.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

enum class Page { None, Basic, Advanced, Skin, Wubi, About };

struct SettingRow
{
    QString group;
    QString key;
    QVariant defaultValue; // as a getter returns it (int or QString)
    QVariant otherValue;   // a legal value other than the default
    QString fileDefault;   // the default as SaveConfig writes it
    QString fileOther;     // otherValue as the file holds it
    std::function<QVariant(Config&)> get;       // empty: no getter
    std::function<void(Config&, const QVariant&)> set; // empty: no replacing setter
    QString change;        // empty: the setter records nothing
    QVariant announced;    // the recorded value after set(otherValue)
    Page page;
    bool saved;            // written by SaveConfig

    QString path() const { return group + QLatin1Char('/') + key; }
};

const QList<SettingRow>& settingRows();
