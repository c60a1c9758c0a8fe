/*
 * Builds the advanced settings page of the config tool and keeps its controls in step with the
 * Config singleton. Construction lays out and hides widgets and builds the button groups.
 * LoadConfigInfo then reads Config into the controls while the page's connections are removed, and
 * connects them again last, so loading never writes back. After that a user change reaches a slot
 * that writes one Config value, and the candidate, word-pick and output-scope groups also announce
 * it on ConfigBus. Shortcut letter boxes draw from the A to Z list in m_letters, and boxes in
 * m_comboTextMap exclude each other's letters.
 */
#include "advancedconfigstackedwidget.h"

#include "advancedconfigstackedwidgetform.h"
#include "config.h"
#include "configbus.h"
#include "configinfo.h"
#include "customizecombobox.h"
#include "desktopprograms.h"
#include "settingsresources.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

namespace {

// Ids of the button groups: the values the store receives.
enum SwitchKey { kSwitchShift = 0, kSwitchCtrl = 1, kSwitchNone = 2 };
// Page-turn ids are single bits, so the stored value is their OR; for example dot and bracket
// together give 12.
enum PageTurnBit { kPageTurnDot = 4, kPageTurnBracket = 8, kPageTurnMinusPlus = 16, kPageTurnUpDown = 128 };
enum SecondThird { kSecondThirdNone = 0, kSecondThirdCtrl = 1, kSecondThirdShift = 2 };
enum PickWord { kPickWordNone = 0, kPickWordBracket = 8 };
enum OutputScope { kScopeGbk = 1, kScopeUnicode = 2 };

// Stretch factors for the five items of each section header row, in order.
const int kHeaderStretch[] = {21, 16, 1, 77, 454};
const char* const kShortcutItems[] = {"无", "Ctrl + ，", "Ctrl + '", "Ctrl + /"};
const char* const kFrequenceItems[] = {"固定", "快速", "慢速"};
const char kPrivacyPage[] = "/privacy.html";

const char kSecondThirdTip[] = "常规选择第二、三候选，用数字键2和3，此处定义额外扩充键";
const char kPickWordTip[] = "一组键对，用于输入一个词条的首字和末字\r\n这是一种有效的降低重码的方法，输入非常用字时，尤显体贴;";
const char kToneTip[] = "通过`键可以切换当前候选字的音调从而获取当前音调下的候选";

// Turns a test into the 0 or 1 the store takes.
int onOff(bool on)
{
    return on ? 1 : 0;
}

// The letter a shortcut box shows, as its character code; 0 for anything
// that is not one of "A" to "Z" (an empty text while a box is being filled).
int letterCode(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const char letter = text.at(0).toLatin1();
    // For example "E" gives 69; a lower-case or non-Latin first character gives 0, and the callers
    // then skip the write.
    return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

void setAllVisible(std::initializer_list<QWidget*> widgets, bool visible)
{
    for (QWidget* widget : widgets)
        widget->setVisible(visible);
}

} // namespace

AdvancedConfigStackedWidget::AdvancedConfigStackedWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_AdvancedConfigStackedWidget)
{
    InitSettingsResources();
    ui->setupUi(this);
    // InitWidget builds the button groups and letter list that LoadConfigInfo reads, so it must
    // run first; LoadConfigInfo makes the connections last.
    InitWidget();
    LoadConfigInfo();
}

AdvancedConfigStackedWidget::~AdvancedConfigStackedWidget() = default;

// ---------------------------------------------------------------- construction

void AdvancedConfigStackedWidget::InitWidget()
{
    setProperty("type", QStringLiteral("stackedwidget"));
    ui->pushButton_3->setToolTip(QString::fromUtf8(kToneTip));

    ui->scrollArea->setBackgroundRole(QPalette::Light);
    for (QHBoxLayout* header : {ui->label_layout, ui->label_layout_2, ui->layout_join_the_plan_option_label,
                                ui->layout_domin_option_label}) {
        for (int i = 0; i < 5; ++i)
            header->setStretch(i, kHeaderStretch[i]);
    }

    // These three boxes get the wheel filter, so scrolling the page over them does not change a
    // shortcut letter.
    m_letterBoxes = {ui->cnen_switch_combo, ui->simple_traditional_switch_combo, ui->quan_shuang_combo};
    for (QComboBox* box : m_letterBoxes) {
        box->setMaxVisibleItems(6);
        box->setAutoFillBackground(true);
        box->installEventFilter(this);
    }

    // Each button id is the value the store takes, so a slot can pass the id straight to Config.
    m_switchKeyGroup = new QButtonGroup(this);
    m_switchKeyGroup->addButton(ui->CnEn_Shift_RadioBtn, kSwitchShift);
    m_switchKeyGroup->addButton(ui->CnEn_Ctrl_RadioBtn, kSwitchCtrl);
    m_switchKeyGroup->addButton(ui->CnEn_Unused, kSwitchNone);
    m_pageTurnGroup = new QButtonGroup(this);
    // Non-exclusive: each page-turn box toggles its own bit without affecting the others.
    m_pageTurnGroup->setExclusive(false);
    m_pageTurnGroup->addButton(ui->PageTurn_dot_checkbox, kPageTurnDot);
    m_pageTurnGroup->addButton(ui->PageTurn_bracket_left_and_right_checkbox, kPageTurnBracket);
    m_pageTurnGroup->addButton(ui->PageTurn_minusandplus_checkbox, kPageTurnMinusPlus);
    m_pageTurnGroup->addButton(ui->PageTurn_upanddown_checkbox, kPageTurnUpDown);
    m_secondThirdGroup = new QButtonGroup(this);
    m_secondThirdGroup->addButton(ui->Candidates_ctrl_raidoBtn, kSecondThirdCtrl);
    m_secondThirdGroup->addButton(ui->Candidates_Shift_radiobtn, kSecondThirdShift);
    m_secondThirdGroup->addButton(ui->Candidates_None, kSecondThirdNone);
    m_pickWordGroup = new QButtonGroup(this);
    m_pickWordGroup->addButton(ui->citozi_bracket_radioBtn, kPickWordBracket);
    m_pickWordGroup->addButton(ui->citozi_unused_radiobtn, kPickWordNone);
    m_outputScopeGroup = new QButtonGroup(this);
    m_outputScopeGroup->addButton(ui->gbk_set_radiobtn, kScopeGbk);
    m_outputScopeGroup->addButton(ui->unicode_set_radiobtn, kScopeUnicode);
    // Set before any connection exists, so this default writes nothing; ShowRadioValues replaces
    // it when the stored value matches a button.
    ui->Candidates_None->setChecked(true);

    setAllVisible({ui->citozi_bracket_radioBtn, ui->citozi_unused_radiobtn, ui->ci_to_zi_tip, ui->CiToCharacterLabel},
                  false);
    // m_letters holds "A" to "Z" in ascending order; RefreshShortcutList keeps that order when it
    // puts a freed letter back.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        m_letters << QString(QLatin1Char(letter));
    setAllVisible({ui->statusbar_switch_checkbox, ui->label_4, ui->statusbar_switch_combo, ui->cnEn_switch_checkbox,
                   ui->label, ui->cnen_switch_combo, ui->ocr_checkbox, ui->label_7, ui->ocr_combo,
                   ui->soft_panel_switch_checkbox, ui->label_5, ui->soft_panel_switch_combo},
                  false);

    ui->candidates_2nd_3nd_tip->setToolTip(QString::fromUtf8(kSecondThirdTip));
    ui->ci_to_zi_tip->setToolTip(QString::fromUtf8(kPickWordTip));
    // Both frequency boxes get the same three items, so the index each reports lines up with the
    // same item.
    for (QComboBox* box : {static_cast<QComboBox*>(ui->character_frequence_combo),
                           static_cast<QComboBox*>(ui->phrase_frequence_combo)}) {
        for (const char* item : kFrequenceItems)
            box->addItem(QString::fromUtf8(item));
    }
    setAllVisible({ui->UseHZToneCheckBox, ui->checkBoxUsingHistoryShortcut, ui->pushButton_3,
                   ui->checkBoxUsingEnglishPunctuationInChineseMode},
                  false);
    InitSectionVisibility();
    ui->notePadToGetCandiatesCheckBox->hide();
}

void AdvancedConfigStackedWidget::InitSectionVisibility()
{
    Config* config = Config::Instance();
    // The empty row labels go with their section, or its rows would keep their height.
    setAllVisible({ui->exp_logo_label, ui->experience_program_label, ui->charactersetLabel_8,
                   ui->join_the_plan_checkbox, ui->read_plan_btn},
                  config->show_join_the_plan_option() == 1);

    // Only the value 1 shows a section; any other stored value hides it.
    const bool domain = config->show_domain_option() == 1;
    setAllVisible({ui->label_domain_option_icon, ui->label_domain_option, ui->charactersetLabel_9,
                   ui->label_domain_address, ui->line_edit_domain, ui->charactersetLabel_12,
                   ui->label_domain_address_hint},
                  domain);
    if (!domain)
        return;
    // No connection exists yet: showing the stored host writes nothing.
    ui->line_edit_domain->setPlaceholderText(defaultConfig.server_host);
    // Only the host part of the stored domain is shown, fully decoded; when it is empty, the
    // default server host shows as the hint.
    ui->line_edit_domain->setText(config->domain().host(QUrl::FullyDecoded));
    ui->label_domain_option_icon->setPixmap(QPixmap(QStringLiteral(":/image/config/shortcut.png")));
}

// ---------------------------------------------------------------- connections

void AdvancedConfigStackedWidget::ConnectSignalToSlot()
{
    using Page = AdvancedConfigStackedWidget;
    connect(ui->UseHZToneCheckBox, &QCheckBox::stateChanged, this, &Page::SlotUseHZToneToAssist);
    connect(ui->symboleChangeAfterNumCheckBox, &QCheckBox::stateChanged, this, &Page::SlotChangeSymbolAfterNum);
    connect(ui->notePadToGetCandiatesCheckBox, &QCheckBox::stateChanged, this, &Page::SlotSelectCandidatesByNumpad);
    connect(ui->join_the_plan_checkbox, &QCheckBox::stateChanged, this, &Page::SlotChangetheJoinPlanState);
    // idToggled fires for every button whose state changes, on and off, so page-turn bits are both
    // set and cleared.
    connect(m_pageTurnGroup, &QButtonGroup::idToggled, this, &Page::SlotKeyPairSet);
    // In the exclusive switch-key group one change turns a button off and another on;
    // SlotEnCnSwitch acts only on the one turned on.
    connect(m_switchKeyGroup, &QButtonGroup::idToggled, this, &Page::SlotEnCnSwitch);
    // idClicked comes only from clicks, so a setChecked call from code reaches none of these three
    // slots.
    connect(m_secondThirdGroup, &QButtonGroup::idClicked, this, &Page::OnButtonGroup2nd3rdCandidateClicked);
    connect(m_pickWordGroup, &QButtonGroup::idClicked, this, &Page::OnButtonGroupPickWord);
    connect(m_outputScopeGroup, &QButtonGroup::idClicked, this, &Page::OnButtonGroupOutputScope);
    // currentTextChanged also fires with an empty text when a box is cleared; letterCode turns
    // that into 0 and the slot writes nothing.
    connect(ui->cnen_switch_combo, &QComboBox::currentTextChanged, this, &Page::SlotCnEnComboIndexChanged);
    connect(ui->quan_shuang_combo, &QComboBox::currentTextChanged, this, &Page::SlotQuanShuangComboIndexChanged);
    connect(ui->simple_traditional_switch_combo, &QComboBox::currentTextChanged, this,
            &Page::SlotSimpleTraditionalComboIndexChanged);
    connect(ui->post_after_switch, &QCheckBox::stateChanged, this, &Page::SlotPostAfterSwitch);
    connect(ui->read_plan_btn, &QPushButton::clicked, this, &Page::SlotOpenPalnContent);
    connect(ui->checkBoxUsingEnglishPunctuationInChineseMode, &QCheckBox::stateChanged, this,
            &Page::SlotCheckBoxUsingEnglishPunctuationInChineseMode);
    connect(ui->Auto_compeleted_punctuation_checkbox, &QCheckBox::stateChanged, this,
            &Page::OnAutoCompeltedPunctuationToggled);
    connect(ui->checkBoxUsingHistoryShortcut, &QCheckBox::stateChanged, this, &Page::SlotCheckBoxUsingHistoryShortcut);
    connect(ui->cnEn_switch_checkbox, &QCheckBox::toggled, this, &Page::OnCnEnSwitchCheckBoxToggled);
    connect(ui->simple_traditoal_switch_checkbox, &QCheckBox::toggled, this,
            &Page::OnSimpleTraditionalSwitchCheckBoxToggled);
    connect(ui->quan_shuang_checkbox, &QCheckBox::toggled, this, &Page::OnQuanShuangCheckBoxToggled);
    connect(ui->checkBoxUseEnglishInput, &QCheckBox::toggled, this, &Page::OnCheckBoxUseEnglishInput);
    // QOverload selects the int form of the overloaded currentIndexChanged signal.
    connect(ui->shortcut_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Page::OnShortcutChanged);
    connect(ui->set_fcitx_btn, &QPushButton::clicked, this, &Page::ConfigFcitxSlot);
    connect(ui->character_frequence_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Page::OnCharacterFrequenceChanged);
    connect(ui->phrase_frequence_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Page::OnPhraseFrequenceChanged);
    // textChanged also fires for setText, which is why the field is filled before this connection
    // exists.
    connect(ui->line_edit_domain, &QLineEdit::textChanged, this, &Page::onLineEditDomainTextChanged);
    connect(ui->pinyin_wubi_checkbox, &QCheckBox::toggled, this, &Page::slot_wubi_pinyin_enabled);
    connect(ui->pinyin_wubi_combo, &QComboBox::currentTextChanged, this, &Page::slot_wubi_pinyin_key_changed);
    connect(ui->ocr_checkbox, &QCheckBox::toggled, this, &Page::slot_ocr_enabled);
    connect(ui->ocr_combo, &QComboBox::currentTextChanged, this, &Page::slot_ocr_key_changed);
}

void AdvancedConfigStackedWidget::DisconnectSignals()
{
    // Only the page's own connections: the groups keep their hold on the buttons.
    const QObject* senders[] = {
        ui->UseHZToneCheckBox, ui->symboleChangeAfterNumCheckBox, ui->notePadToGetCandiatesCheckBox,
        ui->join_the_plan_checkbox, m_pageTurnGroup, m_switchKeyGroup, m_secondThirdGroup, m_pickWordGroup,
        m_outputScopeGroup, ui->cnen_switch_combo, ui->quan_shuang_combo, ui->simple_traditional_switch_combo,
        ui->post_after_switch, ui->read_plan_btn, ui->checkBoxUsingEnglishPunctuationInChineseMode,
        ui->Auto_compeleted_punctuation_checkbox, ui->checkBoxUsingHistoryShortcut, ui->cnEn_switch_checkbox,
        ui->simple_traditoal_switch_checkbox, ui->quan_shuang_checkbox, ui->checkBoxUseEnglishInput,
        ui->shortcut_combo, ui->set_fcitx_btn, ui->character_frequence_combo, ui->phrase_frequence_combo,
        ui->line_edit_domain, ui->pinyin_wubi_checkbox, ui->pinyin_wubi_combo, ui->ocr_checkbox, ui->ocr_combo};
    // Removes every connection from these senders to this page, so the list must hold each sender
    // ConnectSignalToSlot uses; one left out would gain a second connection on each reload, and
    // its slot would then run twice.
    for (const QObject* sender : senders)
        disconnect(sender, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- load and reset

void AdvancedConfigStackedWidget::LoadConfigInfo()
{
    Config* config = Config::Instance();
    // Disconnecting first keeps the setChecked and setCurrentIndex calls below from writing back
    // into Config.
    DisconnectSignals();
    ShowRadioValues();
    ShowCheckBoxValues();

    // Cleared first so repeated loads do not pile up the four items.
    ui->shortcut_combo->clear();
    for (const char* item : kShortcutItems)
        ui->shortcut_combo->addItem(QString::fromUtf8(item));
    ui->shortcut_combo->setCurrentIndex(config->GetShortcutIndex());
    ui->character_frequence_combo->setCurrentIndex(config->GetCharacterFrequenceIndex());
    ui->phrase_frequence_combo->setCurrentIndex(config->GetPhraseFrequenceIndex());

    // InitShortcutWidget fills the letter boxes before ShortcutContentExclusive drops the letters
    // other boxes hold.
    InitKeyPairCandidates();
    InitShortcutWidget();
    ShortcutContentExclusive();
    // Reconnecting last makes only later changes reach Config.
    ConnectSignalToSlot();
}

// A stored value outside a group's ids leaves the group as it was.
void AdvancedConfigStackedWidget::ShowRadioValues()
{
    Config* config = Config::Instance();
    // button(id) gives null for an id outside the group, which the guard skips.
    const auto select = [](QButtonGroup* group, int id) {
        if (QAbstractButton* button = group->button(id))
            button->setChecked(true);
    };
    select(m_switchKeyGroup, config->key_change_mode());
    select(m_secondThirdGroup, config->key_candidate_2nd_3rd());
    const int pickWord = config->key_pair_zi_from_ci();
    // The word-pick value is read as bits: any value with bit 8 selects the bracket button and 0
    // selects the unused one; 12 selects bracket, while 4 changes neither.
    if (pickWord & kPickWordBracket)
        ui->citozi_bracket_radioBtn->setChecked(true);
    else if (pickWord == kPickWordNone)
        ui->citozi_unused_radiobtn->setChecked(true);
    select(m_outputScopeGroup, config->scope_gbk());
}

void AdvancedConfigStackedWidget::ShowCheckBoxValues()
{
    Config* config = Config::Instance();
    const struct {
        QCheckBox* box;
        int value;
    } boxes[] = {
        {ui->UseHZToneCheckBox, config->use_hz_tone()},
        {ui->symboleChangeAfterNumCheckBox, config->english_dot_follow_number()},
        {ui->notePadToGetCandiatesCheckBox, config->numpad_select_enabled()},
        {ui->post_after_switch, config->post_after_switch()},
        {ui->checkBoxUsingEnglishPunctuationInChineseMode, config->using_english_punctuation_in_chinese_mode()},
        {ui->checkBoxUsingHistoryShortcut, config->using_history_shortcut()},
        {ui->checkBoxUseEnglishInput, config->use_english_input()},
        {ui->Auto_compeleted_punctuation_checkbox, config->UsePunctuationAutoComplete()},
        {ui->join_the_plan_checkbox, config->join_the_plan()},
    };
    // Any non-zero stored value shows as checked.
    for (const auto& entry : boxes)
        entry.box->setChecked(entry.value != 0);
}

// The "-"/"=" and Page Up/Down pairs are always on: the user cannot clear them.
void AdvancedConfigStackedWidget::InitKeyPairCandidates()
{
    const int bits = Config::Instance()->key_pair_candidate_page();
    // The bit test converts to bool: with bits 12, dot (4) and bracket (8) are both checked.
    ui->PageTurn_dot_checkbox->setChecked(bits & kPageTurnDot);
    for (QCheckBox* fixed : {ui->PageTurn_minusandplus_checkbox, ui->PageTurn_upanddown_checkbox}) {
        // Checked and disabled whatever the stored bits say; signals are off during load, so the
        // store is not touched.
        fixed->setChecked(true);
        fixed->setEnabled(false);
    }
    ui->PageTurn_bracket_left_and_right_checkbox->setChecked(bits & kPageTurnBracket);
}

void AdvancedConfigStackedWidget::InitShortcutWidget()
{
    Config* config = Config::Instance();
    for (QComboBox* box : {ui->cnen_switch_combo, ui->quan_shuang_combo, ui->simple_traditional_switch_combo,
                           ui->pinyin_wubi_combo})
        box->clear();
    ui->soft_panel_switch_checkbox->setChecked(true);
    ui->soft_panel_switch_combo->setEnabled(true);

    const struct {
        QCheckBox* box;
        QComboBox* letters;
        int use;
        int key;
    } rows[] = {
        {ui->cnEn_switch_checkbox, ui->cnen_switch_combo, config->use_key_english_input(), config->key_english_input()},
        {ui->quan_shuang_checkbox, ui->quan_shuang_combo, config->use_key_quan_shuang_pin(),
         config->key_quan_shuang_pin()},
        {ui->simple_traditoal_switch_checkbox, ui->simple_traditional_switch_combo, config->use_key_jian_fan(),
         config->key_jian_fan()},
        {ui->pinyin_wubi_checkbox, ui->pinyin_wubi_combo, config->getUse_wubi_pinyin(), config->getKey_wubi_pinyin()},
        {ui->ocr_checkbox, ui->ocr_combo, config->getUse_ocr(), config->getKey_ocr()},
    };
    // For each row: fill A to Z, set the enable box, enable the letter box only when the feature
    // is on, then select the stored letter.
    for (const auto& row : rows) {
        fillComboBoxA2Z(row.letters);
        row.box->setChecked(row.use != 0);
        row.letters->setEnabled(row.use != 0);
        // The stored key is a character code: 69 selects "E" at index 4, while 0, a negative value
        // or a code above 0xFFFF gives an empty text. Any code that is not listed, such as 'a',
        // makes findText fail, and index 0 ("A") is chosen.
        const QString letter = row.key > 0 && row.key <= 0xFFFF ? QString(QChar(row.key)) : QString();
        const int index = row.letters->findText(letter, Qt::MatchExactly | Qt::MatchCaseSensitive);
        row.letters->setCurrentIndex(index < 0 ? 0 : index);
    }
}

void AdvancedConfigStackedWidget::fillComboBoxA2Z(QComboBox* box)
{
    // A null box is ignored; any other box ends with exactly the 26 letters of m_letters.
    if (!box)
        return;
    box->clear();
    for (const QString& letter : m_letters)
        box->addItem(letter);
}

void AdvancedConfigStackedWidget::ShortcutContentExclusive()
{
    // Each box in m_comboTextMap keeps its own letter and drops every letter the other boxes show;
    // for example, boxes on "E" and "F" each lose the other's letter. Boxes are handled in map
    // order, so later boxes see the rebuilt lists of earlier ones.
    for (auto it = m_comboTextMap.begin(); it != m_comboTextMap.end(); ++it) {
        QComboBox* box = it.key();
        const QString current = box->currentText();
        QStringList taken;
        for (auto other = m_comboTextMap.cbegin(); other != m_comboTextMap.cend(); ++other) {
            if (other.key() != box)
                taken << other.key()->currentText();
        }
        box->clear();
        for (const QString& letter : m_letters) {
            if (!taken.contains(letter))
                box->addItem(letter);
        }
        // If another box holds the old letter, findText gives -1 and the box is left with no
        // selection; the map value then records the empty text.
        box->setCurrentIndex(box->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive));
        it.value() = box->currentText();
    }
}

void AdvancedConfigStackedWidget::RefreshShortcutList(QComboBox* currentCombo, QString oldStr, QString newStr)
{
    // Given a box's old and new letter, every other box in the map loses the new letter and gets
    // the old one back; moving from "E" to "G" removes "G" from the others and returns "E".
    for (auto it = m_comboTextMap.cbegin(); it != m_comboTextMap.cend(); ++it) {
        QComboBox* box = it.key();
        if (box == currentCombo)
            continue;
        // Blocked so that removing or inserting items, which can change a box's current item,
        // reaches no slot; the earlier blocked state is put back afterwards, so an outer block
        // stays in force.
        const bool blocked = box->blockSignals(true);
        const int taken = box->findText(newStr, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (taken >= 0)
            box->removeItem(taken);
        // An empty old letter has nothing to return, and a box that already lists it is left
        // alone.
        if (!oldStr.isEmpty() && box->findText(oldStr, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            int at = 0;
            // Stops at the first item greater than the freed letter, which keeps the list in the A
            // to Z order it was filled in.
            while (at < box->count() && box->itemText(at) < oldStr)
                ++at;
            box->insertItem(at, oldStr);
        }
        box->blockSignals(blocked);
    }
}

void AdvancedConfigStackedWidget::ResetConfigInfo()
{
    Config* config = Config::Instance();
    // Runs with the page connected, so each setChecked here that changes a state is written to
    // Config by its slot; for example, checking CnEn_Shift_RadioBtn stores key change mode 0.
    ui->CnEn_Shift_RadioBtn->setChecked(true);
    for (QCheckBox* box : {ui->PageTurn_minusandplus_checkbox, ui->PageTurn_dot_checkbox,
                           ui->PageTurn_upanddown_checkbox})
        box->setChecked(true);
    ui->PageTurn_bracket_left_and_right_checkbox->setChecked(false);
    ui->unicode_set_radiobtn->setChecked(false);
    for (QRadioButton* radio : {ui->Candidates_None, ui->citozi_bracket_radioBtn, ui->gbk_set_radiobtn})
        radio->setChecked(true);

    const struct {
        QCheckBox* box;
        QComboBox* letters;
        bool on;
        const char* letter;
    } shortcuts[] = {
        {ui->cnEn_switch_checkbox, ui->cnen_switch_combo, true, "E"},
        {ui->quan_shuang_checkbox, ui->quan_shuang_combo, false, "H"},
        {ui->simple_traditoal_switch_checkbox, ui->simple_traditional_switch_combo, true, "F"},
        {ui->pinyin_wubi_checkbox, ui->pinyin_wubi_combo, true, "W"},
        {ui->ocr_checkbox, ui->ocr_combo, true, "O"},
    };
    // The enable box is set first, and its slot enables or disables the letter box; then the
    // default letter is selected.
    for (const auto& row : shortcuts) {
        row.box->setChecked(row.on);
        // SelectLetter leaves a box unchanged when its default letter is not listed, as when
        // another box in m_comboTextMap holds it.
        SelectLetter(row.letters, QLatin1String(row.letter));
    }

    for (QCheckBox* box : {ui->UseHZToneCheckBox, ui->symboleChangeAfterNumCheckBox, ui->post_after_switch,
                           ui->checkBoxUseEnglishInput, ui->join_the_plan_checkbox,
                           ui->Auto_compeleted_punctuation_checkbox})
        box->setChecked(true);
    for (QCheckBox* box : {ui->notePadToGetCandiatesCheckBox, ui->checkBoxUsingEnglishPunctuationInChineseMode,
                           ui->checkBoxUsingHistoryShortcut})
        box->setChecked(false);

    // The frequency and shortcut boxes take their indexes from Config rather than from fixed
    // defaults.
    ui->character_frequence_combo->setCurrentIndex(config->GetCharacterFrequenceIndex());
    ui->phrase_frequence_combo->setCurrentIndex(config->GetPhraseFrequenceIndex());
    ui->shortcut_combo->setCurrentIndex(config->GetShortcutIndex());
}

void AdvancedConfigStackedWidget::SelectLetter(QComboBox* box, const QString& letter)
{
    const int index = box->findText(letter, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The guard matters because setCurrentIndex(-1) would clear the box's selection.
    if (index >= 0)
        box->setCurrentIndex(index);
}

bool AdvancedConfigStackedWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The exact class-name test matches plain QComboBox objects only; returning true drops the
    // wheel event, so scrolling over a box does not change its letter.
    if (event->type() == QEvent::Wheel && qstrcmp(watched->metaObject()->className(), "QComboBox") == 0)
        return true;
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- controls

void AdvancedConfigStackedWidget::SlotUseHZToneToAssist(int checkStatus)
{
    // The raw check state is stored: Qt::Checked is 2, so a checked box writes 2 and an unchecked
    // one 0.
    Config::Instance()->set_use_hz_tone(checkStatus);
}

void AdvancedConfigStackedWidget::SlotChangeSymbolAfterNum(int checkStatus)
{
    Config::Instance()->set_english_dot_follow_number(checkStatus);
}

void AdvancedConfigStackedWidget::SlotSelectCandidatesByNumpad(int checkStatus)
{
    Config::Instance()->set_numpad_select_enabled(checkStatus);
}

void AdvancedConfigStackedWidget::SlotChangetheJoinPlanState(int checkStatus)
{
    Config::Instance()->set_join_the_plan(checkStatus);
}

void AdvancedConfigStackedWidget::SlotKeyPairSet(int id, bool checked)
{
    // id is one page-turn bit, so only that bit is set or cleared and the other keys stay.
    if (checked)
        Config::Instance()->set_key_pair_candidate_page(id);
    else
        Config::Instance()->clear_key_pair_candidate_page(id);
}

void AdvancedConfigStackedWidget::SlotEnCnSwitch(int id, bool checkStatus)
{
    // Only the newly checked button writes; the one turned off in the same switch is ignored.
    if (checkStatus)
        Config::Instance()->set_key_change_mode(id);
}

void AdvancedConfigStackedWidget::OnButtonGroup2nd3rdCandidateClicked(int id)
{
    // Stored first, then announced on ConfigBus under the setting's name, so other listeners see
    // the new id.
    Config::Instance()->set_key_candidate_2nd_3rd(id);
    ConfigBus::instance()->valueChanged(QStringLiteral("key_candidate_2nd_3rd"), id);
}

void AdvancedConfigStackedWidget::OnButtonGroupPickWord(int id)
{
    Config::Instance()->set_key_pair_zi_from_ci(id);
    ConfigBus::instance()->valueChanged(QStringLiteral("key_pair_zi_from_ci"), id);
}

void AdvancedConfigStackedWidget::OnButtonGroupOutputScope(int id)
{
    Config::Instance()->set_scope_gbk(id);
    ConfigBus::instance()->valueChanged(QStringLiteral("scope_gbk"), id);
}

void AdvancedConfigStackedWidget::SlotCnEnComboIndexChanged(QString text)
{
    // Only letters A to Z are stored; the empty text sent while a box is cleared or rebuilt is
    // dropped.
    if (const int code = letterCode(text))
        Config::Instance()->set_key_english_input(code);
}

void AdvancedConfigStackedWidget::SlotQuanShuangComboIndexChanged(QString text)
{
    if (const int code = letterCode(text))
        Config::Instance()->set_key_quan_shuang_pin(code);
}

void AdvancedConfigStackedWidget::SlotSimpleTraditionalComboIndexChanged(QString text)
{
    if (const int code = letterCode(text))
        Config::Instance()->set_key_jian_fan(code);
}

void AdvancedConfigStackedWidget::SlotPostAfterSwitch(int checkStatus)
{
    // Only a full check counts as on; a partial state stores 0.
    Config::Instance()->set_post_after_switch(onOff(checkStatus == Qt::Checked));
}

void AdvancedConfigStackedWidget::SlotOpenPalnContent()
{
    // The page address is the stored domain's string form with the privacy page path appended.
    const QString address =
        QStringLiteral("%1%2").arg(Config::Instance()->domain().toString(), QLatin1String(kPrivacyPage));
    // Tolerant parsing accepts small mistakes in the joined text, such as unescaped spaces,
    // instead of rejecting it.
    DesktopPrograms::OpenUrl(QUrl(address, QUrl::TolerantMode));
}

void AdvancedConfigStackedWidget::SlotCheckBoxUsingEnglishPunctuationInChineseMode(int checkStatus)
{
    Config::Instance()->set_using_english_punctuation_in_chinese_mode(onOff(checkStatus == Qt::Checked));
}

void AdvancedConfigStackedWidget::OnAutoCompeltedPunctuationToggled(int checkStatus)
{
    // Here any state other than Unchecked, partial included, counts as on.
    Config::Instance()->SetUsePunctuationAutoComplete(onOff(checkStatus != Qt::Unchecked));
}

void AdvancedConfigStackedWidget::SlotCheckBoxUsingHistoryShortcut(int checkStatus)
{
    // Raw check state again, so checked stores 2.
    Config::Instance()->set_using_history_shortcut(checkStatus);
}

void AdvancedConfigStackedWidget::OnCnEnSwitchCheckBoxToggled(bool checked)
{
    Config::Instance()->set_use_key_english_input(onOff(checked));
    // The letter box follows the check box, so a feature that is off cannot have its letter
    // changed.
    ui->cnen_switch_combo->setEnabled(checked);
}

void AdvancedConfigStackedWidget::OnSimpleTraditionalSwitchCheckBoxToggled(bool checked)
{
    Config::Instance()->set_use_key_jian_fan(onOff(checked));
    ui->simple_traditional_switch_combo->setEnabled(checked);
}

void AdvancedConfigStackedWidget::OnQuanShuangCheckBoxToggled(bool checked)
{
    Config::Instance()->set_use_key_quan_shuang_pin(onOff(checked));
    ui->quan_shuang_combo->setEnabled(checked);
}

void AdvancedConfigStackedWidget::OnCheckBoxUseEnglishInput(bool checked)
{
    Config::Instance()->set_use_english_input(onOff(checked));
}

void AdvancedConfigStackedWidget::OnShortcutChanged(int index)
{
    // The box index goes to Config as is; 0 is the first entry of kShortcutItems.
    Config::Instance()->SetShortCutIndex(index);
}

void AdvancedConfigStackedWidget::ConfigFcitxSlot()
{
    DesktopPrograms::StartFcitxConfigTool(this);
}

void AdvancedConfigStackedWidget::OnCharacterFrequenceChanged(int index)
{
    Config::Instance()->SetCharacterFrequenceIndex(index);
}

void AdvancedConfigStackedWidget::OnPhraseFrequenceChanged(int index)
{
    Config::Instance()->SetPhraseFrequeceIndex(index);
}

void AdvancedConfigStackedWidget::onLineEditDomainTextChanged(QString text)
{
    // The whole text is stored as typed on each change, an empty field included.
    Config::Instance()->set_domain(text);
}

void AdvancedConfigStackedWidget::slot_wubi_pinyin_enabled(bool status)
{
    Config::Instance()->setUse_wubi_pinyin(onOff(status));
    // Same pattern as the other shortcut rows: store on or off, then enable the letter box to
    // match.
    ui->pinyin_wubi_combo->setEnabled(status);
}

void AdvancedConfigStackedWidget::slot_wubi_pinyin_key_changed(QString str)
{
    // Writes only for A to Z, as with the other letter boxes.
    if (const int code = letterCode(str))
        Config::Instance()->setKey_wubi_pinyin(code);
}

void AdvancedConfigStackedWidget::slot_ocr_enabled(bool status)
{
    Config::Instance()->setUse_ocr(onOff(status));
    // The OCR letter box is enabled and disabled with its check box, like the rows above.
    ui->ocr_combo->setEnabled(status);
}

void AdvancedConfigStackedWidget::slot_ocr_key_changed(QString str)
{
    // An empty or non-letter text writes nothing.
    if (const int code = letterCode(str))
        Config::Instance()->setKey_ocr(code);
}
