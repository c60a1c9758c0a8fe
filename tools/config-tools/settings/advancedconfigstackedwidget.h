#pragma once

#include <QList>
#include <QMap>
#include <QStringList>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QComboBox;
class Ui_AdvancedConfigStackedWidget;

// The advanced settings page: the Chinese/English switch key, page-turn key
// pairs, extra keys for the second and third candidate, the output range,
// quick switch and the ctrl+shift+letter shortcuts, frequency adjustment,
// other input options, the experience plan and (when the settings ask for
// it) the server domain.
//
// Every edit goes to the store at once; the second/third-candidate, pick-word
// and output-range choices are also told to the input engine right away. The
// main window saves and announces the rest on Apply or OK. Loading shows the
// stored values with the page's slots detached, so it records nothing; a
// reset keeps them attached, so the shown defaults are recorded again.
class AdvancedConfigStackedWidget : public QWidget {
    Q_OBJECT

public:
    explicit AdvancedConfigStackedWidget(QWidget* parent = nullptr);
    ~AdvancedConfigStackedWidget() override;

    void LoadConfigInfo();

    // Swallows wheel events aimed at plain combo boxes.
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void ResetConfigInfo();
    // Keeps letters apart between the registered letter boxes: `newStr` leaves
    // the others, `oldStr` comes back to them in letter order.
    void RefreshShortcutList(QComboBox* currentCombo, QString oldStr, QString newStr);

private slots:
    void SlotUseHZToneToAssist(int checkStatus);
    void SlotChangeSymbolAfterNum(int checkStatus);
    void SlotSelectCandidatesByNumpad(int checkStatus);
    void SlotChangetheJoinPlanState(int checkStatus);
    void SlotKeyPairSet(int id, bool checked);
    void SlotEnCnSwitch(int id, bool checkStatus);
    void OnButtonGroup2nd3rdCandidateClicked(int id);
    void OnButtonGroupPickWord(int id);
    void OnButtonGroupOutputScope(int id);
    void SlotCnEnComboIndexChanged(QString text);
    void SlotQuanShuangComboIndexChanged(QString text);
    void SlotSimpleTraditionalComboIndexChanged(QString text);
    void SlotPostAfterSwitch(int checkStatus);
    void SlotOpenPalnContent();
    void SlotCheckBoxUsingEnglishPunctuationInChineseMode(int checkStatus);
    void OnAutoCompeltedPunctuationToggled(int checkStatus);
    void SlotCheckBoxUsingHistoryShortcut(int checkStatus);
    void OnCnEnSwitchCheckBoxToggled(bool checked);
    void OnSimpleTraditionalSwitchCheckBoxToggled(bool checked);
    void OnQuanShuangCheckBoxToggled(bool checked);
    void OnCheckBoxUseEnglishInput(bool checked);
    void OnShortcutChanged(int index);
    void ConfigFcitxSlot();
    void OnCharacterFrequenceChanged(int index);
    void OnPhraseFrequenceChanged(int index);
    void onLineEditDomainTextChanged(QString text);
    void slot_wubi_pinyin_enabled(bool status);
    void slot_wubi_pinyin_key_changed(QString str);
    void slot_ocr_enabled(bool status);
    void slot_ocr_key_changed(QString str);

private:
    void InitWidget();
    void InitSectionVisibility();
    void InitKeyPairCandidates();
    void InitShortcutWidget();
    void fillComboBoxA2Z(QComboBox* box);
    void ConnectSignalToSlot();
    void DisconnectSignals();
    void ShortcutContentExclusive();
    void ShowRadioValues();
    void ShowCheckBoxValues();
    void SelectLetter(QComboBox* box, const QString& letter);

    std::unique_ptr<Ui_AdvancedConfigStackedWidget> ui;
    QButtonGroup* m_switchKeyGroup = nullptr;
    QButtonGroup* m_pageTurnGroup = nullptr;
    QButtonGroup* m_secondThirdGroup = nullptr;
    QButtonGroup* m_pickWordGroup = nullptr;
    QButtonGroup* m_outputScopeGroup = nullptr;
    QList<QComboBox*> m_letterBoxes;
    QStringList m_letters;
    // Letter boxes whose letters are kept apart, with their current letter.
    // Nothing registers a box, so every row offers all 26 letters.
    QMap<QComboBox*, QString> m_comboTextMap;
};
