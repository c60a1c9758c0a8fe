#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

// The controls of one key cap.
struct Ui_SingleKey {
    QFrame* key_frame = nullptr;
    QLabel* key = nullptr;
    QLabel* con = nullptr;
    QLabel* vow1 = nullptr;
    QLabel* vow0 = nullptr;
    void setupUi(QWidget* cap);
};

// One key cap of the shuangpin keyboard: the key's name, the initial typed
// with it and up to two of its finals.
class SingleKey : public QWidget {
    Q_OBJECT

public:
    explicit SingleKey(QWidget* parent = nullptr);
    ~SingleKey() override;

    void SetKeyName(QString name);
    void SetConStr(QString initial);
    // Shows the first two finals in character-code order.
    void SetVowStr(QSet<QString> finals);

private:
    void InitWidget();

    Ui_SingleKey ui;
};
