#pragma once

#include "customize_qwidget.h"

#include <QList>
#include <QStringList>

class QCheckBox;
class Ui_PhoneCorrectDlg;

// Which pinyin spelling corrections the engine applies ("proofread_mask",
// bit 0 "gn -> ng" to bit 4 "uen -> un"). Only "确定" writes the setting.
class PhoneCorrectDlg : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit PhoneCorrectDlg(QWidget* parent = nullptr);
    ~PhoneCorrectDlg() override;

    // The stored mask to show; the opener passes it before every opening.
    void SetInitValue(int mask);
    int GetCongigResult() const;
    void SaveConfig();

signals:
    void settingChanged();

private slots:
    void onCancelBtn();
    void onOKBtn();
    void onResetBtn();
    void onCloseBtn();

private:
    void InitCheckState();

    Ui_PhoneCorrectDlg* ui = nullptr;
    int m_mask = 0;
    QList<QCheckBox*> m_checkBoxes;
    QStringList m_ruleNames;
};
