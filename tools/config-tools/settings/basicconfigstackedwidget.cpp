/*
 * Runs the basic settings page. The constructor builds the widgets; InitWidget styles them, fills
 * the minimum-length combo and makes four exclusive button groups; LoadConfigInfo shows the values
 * from Config::Instance(). Loading detaches the page's slots while it sets widgets and reattaches
 * them at the end, so showing stored values writes nothing back. After that, every edit goes
 * straight to Config through a slot, and ResetConfigInfo relies on those connections to store the
 * defaults it checks. The suggestion, fuzzy and shuangpin dialogs are created on first open as
 * children of the page and reused.
 */
#include "basicconfigstackedwidget.h"

#include "config.h"
#include "fuzzydialog.h"
#include "spschemeviewdlg.h"
#include "suggestsetwidget.h"
#include "toviewphrasedialog.h"
#include "ui_basicconfigstackedwidget.h"

#include <QButtonGroup>
#include <QEvent>

namespace {

// stateChanged delivers an int. Comparing it with Qt::Checked means the partially checked state
// counts as off.
const int kCheckedState = Qt::Checked;

// Ids of the pinyin mode group: the buttons are numbered in the opposite
// order of the values they store.
const int kShuangpinButton = 0;
const int kQuanpinButton = 1;

// In an exclusive group, checking one button unchecks the other, and idToggled fires for both. The
// ids given here are exactly what the slots receive.
QButtonGroup* NewGroup(QObject* parent, std::initializer_list<std::pair<QAbstractButton*, int>> buttons)
{
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    for (const auto& button : buttons)
        group->addButton(button.first, button.second);
    return group;
}

} // namespace

BasicConfigStackedWidget::BasicConfigStackedWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_BasicConfigStackedWidget)
{
    ui->setupUi(this);
    InitWidget();
    // Has to come last: it connects slots to the button groups that InitWidget has just made.
    LoadConfigInfo();
}

BasicConfigStackedWidget::~BasicConfigStackedWidget()
{
    // Frees the Ui holder of widget pointers.
    delete ui;
}

// ---------------------------------------------------------------- construction

void BasicConfigStackedWidget::InitWidget()
{
    SetStyleProperties();
    ui->scrollArea->setBackgroundRole(QPalette::Light);
    SetHeaderStretches();
    InitMinCharacterCombo();
    ui->super_simple_tip->setToolTip(QStringLiteral("输入词时，键入每个字的拼音首字母即可,比声母组合又进一步"));
    InitButtonGroups();
    // The dialogs are built when they are first opened: the page is the
    // first thing the window shows.
    ui->super_simple_checkbox->setEnabled(false);
}

void BasicConfigStackedWidget::SetStyleProperties()
{
    for (QWidget* button : {ui->word_suggest_btn, ui->fuzzy_set_btn, ui->fast_reply_btn, ui->modify_sp_btn})
        button->setProperty("type", QStringLiteral("normal-set-btn"));
    ui->super_simple_tip->setProperty("type", QStringLiteral("tip"));
    for (QWidget* title : {ui->normal_set_label, ui->smart_option_label, ui->fast_reply_label, ui->pinyin_mode_label})
        title->setProperty("type", QStringLiteral("h1"));
    ui->min_characters_label->setProperty("type", QStringLiteral("h2"));
    setProperty("type", QStringLiteral("stackedwidget"));
}

void BasicConfigStackedWidget::SetHeaderStretches()
{
    // Applied to item indices 0–4 of each header. Spare width is split in proportion, so with 569
    // parts in total, index 4 gets 454 of them.
    static const int kStretches[] = {21, 16, 1, 77, 454};
    for (QBoxLayout* header : {ui->normal_set_header, ui->fast_reply_header, ui->smart_option_header, ui->pinyin_mode_header}) {
        for (int i = 0; i < 5; ++i)
            header->setStretch(i, kStretches[i]);
    }
}

void BasicConfigStackedWidget::InitMinCharacterCombo()
{
    CustomizeCombobox* combo = ui->min_character_combo;
    combo->setProperty("type", QStringLiteral("combo"));
    combo->setAutoFillBackground(true);
    combo->setMaxVisibleItems(6);
    // Adds the items "2" to "8" at indices 0–6, so index = count − 2. With six visible items, the
    // seventh is reached by scrolling.
    for (int count = 2; count <= 8; ++count)
        combo->addItem(QString::number(count));
    // Wheel events on the combo come to eventFilter first, so scrolling the page over it does not
    // change the value.
    combo->installEventFilter(this);
}

void BasicConfigStackedWidget::InitButtonGroups()
{
    m_pinyinModeGroup = NewGroup(this, {{ui->shuangpin_radioBtn, kShuangpinButton}, {ui->quanpin_radioBtn, kQuanpinButton}});
    // Ids 1 and 2 are the stored hz_output_mode values; SlotSimpleORTraditional passes the id
    // straight through.
    m_outputScriptGroup = NewGroup(this, {{ui->radio_button_hz_output_simplified, 1}, {ui->radio_button_hz_output_traditional, 2}});
    // Id 0 is Chinese and id 1 is English. The id goes to set_startup_with_english_input
    // unchanged.
    m_startupLanguageGroup = NewGroup(this, {{ui->ch_raidobtn, 0}, {ui->en_radiobutton, 1}});
    m_defaultInputModeGroup = NewGroup(this, {{ui->radio_button_default_chinese_input_mode_pinyin, 0},
                                              {ui->radio_button_default_chinese_input_mode_wubi, 1}});
}

void BasicConfigStackedWidget::ConnectSignalToSlot()
{
    using Page = BasicConfigStackedWidget;
    connect(m_pinyinModeGroup, &QButtonGroup::idToggled, this, &Page::OnInputModeGroupToggled);
    connect(m_outputScriptGroup, &QButtonGroup::idToggled, this, &Page::SlotSimpleORTraditional);
    connect(m_startupLanguageGroup, &QButtonGroup::idToggled, this, &Page::SlotEnORChMode);
    connect(m_defaultInputModeGroup, &QButtonGroup::idToggled, this,
            &Page::on_button_group_default_chinese_input_mode_button_toggled);
    connect(ui->suggest_checkbox, &QCheckBox::stateChanged, this, &Page::SlotEnableSuggestWord);
    connect(ui->fuzzy_checkbox, &QCheckBox::stateChanged, this, &Page::SlotEnableFuzzyMode);
    connect(ui->fast_reply_checkbox, &QCheckBox::stateChanged, this, &Page::SlotEnableSpwMode);
    // QOverload picks the int overload of currentIndexChanged, so the slot receives the index.
    connect(ui->min_character_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Page::SlotChangeMinLetters);
    connect(ui->word_suggest_btn, &QPushButton::clicked, this, &Page::SlotShowWordSuggestDlg);
    connect(ui->fuzzy_set_btn, &QPushButton::clicked, this, &Page::SlotShowFuzzyDlg);
    connect(ui->modify_sp_btn, &QPushButton::clicked, this, &Page::SlotEditSPScheme);
    connect(ui->fast_reply_btn, &QPushButton::clicked, this, &Page::SlotFastReplySet);
}

// Only the page's own connections go: the widgets keep those the framework
// made for itself.
void BasicConfigStackedWidget::DisconnectSignals()
{
    const QObject* senders[] = {ui->fuzzy_set_btn, ui->word_suggest_btn, ui->fast_reply_btn, ui->suggest_checkbox,
                                ui->super_simple_checkbox, ui->fuzzy_checkbox, ui->fast_reply_checkbox,
                                ui->min_character_combo, ui->modify_sp_btn, m_pinyinModeGroup, m_outputScriptGroup,
                                m_startupLanguageGroup, m_defaultInputModeGroup};
    for (const QObject* sender : senders)
        disconnect(sender, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- protocol

void BasicConfigStackedWidget::LoadConfigInfo()
{
    // Detaching first stops the setChecked calls below from writing back to Config. Qt connect
    // without Qt::UniqueConnection adds a duplicate each time, so without this every load would
    // add another set of connections and one edit would write several times.
    DisconnectSignals();
    const Config* config = Config::Instance();
    (config->startup_with_english_input() ? ui->en_radiobutton : ui->ch_raidobtn)->setChecked(true);
    // Any other stored value leaves both buttons as they were.
    if (config->hz_output_mode() == 1)
        ui->radio_button_hz_output_simplified->setChecked(true);
    else if (config->hz_output_mode() == 2)
        ui->radio_button_hz_output_traditional->setChecked(true);
    // Any nonzero mode counts as shuangpin.
    const bool shuangpin = config->GetPinyinMode() != 0;
    (shuangpin ? ui->shuangpin_radioBtn : ui->quanpin_radioBtn)->setChecked(true);
    // Visibility is set here directly because the slots that normally keep it in step are
    // detached.
    ui->modify_sp_btn->setVisible(shuangpin);
    const bool suggest = config->GetPhraseSuggestionFlag() != 0;
    ui->suggest_checkbox->setChecked(suggest);
    ui->word_suggest_btn->setVisible(suggest);
    ui->min_character_combo->setEnabled(true);
    ui->super_simple_checkbox->setChecked(true); // first-letter input is always on
    // Picks the combo entry from the stored length, as described on SelectMinCharacters.
    SelectMinCharacters();
    const bool fuzzy = config->GetFuzzySwitch() != 0;
    ui->fuzzy_checkbox->setChecked(fuzzy);
    ShowFuzzySetButton(fuzzy);
    const bool phrases = config->GetIsUseCustomzizePhrase() != 0;
    ui->fast_reply_checkbox->setChecked(phrases);
    ui->fast_reply_btn->setVisible(phrases);
    (config->default_chinese_input_mode() ? ui->radio_button_default_chinese_input_mode_wubi
                                          : ui->radio_button_default_chinese_input_mode_pinyin)
        ->setChecked(true);
    ConnectSignalToSlot();
}

// The slots stay attached, so each widget whose state actually changes writes its default to
// Config. setChecked on a button already in that state emits nothing; for example, if fuzzy is
// already off, nothing is written. The minimum length and the default Chinese input mode are
// re-shown from stored values rather than reset.
void BasicConfigStackedWidget::ResetConfigInfo()
{
    ui->radio_button_hz_output_simplified->setChecked(true);
    ui->ch_raidobtn->setChecked(true);
    ui->quanpin_radioBtn->setChecked(true);
    ui->suggest_checkbox->setChecked(true);
    ui->fuzzy_checkbox->setChecked(false);
    ui->super_simple_checkbox->setChecked(true);
    SelectMinCharacters();
    ui->fast_reply_checkbox->setChecked(true);
    (Config::Instance()->default_chinese_input_mode() ? ui->radio_button_default_chinese_input_mode_wubi
                                                      : ui->radio_button_default_chinese_input_mode_pinyin)
        ->setChecked(true);
}

// A stored length outside the list leaves the combo without a selection.
void BasicConfigStackedWidget::SelectMinCharacters()
{
    // For example, a stored 4 becomes "4", which findText finds at index 2.
    const QString text = QString::number(Config::Instance()->first_letter_input_min_hz());
    ui->min_character_combo->setCurrentIndex(ui->min_character_combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void BasicConfigStackedWidget::ShowFuzzySetButton(bool shown)
{
    // Sets the translucent-background attribute again on every call.
    ui->fuzzy_set_btn->setAttribute(Qt::WA_TranslucentBackground);
    ui->fuzzy_set_btn->setVisible(shown);
}

bool BasicConfigStackedWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Compares the exact registered class name, so only objects whose most-derived meta-object is
    // QComboBox lose their wheel events. Everything else goes to QWidget::eventFilter.
    if (event->type() == QEvent::Wheel && qstrcmp(watched->metaObject()->className(), "QComboBox") == 0)
        return true;
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- slots

void BasicConfigStackedWidget::OnInputModeGroupToggled(int id, bool checked)
{
    // The button losing its check also reports through idToggled. Ignoring it means each switch
    // writes once.
    if (!checked)
        return;
    const bool shuangpin = id == kShuangpinButton;
    // Maps the id to the mode constant instead of storing the id itself, because the ids run
    // opposite to the stored values.
    Config::Instance()->SetPInyinMode(shuangpin ? PINYIN_MODE_SHUANGPIN : PINYIN_MODE_QUANPIN);
    ui->modify_sp_btn->setVisible(shuangpin);
}

void BasicConfigStackedWidget::SlotSimpleORTraditional(int id, bool checked)
{
    // Only the newly checked id is stored. For example, picking traditional calls
    // set_hz_output_mode(2).
    if (checked)
        Config::Instance()->set_hz_output_mode(id);
}

void BasicConfigStackedWidget::SlotEnORChMode(int id, bool checked)
{
    if (checked)
        Config::Instance()->set_startup_with_english_input(id);
}

void BasicConfigStackedWidget::on_button_group_default_chinese_input_mode_button_toggled(int id, bool checked)
{
    if (checked)
        Config::Instance()->set_default_chinese_input_mode(id);
}

void BasicConfigStackedWidget::SlotEnableSuggestWord(int state)
{
    // The setter receives a bool; partially checked counts as off.
    Config::Instance()->SetPhraseSuggestionFlag(state == kCheckedState);
    ui->word_suggest_btn->setVisible(state == kCheckedState);
}

void BasicConfigStackedWidget::SlotEnableFuzzyMode(int state)
{
    Config::Instance()->SetFuzzySwitch(state == kCheckedState);
    ShowFuzzySetButton(state == kCheckedState);
}

void BasicConfigStackedWidget::SlotEnableSpwMode(int state)
{
    ui->fast_reply_btn->setVisible(state == kCheckedState);
    Config::Instance()->SetIsUseCustomizePhrase(state == kCheckedState);
}

void BasicConfigStackedWidget::SlotChangeMinLetters(int index)
{
    // The index is −1 when the combo has no selection, such as after SelectMinCharacters with an
    // out-of-range length. The guard keeps that from storing the empty text, which toInt turns
    // into 0.
    if (index >= 0)
        Config::Instance()->set_first_letter_input_min_hz(ui->min_character_combo->itemText(index).toInt());
}

void BasicConfigStackedWidget::SlotShowWordSuggestDlg()
{
    // Created once as a child of the page and reused. ReloadWidget refreshes it before every open.
    if (!m_suggestDialog)
        m_suggestDialog = new SuggestsetWidget(this);
    m_suggestDialog->ReloadWidget();
    m_suggestDialog->exec();
}

void BasicConfigStackedWidget::SlotShowFuzzyDlg()
{
    // Returns when the fuzzy switch is off; the button is hidden in that state anyway.
    if (!Config::Instance()->GetFuzzySwitch())
        return;
    if (!m_fuzzyDialog)
        m_fuzzyDialog = new FuzzyDialog(this);
    // Re-seeded from Config on every open, so the dialog shows current values rather than its last
    // state.
    m_fuzzyDialog->SetInitValue(Config::Instance()->GetFuzzyConfig());
    m_fuzzyDialog->exec();
}

void BasicConfigStackedWidget::SlotEditSPScheme()
{
    if (!m_spSchemeDialog)
        m_spSchemeDialog = new SPSchemeViewDlg(this);
    // Refreshes the scheme list first, then loads the config.
    m_spSchemeDialog->RefreshTheSchemeList();
    m_spSchemeDialog->LoadTheConfig();
    m_spSchemeDialog->exec();
}

void BasicConfigStackedWidget::SlotFastReplySet()
{
    // A new dialog is made on the stack for each click and destroyed when exec returns.
    ToViewPhraseDialog dialog(this);
    dialog.exec();
}
