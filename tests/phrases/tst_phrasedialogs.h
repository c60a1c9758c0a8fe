#pragma once

#include <QObject>

class TestPhraseDialogs : public QObject {
    Q_OBJECT

private slots:
};
