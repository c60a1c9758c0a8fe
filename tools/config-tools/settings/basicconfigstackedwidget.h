#pragma once

#include <QWidget>

class FuzzyDialog;
class QButtonGroup;
class SPSchemeViewDlg;
class SuggestsetWidget;
class Ui_BasicConfigStackedWidget;

// The page behind "基本": output script, start-up language, default Chinese
// input method, full pinyin or shuangpin, word association, fuzzy pinyin,
// first-letter input and custom phrases. Every change goes into Config at
// once; saving and announcing belong to the main window.
class BasicConfigStackedWidget : public QWidget {
    Q_OBJECT

public:
    explicit BasicConfigStackedWidget(QWidget* parent = nullptr);
    ~BasicConfigStackedWidget() override;

    // Shows the values now in Config without writing any of them back.
    void LoadConfigInfo();

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // Shows the defaults after Config::resetDefaultOptionBasic(); the
    // controls that change write the shown values through their slots.
    void ResetConfigInfo();

private slots:
    void OnInputModeGroupToggled(int id, bool checked);
    void SlotSimpleORTraditional(int id, bool checked);
    void SlotEnORChMode(int id, bool checked);
    void SlotEnableSuggestWord(int state);
    void SlotEnableFuzzyMode(int state);
    void SlotEnableSpwMode(int state);
    void SlotChangeMinLetters(int index);
    void SlotShowWordSuggestDlg();
    void SlotShowFuzzyDlg();
    void SlotEditSPScheme();
    void SlotFastReplySet();

private:
    // Connected by pointer, not by name: the form's automatic connection of
    // "on_" slots would look for a child of that name and warn.
    void on_button_group_default_chinese_input_mode_button_toggled(int id, bool checked);

    void InitWidget();
    void SetStyleProperties();
    void SetHeaderStretches();
    void InitMinCharacterCombo();
    void InitButtonGroups();
    void ConnectSignalToSlot();
    void DisconnectSignals();
    void SelectMinCharacters();
    void ShowFuzzySetButton(bool shown);

    Ui_BasicConfigStackedWidget* ui = nullptr;
    FuzzyDialog* m_fuzzyDialog = nullptr;
    SuggestsetWidget* m_suggestDialog = nullptr;
    SPSchemeViewDlg* m_spSchemeDialog = nullptr;
    QButtonGroup* m_pinyinModeGroup = nullptr;
    QButtonGroup* m_outputScriptGroup = nullptr;
    QButtonGroup* m_startupLanguageGroup = nullptr;
    QButtonGroup* m_defaultInputModeGroup = nullptr;
};
