#pragma once

#include <QWidget>

#include <memory>

class FuzzyDialog;
class PhoneCorrectDlg;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class SPSchemeViewDlg;
class SuggestsetWidget;
class Ui_ModeStackedWidget;

// The older input-mode page: full pinyin or shuangpin, the u- and i-mode
// switches with illustrated help, and the pinyin options with their
// sub-dialogs. The main window builds it on request but offers no side button
// for it. It reads the store once, when built, and connects its controls
// last, so building records nothing; each change then goes to the store at
// once. It has no load or reset of its own.
class ModeStackedWidget : public QWidget {
    Q_OBJECT

public:
    explicit ModeStackedWidget(QWidget* parent = nullptr);
    ~ModeStackedWidget() override;

    static const QString umodeToolTip;
    static const QString imodeToolTip;

public slots:
    void InputModeSwitchSlot(int index);

private slots:
    void OnUModeCheckedSlot(int state);
    void OnIModeCheckedSlot(int state);
    void OnSmartPhraseCheckedSlot(int state);
    void OnWordAssociateCheckedSlot(int state);
    void OnSmartErrorCorrectCheckSlot(int state);
    void OnFuzzeyToneCheckSlot(int state);
    void OnCustomPhraseStateChanged(int state);
    void OnSelfdefinedPhraseCheckSlot(int state);
    void OnFourCharacterInputCheckedSlot(int state);
    void OnFiveCharacterInputCheckedSlot(int state);
    void ChangePinyinModeType(int index, bool state);
    void OnSPSetBtnClicked();
    void ShowCorrectErrorDlgSlot();
    void OnFuzzyBtnClickedSlot();
    void OnSuggestWordSetBtnClicked();
    void OnSettingPhraseButtonClicked();
    void IModeButtonClicked();
    void UModeButtonClicked();
    void OnInputModeChanged(int index);
    void OnSmartErrorConfigChangedSlot();

private:
    void InitWidget();
    void InitConfig();
    void ConnectSignalToSlot();
    void ShowPinyinOnlyOptions(bool fullPinyin);
    static void ShowToolTipAtOnce(QAbstractButton* button);

    std::unique_ptr<Ui_ModeStackedWidget> ui;
    QButtonGroup* m_modeGroup = nullptr;
    SPSchemeViewDlg* m_spSchemeDialog = nullptr;
    PhoneCorrectDlg* m_correctDialog = nullptr;
    FuzzyDialog* m_fuzzyDialog = nullptr;
    SuggestsetWidget* m_suggestDialog = nullptr;
};
