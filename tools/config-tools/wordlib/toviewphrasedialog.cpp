#include "toviewphrasedialog.h"

#include "addoreditphrasedialog.h"
#include "config.h"
#include "configbus.h"
#include "editphrasefiledialog.h"
#include "fileviewerdialog.h"
#include "generalstyledefiner.h"
#include "msgboxutils.h"
#include "phrasemodel.h"
#include "phraseoptionwidget.h"
#include "savefailurenotice.h"
#include "ui_toviewphrasedialog.h"
#include "utils.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kShownContentLength = 9;
constexpr int kColumnWidths[] = {131, 200, 45, 152};

QTableWidgetItem* MakeCell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

ToViewPhraseDialog::ToViewPhraseDialog(QWidget* parent)
    : CustomizeQWidget(parent)
    , ui(new Ui_ToViewPhraseDialog)
{
    qRegisterMetaType<PHRASE>("PHRASE");
    Init();
}

ToViewPhraseDialog::~ToViewPhraseDialog() = default;

void ToViewPhraseDialog::Init()
{
    SetUpCustomizeUI();
    LoadPhrases();
    FillDataIntoTable();
    RegisterSlots();
}

void ToViewPhraseDialog::SetUpCustomizeUI()
{
    ui->setupUi(this);
    ui->comboBox->setView(new QListView(ui->comboBox));
    ui->phrase_show_eara->setAttribute(Qt::WA_StyledBackground);
    // The captions above the table stand for its hidden header: the
    // columns keep their widths.
    for (int column = 0; column < ui->table_widget->columnCount(); ++column)
        ui->table_widget->setColumnWidth(column, kColumnWidths[column]);
    ui->table_widget->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->open_phrase_check_box->setChecked(Config::Instance()->GetIsUseSysPhrase() != 0);
    SetStyleSheet();
    SetDefaultPhrasePosition();
}

void ToViewPhraseDialog::SetStyleSheet()
{
    setStyleSheet(QStringLiteral("#ToViewPhraseDialog  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
}

void ToViewPhraseDialog::SetDefaultPhrasePosition()
{
    for (int position = 1; position <= 9; ++position)
        ui->comboBox->addItem(QStringLiteral("  %1").arg(position), position);
    const int stored = Config::Instance()->GetDefaultPhrasePosition();
    if (stored > 0)
        ui->comboBox->setCurrentIndex(stored - 1);
}

bool ToViewPhraseDialog::SaveDefaultPhrasePoistion()
{
    const int position = ui->comboBox->currentData().toInt();
    if (position == Config::Instance()->GetDefaultPhrasePosition())
        return false;
    Config::Instance()->SetDefaultPhrasePosition(position);
    return true;
}

void ToViewPhraseDialog::LoadPhrases()
{
    PhraseModel* model = PhraseModel::Instance();
    if (!model->LoadPhraseFromFile())
        m_pendingError = model->LastError();
}

void ToViewPhraseDialog::FillDataIntoTable()
{
    // Removing the rows releases their button widgets with deleteLater, so
    // the row whose button started this refill is still alive meanwhile.
    ui->table_widget->setRowCount(0);
    const QMap<int, PHRASE>& phrases = PhraseModel::Instance()->GetParsedPhrase();
    for (auto it = phrases.cbegin(); it != phrases.cend(); ++it) {
        if (it->state == 2)
            continue;
        const int row = ui->table_widget->rowCount();
        ui->table_widget->insertRow(row);
        ui->table_widget->setItem(row, 0, MakeCell(it->abbr));
        const QString shown = it->content.size() > kShownContentLength
            ? it->content.left(kShownContentLength) + QStringLiteral("...")
            : it->content;
        QTableWidgetItem* content = MakeCell(shown);
        content->setToolTip(it->content);
        ui->table_widget->setItem(row, 1, content);
        ui->table_widget->setItem(row, 2, MakeCell(it->position < 1 ? QStringLiteral("-") : QString::number(it->position)));
        auto* options = new PhraseOptionWidget(it.key());
        connect(options, &PhraseOptionWidget::OptionPhraseButtonClicked, this, &ToViewPhraseDialog::OnOptionPhraseClicked);
        ui->table_widget->setCellWidget(row, 3, options);
    }
}

void ToViewPhraseDialog::RegisterSlots()
{
    connect(ui->close_push_button, &QPushButton::clicked, this, &ToViewPhraseDialog::OnCloseButtonClicked);
    connect(ui->add_push_button, &QPushButton::clicked, this, &ToViewPhraseDialog::OnAddPhraseButtonClicked);
    connect(ui->edit_phrase_push_button, &QPushButton::clicked, this, &ToViewPhraseDialog::OnEditePhraseFileButtonClicked);
    connect(ui->to_view_sys_phrase_button, &QPushButton::clicked, this, &ToViewPhraseDialog::OnViewSysPhraseButtonClicked);
    connect(ui->apply_push_button, &QPushButton::clicked, this, &ToViewPhraseDialog::OnApplyButtonClicked);
    connect(ui->cancel_push_button, &QPushButton::clicked, this, &ToViewPhraseDialog::OnCancelButtonClicked);
}

void ToViewPhraseDialog::OnOptionPhraseClicked(int button_type, int phrase_index)
{
    QMap<int, PHRASE>& phrases = PhraseModel::Instance()->GetParsedPhrase();
    if (!phrases.contains(phrase_index))
        return;
    if (button_type != 0) {
        phrases[phrase_index].state = 2;
        SetPhraseIsModified(true);
        FillDataIntoTable();
        return;
    }
    const PHRASE copy = phrases.value(phrase_index);
    auto* dialog = new AddOrEditPhraseDialog(PHRASE_EDIT, phrase_index, &copy, this);
    connect(dialog, &AddOrEditPhraseDialog::SignalToSavePhrase, this, &ToViewPhraseDialog::OnPhraseAddedOrChanged);
    dialog->exec();
}

void ToViewPhraseDialog::OnAddPhraseButtonClicked()
{
    auto* dialog = new AddOrEditPhraseDialog(PHRASE_ADD, -1, nullptr, this);
    connect(dialog, &AddOrEditPhraseDialog::SignalToSavePhrase, this, &ToViewPhraseDialog::OnPhraseAddedOrChanged);
    dialog->exec();
}

void ToViewPhraseDialog::OnPhraseAddedOrChanged(PHRASE phrase, int phrase_index)
{
    QMap<int, PHRASE>& phrases = PhraseModel::Instance()->GetParsedPhrase();
    if (phrase_index == -1)
        phrases.insert(phrases.isEmpty() ? 0 : phrases.lastKey() + 1, phrase);
    else
        phrases.insert(phrase_index, phrase);
    FillDataIntoTable();
    SetPhraseIsModified(true);
}

void ToViewPhraseDialog::OnEditePhraseFileButtonClicked()
{
    // Should the list go with its page while a message or the editor is
    // open, what was saved stays and nothing here runs on.
    const QPointer<ToViewPhraseDialog> self(this);
    SavePhrases();
    if (!self)
        return;
    auto* editor = new EditPhraseFileDialog(this);
    editor->exec();
    if (!self)
        return;
    LoadPhrases();
    FillDataIntoTable();
    if (!m_pendingError.isEmpty()) {
        const QString error = m_pendingError;
        m_pendingError.clear();
        MsgBoxUtils::NoticeMsgBox(error, QStringLiteral("系统提示"), false, this);
        return;
    }
    SavePhrases(true);
}

void ToViewPhraseDialog::OnViewSysPhraseButtonClicked()
{
    auto* viewer = new FileViewerDialog(QStringLiteral("系统短语"),
                                        Utils::GetQuillONInstallDirPath() + QStringLiteral("phrase/系统短语库.ini"), this);
    viewer->exec();
}

void ToViewPhraseDialog::OnApplyButtonClicked()
{
    Config* config = Config::Instance();
    const int useSysPhrase = ui->open_phrase_check_box->isChecked() ? 1 : 0;
    const Config::Held before = config->Hold({ConfigId::UseSysPhrase, ConfigId::CustomPhraseDisplayPos});
    config->SetIsUseSysPhrase(useSysPhrase);
    const bool positionChanged = SaveDefaultPhrasePoistion();
    // The engine is told only what the settings file holds, or it would
    // use a choice the next start forgets. A save that fails puts the store
    // back as it was: nothing of the try stays marked changed, for a later
    // save to write over what another program saved, or pending, for the
    // main window's 应用 to announce. The dialog stays open with the user's
    // choice, for the next 应用 to try again.
    if (!config->SavePhraseConfig()) {
        const QString why = config->SaveFailure();
        config->PutBack(before);
        SaveFailureNotice::Show(why);
        return;
    }
    ConfigBus::instance()->valueChanged(QStringLiteral("useSysPhrase"), useSysPhrase);
    if (positionChanged)
        ConfigBus::instance()->valueChanged(QStringLiteral("customPhraseDisplayPos"), config->GetDefaultPhrasePosition());
    close();
}

void ToViewPhraseDialog::OnCloseButtonClicked()
{
    close();
}

void ToViewPhraseDialog::OnCancelButtonClicked()
{
    close();
}

void ToViewPhraseDialog::SavePhrases(bool realFileOnly)
{
    PhraseModel* model = PhraseModel::Instance();
    QStringList errors;
    if (!model->SavePhraseToRealFile())
        errors << model->LastError();
    // The working file is what the next opening reads: it is written even
    // when the engine's copy could not be, or the user's changes would be
    // gone then.
    if (!realFileOnly && !model->SavePhraseToFile() && !errors.contains(model->LastError()))
        errors << model->LastError();
    if (!errors.isEmpty())
        MsgBoxUtils::NoticeMsgBox(errors.join(QLatin1Char('\n')), QStringLiteral("系统提示"), false, this);
}

void ToViewPhraseDialog::closeEvent(QCloseEvent* event)
{
    if (GetPhraseIsModified())
        SavePhrases();
    ConfigBus::instance()->valueChanged(QStringLiteral("loadSpw"), QString());
    event->accept();
}

void ToViewPhraseDialog::reject()
{
    close();
}

void ToViewPhraseDialog::showEvent(QShowEvent* event)
{
    CustomizeQWidget::showEvent(event);
    if (m_pendingError.isEmpty())
        return;
    // Said once the list is on screen, so the message has its window.
    QTimer::singleShot(0, this, [this] {
        const QString error = m_pendingError;
        m_pendingError.clear();
        if (!error.isEmpty())
            MsgBoxUtils::NoticeMsgBox(error, QStringLiteral("系统提示"), false, this);
    });
}
