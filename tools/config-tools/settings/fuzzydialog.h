#pragma once

#include "customize_qwidget.h"

#include <QList>
#include <QStringList>

class QCheckBox;
class Ui_FuzzyDialog;

// The twelve pairs of similar-sounding pinyin parts that the engine may take
// for each other ("fuzzyconfig"). Pair i is bit i; on confirmation bit
// i + 12 is set with it. Only "确定" writes the setting.
class FuzzyDialog : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit FuzzyDialog(QWidget* parent = nullptr);
    ~FuzzyDialog() override;

    // The stored value to show; the opener passes it before every opening.
    void SetInitValue(int bits);

private slots:
    void ResetSlot();
    void ConfirmSlot();
    void CancelSlot();

private:
    void SetStyleSheet();
    void InitWidget();
    void ConnectSignalToSlot();
    void InitCheckBox();

    Ui_FuzzyDialog* ui = nullptr;
    QStringList m_pairNames;
    QList<QCheckBox*> m_checkBoxes;
    int m_value = 0;
};
