/*
 * Runs the scheme chooser: a combo of all schemes from Config, a keyboard preview of the selected
 * one, and buttons to edit, delete or create a user scheme, reset to the default, or store the
 * choice. The combo's current text drives everything. SlotSchemeChanged redraws the keyboard from
 * that scheme's file and enables edit and delete only for schemes that are not built in.
 * SlotSubmitTheDlg stores the text as the active scheme. The new-scheme and editor dialogs run
 * modally from here, and the list is rebuilt from Config after each change.
 */
#include "spschemeviewdlg.h"

#include "config.h"
#include "editspfiledlg.h"
#include "msgboxutils.h"
#include "newschemedlg.h"
#include "savefailurenotice.h"
#include "spdialogparts.h"
#include "spkeyboard.h"
#include "spschemefiles.h"
#include "spschememodel.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <memory>

void Ui_SPSchemeViewDlg::setupUi(QWidget* dialog)
{
    using namespace SpDialogParts;
    dialog->setObjectName(QStringLiteral("SPSchemeViewDlg"));
    dialog->resize(488, 392);
    const TitledDialog frame = MakeTitledDialog(dialog, QStringLiteral("scheme_title_widget"), QStringLiteral("双拼方案设定"));
    scheme_title_widget = frame.title.bar;
    logo_title_label = frame.title.title;
    close_btn = frame.title.close;
    QVBoxLayout* body = frame.body;

    auto* choice = new QHBoxLayout();
    current_scheme_label = MakeLabel(dialog, QStringLiteral("current_scheme_label"), QStringLiteral("当前方案"));
    current_scheme_label->setMinimumWidth(60);
    scheme_combo = MakeCombo(dialog, QStringLiteral("scheme_combo"));
    edit_btn = MakeButton(dialog, QStringLiteral("edit_btn"), QStringLiteral("编辑文件"), "normal");
    edit_btn->setMinimumSize(100, 31);
    delete_scheme_btn = MakeButton(dialog, QStringLiteral("delete_scheme_btn"), QStringLiteral("删除"), "normal");
    delete_scheme_btn->setMinimumSize(80, 31);
    new_scheme_btn = MakeButton(dialog, QStringLiteral("new_scheme_btn"), QStringLiteral("新建"), "normal");
    new_scheme_btn->setMinimumSize(80, 31);
    choice->addWidget(current_scheme_label);
    choice->addWidget(scheme_combo);
    choice->addStretch();
    choice->addWidget(edit_btn);
    choice->addWidget(delete_scheme_btn);
    choice->addWidget(new_scheme_btn);
    body->addLayout(choice);

    key_board_layout = new QHBoxLayout();
    key_board_layout->setObjectName(QStringLiteral("key_board_layout"));
    body->addLayout(key_board_layout);

    auto* buttons = new QHBoxLayout();
    reset_scheme_btn = MakeButton(dialog, QStringLiteral("reset_scheme_btn"), QStringLiteral("恢复默认设置"), "puretextbtn");
    reset_scheme_btn->setMinimumWidth(120);
    confirm_btn = MakeButton(dialog, QStringLiteral("confirm_btn"), QStringLiteral("确定"), "normal");
    confirm_btn->setMinimumSize(80, 31);
    cancal_btn = MakeButton(dialog, QStringLiteral("cancal_btn"), QStringLiteral("取消"), "normal");
    cancal_btn->setMinimumSize(80, 31);
    buttons->addWidget(reset_scheme_btn);
    buttons->addStretch();
    buttons->addWidget(confirm_btn);
    buttons->addWidget(cancal_btn);
    body->addLayout(buttons);
}

SPSchemeViewDlg::SPSchemeViewDlg(QWidget* parent)
    : CustomizeQWidget(parent)
    , ui(new Ui_SPSchemeViewDlg)
{
    // LoadTheConfig runs after ConnectSignalToSlot, so selecting the active scheme may also fire
    // SlotSchemeChanged besides LoadTheConfig's own redraw.
    ui->setupUi(this);
    InitWidget();
    ConnectSignalToSlot();
    LoadTheConfig();
}

SPSchemeViewDlg::~SPSchemeViewDlg()
{
    delete ui;
}

void SPSchemeViewDlg::InitWidget()
{
    setProperty("type", "borderwidget");
    SpDialogParts::ApplyBorder(this, QStringLiteral("#SPSchemeViewDlg  {  %1  } "));
    ui->scheme_combo->setFixedSize(120, 26);
    ui->scheme_combo->setAutoFillBackground(true);
    ui->scheme_combo->setMaxVisibleItems(10);
    ui->current_scheme_label->setProperty("type", "h2");
    // Sets the focus policy and "type" of every push button by object name, including the title
    // bar's close button. This overrides what the builders set; any button not named close_btn or
    // reset_scheme_btn gets "normal".
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setFocusPolicy(Qt::NoFocus);
        const QString name = button->objectName();
        button->setProperty("type", name == QLatin1String("close_btn")          ? "closeBtn"
                                    : name == QLatin1String("reset_scheme_btn") ? "puretextbtn"
                                                                                : "normal");
    }
    ui->scheme_title_widget->setProperty("type", "window_title_widget");
    // Created once and reused; SlotCreateNewScheme resets it before each run.
    m_newSchemeDlg = new NewSchemeDlg(this);

    // The items are built by hand so that each name is also its tooltip.
    auto* items = new QStandardItemModel(ui->scheme_combo);
    for (const QString& name : Config::GetAllSPSchemeList()) {
        auto* item = new QStandardItem(name);
        item->setToolTip(name);
        items->appendRow(item);
    }
    ui->scheme_combo->setModel(items);
    ui->scheme_combo->setProperty("type", "expandingcombo");

    m_keyBoard = new SPKeyBoard(this);
    ui->key_board_layout->addWidget(m_keyBoard);
}

void SPSchemeViewDlg::ConnectSignalToSlot()
{
    connect(ui->cancal_btn, SIGNAL(clicked()), this, SLOT(close()));
    connect(ui->close_btn, SIGNAL(clicked()), this, SLOT(close()));
    connect(ui->confirm_btn, SIGNAL(clicked()), this, SLOT(SlotSubmitTheDlg()));
    connect(ui->delete_scheme_btn, SIGNAL(clicked()), this, SLOT(SlotDeleteSPScheme()));
    connect(ui->new_scheme_btn, SIGNAL(clicked()), this, SLOT(SlotCreateNewScheme()));
    // The index is used only as a trigger; the slot reads the name itself.
    connect(ui->scheme_combo, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotSchemeChanged()));
    connect(ui->reset_scheme_btn, SIGNAL(clicked()), this, SLOT(SlotResetThescheme()));
    connect(ui->edit_btn, SIGNAL(clicked()), this, SLOT(SlotEditSchema()));
}

void SPSchemeViewDlg::SelectScheme(const QString& name)
{
    // Uses an exact, case-sensitive match; an unknown name leaves the selection as it was.
    const int index = ui->scheme_combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->scheme_combo->setCurrentIndex(index);
}

void SPSchemeViewDlg::RefreshTheSchemeList()
{
    // Clearing and refilling emit currentIndexChanged, so the keyboard and the buttons follow
    // whichever entry ends up selected.
    ui->scheme_combo->clear();
    ui->scheme_combo->addItems(Config::GetAllSPSchemeList());
    SelectScheme(Config::Instance()->GetSpSchemeName());
}

void SPSchemeViewDlg::LoadTheConfig()
{
    SelectScheme(Config::Instance()->GetSpSchemeName());
    // When the active scheme's file has gone, the list keeps the entry it
    // shows (the default scheme); the view, the buttons and a later "确定"
    // all follow that entry, so no empty name is ever stored.
    const QString shown = ui->scheme_combo->currentText();
    ChangeTheKeyBoardView(SpSchemeFiles::FilePath(shown));
    ChangeTheDeleteBtnState(shown);
}

void SPSchemeViewDlg::SlotSchemeChanged()
{
    auto* combo = qobject_cast<QComboBox*>(sender());
    const QString name = combo ? combo->currentText() : ui->scheme_combo->currentText();
    ChangeTheKeyBoardView(SpSchemeFiles::FilePath(name));
    ChangeTheDeleteBtnState(name);
}

// Keeps the current picture when the path is missing or is not an .ini file. The model read from
// the file is freed once the keyboard has its copy.
void SPSchemeViewDlg::ChangeTheKeyBoardView(QString path)
{
    const QFileInfo file(path);
    if (!file.exists() || file.suffix() != QLatin1String("ini"))
        return;
    std::unique_ptr<SpSchemeModel> model(SpSchemeModel::CreateSpSchemeMoel(true, path));
    m_keyBoard->SetSpSchemeModel(*model);
}

void SPSchemeViewDlg::ChangeTheDeleteBtnState(QString name)
{
    // Editing and deleting are offered only for schemes that are not built in.
    const bool own = !SpSchemeFiles::IsBuiltIn(name);
    ui->delete_scheme_btn->setEnabled(own);
    ui->edit_btn->setEnabled(own);
}

void SPSchemeViewDlg::SlotSubmitTheDlg()
{
    const QString name = ui->scheme_combo->currentText();
    // An empty selection stores nothing, and the dialog closes either way.
    if (!name.isEmpty())
        Config::Instance()->SetSpSchemeName(name);
    close();
}

void SPSchemeViewDlg::SlotResetThescheme()
{
    // Only selects the default in the list; nothing is stored until the user confirms. The buttons
    // are disabled directly, which also covers the case where the default was already selected and
    // no change signal comes.
    SelectScheme(SpSchemeFiles::DefaultName());
    ui->delete_scheme_btn->setEnabled(false);
    ui->edit_btn->setEnabled(false);
}

void SPSchemeViewDlg::SlotEditSchema()
{
    // The editor deletes itself on close. Its Saved() signal redraws the preview and makes the
    // edited scheme active.
    auto* editor = new EditSPFileDlg(ui->scheme_combo->currentText(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, SIGNAL(Saved()), this, SLOT(CustomProjectChanged()));
    editor->exec();
}

void SPSchemeViewDlg::CustomProjectChanged()
{
    // Reads the user file, since only schemes that are not built in can be edited; the scheme is
    // also stored as the active one.
    const QString name = ui->scheme_combo->currentText();
    ChangeTheKeyBoardView(SpSchemeFiles::UserFilePath(name));
    Config::Instance()->SetSpSchemeName(name);
}

void SPSchemeViewDlg::SlotCreateNewScheme()
{
    // self tells whether this dialog was destroyed while the modal new-scheme dialog was running.
    const QPointer<SPSchemeViewDlg> self(this);
    m_newSchemeDlg->ResetTheWidget();
    if (m_newSchemeDlg->exec() != QDialog::Accepted || !self)
        return;
    // The list is reloaded first so that the new name is there for SelectScheme.
    RefreshTheSchemeList();
    SelectScheme(m_newSchemeDlg->m_newSchemeName);
}

void SPSchemeViewDlg::DeleteSchemeFiles(const QString& name)
{
    Config* config = Config::Instance();
    // The list entry is removed before the file. The file is removed even when the list was not
    // saved.
    const bool listed = config->AddOrDeleteTheSpScheme(name, false);
    QFile::remove(SpSchemeFiles::UserFilePath(name));
    // The scheme goes with its file; a scheme list the disk did not take
    // is said.
    if (!listed)
        SaveFailureNotice::Show(config->SaveFailure());
}

void SPSchemeViewDlg::SlotDeleteSPScheme()
{
    const QString name = ui->scheme_combo->currentText();
    if (name.isEmpty() || SpSchemeFiles::IsBuiltIn(name))
        return;
    Config* config = Config::Instance();
    // While a question or a notice is open this dialog may be refreshed or
    // destroyed and the scheme may go: the answer acts on the scheme asked
    // about, by its name, and touches the dialog only while it is there.
    const QPointer<SPSchemeViewDlg> self(this);
    // A scheme that is not the active one is deleted without asking.
    if (name != config->GetSpSchemeName()) {
        DeleteSchemeFiles(name);
        if (self)
            RefreshTheSchemeList();
        return;
    }
    if (!MsgBoxUtils::ConfirmMsgBox(QStringLiteral("删除当前双拼方案\n删除后将使用Tessel双拼?")))
        return;
    // Checked again after the question, because the list may have changed while it was open. The
    // notice says the scheme no longer exists and was not deleted.
    if (!Config::GetAllSPSchemeList().contains(name)) {
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("双拼方案“%1”已不存在，未删除。").arg(name));
    } else {
        DeleteSchemeFiles(name);
        // Checked again because the active scheme may have changed while the question was open.
        // Only then does the default become active, and it is saved at once.
        if (config->GetSpSchemeName() == name) {
            config->SetSpSchemeName(SpSchemeFiles::DefaultName());
            // A save that fails is said; the default scheme stays a pending
            // change, which the next 应用 or 确定 saves and announces.
            config->SaveConfig();
            const QString why = config->SaveFailure();
            if (!why.isEmpty())
                SaveFailureNotice::Show(why);
        }
    }
    if (self)
        RefreshTheSchemeList();
}
