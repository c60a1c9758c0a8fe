#include "suggestsetwidget.h"

#include "config.h"
#include "generalstyledefiner.h"
#include "ui_suggestset.h"

namespace {

// Each list shows stored values from a fixed first value on.
const int kSyllableFirst = 1;
const int kLocationFirst = 2;
const int kCountFirst = 1;

void FillNumbers(QComboBox* list, int first, int last)
{
    for (int value = first; value <= last; ++value)
        list->addItem(QString::number(value));
}

// A stored value the list does not hold leaves it without a selection.
void SelectValue(QComboBox* list, int value, int first)
{
    const int index = value - first;
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// A list without a selection keeps the stored value: writing its index
// would store a value outside the setting's range.
void StoreSelection(const QComboBox* list, int first, void (Config::*setter)(int))
{
    if (list->currentIndex() >= 0)
        (Config::Instance()->*setter)(list->currentIndex() + first);
}

} // namespace

SuggestsetWidget::SuggestsetWidget(QWidget* parent)
    : CustomizeQWidget(parent)
    , ui(new Ui_suggestset)
{
    ui->setupUi(this);
    FillLists();
    SetStyleProperties();
    ConnectSignalToSlot();
}

SuggestsetWidget::~SuggestsetWidget()
{
    delete ui;
}

// The position list ends at the candidate count of the moment the dialog is
// built; it is not rebuilt when that count changes later.
void SuggestsetWidget::FillLists()
{
    const Config* config = Config::Instance();
    // The lists keep the form's size, not the page combo's own.
    for (QComboBox* list : {ui->comboBox_syllable_location, ui->comboBox_suggestWord_location, ui->comboBox_suggest_word_count})
        list->setFixedSize(86, 25);
    ui->comboBox_syllable_location->setObjectName(QStringLiteral("suggestsyllablelocation"));
    FillNumbers(ui->comboBox_syllable_location, kSyllableFirst, 5);
    SelectValue(ui->comboBox_syllable_location, config->GetSuggestSyllable(), kSyllableFirst);
    FillNumbers(ui->comboBox_suggestWord_location, kLocationFirst, config->GetCandidatesNum());
    ui->comboBox_suggestWord_location->setObjectName(QStringLiteral("suggestwordlocation"));
    SelectValue(ui->comboBox_suggestWord_location, config->GetSuggestWordLocation(), kLocationFirst);
    ui->comboBox_suggest_word_count->setObjectName(QStringLiteral("suggestwordcount"));
    FillNumbers(ui->comboBox_suggest_word_count, kCountFirst, 5);
    SelectValue(ui->comboBox_suggest_word_count, config->GetSuggestWordCount(), kCountFirst);
}

void SuggestsetWidget::SetStyleProperties()
{
    ui->title_label->setProperty("type", QStringLiteral("h1"));
    setStyleSheet(QStringLiteral("#suggestset {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
    for (QWidget* button : {ui->button_ok, ui->button_cancel, ui->button_reset})
        button->setProperty("type", QStringLiteral("normalBtn"));
    ui->clostBtn->setProperty("type", QStringLiteral("closeBtn"));
}

void SuggestsetWidget::ConnectSignalToSlot()
{
    connect(ui->button_ok, &QPushButton::clicked, this, &SuggestsetWidget::onButtonOkClicked);
    connect(ui->button_reset, &QPushButton::clicked, this, &SuggestsetWidget::onButtonResetClicked);
    connect(ui->button_cancel, &QPushButton::clicked, this, &SuggestsetWidget::onButtonCancelClicked);
    connect(ui->clostBtn, &QPushButton::clicked, this, &SuggestsetWidget::close);
}

void SuggestsetWidget::ReloadWidget()
{
    const Config* config = Config::Instance();
    SelectValue(ui->comboBox_syllable_location, config->GetSuggestSyllable(), kSyllableFirst);
    SelectValue(ui->comboBox_suggestWord_location, config->GetSuggestWordLocation(), kLocationFirst);
    SelectValue(ui->comboBox_suggest_word_count, config->GetSuggestWordCount(), kCountFirst);
}

void SuggestsetWidget::reset()
{
    ui->comboBox_syllable_location->setCurrentIndex(3);
    ui->comboBox_suggestWord_location->setCurrentIndex(0);
    ui->comboBox_suggest_word_count->setCurrentIndex(1);
}

void SuggestsetWidget::onButtonOkClicked()
{
    StoreSelection(ui->comboBox_syllable_location, kSyllableFirst, &Config::SetSuggestSyllable);
    StoreSelection(ui->comboBox_suggestWord_location, kLocationFirst, &Config::SetSuggestWordLocation);
    StoreSelection(ui->comboBox_suggest_word_count, kCountFirst, &Config::SetSuggestWordCount);
    emit CloseSuggestSetWidget();
    close();
}

void SuggestsetWidget::onButtonCancelClicked()
{
    close();
}

void SuggestsetWidget::onButtonResetClicked()
{
    reset();
}
