#pragma once

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class Ui_wubistackedwidght;

// The page behind "五笔": the wubi edition (86 or 98) and the habits of wubi
// input. Every change goes into Config at once; saving and announcing belong
// to the main window.
class wubistackedwidght : public QWidget {
    Q_OBJECT

public:
    explicit wubistackedwidght(QWidget* parent = nullptr);
    ~wubistackedwidght() override;

    // Shows the values now in Config without writing any of them back.
    void LoadConfigInfo();
    // Shows the defaults after Config::resetDefaultOptionWubi(); the controls
    // that change write the shown values through their slots.
    void ResetConfigInfo();

private slots:
    void OnFourCharacterInputCheckedSlot(int state);
    void OnFiveCharacterInputCheckedSlot(int state);
    void OnNoCandidateCancelInputCheckedSlot(int state);
    void OnEnterCancelInputCheckedSlot(int state);
    void OnVersionRadioButtonToggled(int id, bool checked);
    void OnHintCheckedSlot(int state);
    void OnDynamicWubiRateChekedSlot(int state);

private:
    void InitConfig();
    void InitWidght();
    void ConnectSignals();
    void DisconnectSignals();

    Ui_wubistackedwidght* ui = nullptr;
    QButtonGroup* m_versionGroup = nullptr;
};
