#pragma once

#include <QMetaType>
#include <QString>

// One custom phrase as the phrase file and the phrase dialogs know it.
// state: 0 as read, 1 cut while reading or edited, 2 repeated or deleted
// (never listed nor written), 3 added.
typedef struct tagPHRASE {
    QString abbr;
    QString content;
    qint32 position = 0;
    qint32 state = 0;
} PHRASE;

// Kind of the add/edit dialog.
enum PHRASE_TITLE { PHRASE_EDIT = 0, PHRASE_ADD = 1 };

Q_DECLARE_METATYPE(PHRASE)
