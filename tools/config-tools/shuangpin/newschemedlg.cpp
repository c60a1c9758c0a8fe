/*
 * Runs the dialog that builds a new shuangpin scheme. setupUi lays out the name field, the three
 * combos, an empty keyboard row and the buttons; the dialog keeps one heap SpSchemeModel, and
 * every edit goes through it. Picking a base scheme replaces that model with one read from that
 * scheme's file, or with an empty one. Picking a syllable fills the key list from the model, and
 * picking a key writes the pair back into it; after each change the SPKeyBoard is given a copy to
 * draw. Saving checks the name, writes the model to the user's file, adds the name to the scheme
 * list, and accepts with m_newSchemeName set.
 */
#include "newschemedlg.h"

#include "config.h"
#include "msgboxutils.h"
#include "savefailurenotice.h"
#include "spdialogparts.h"
#include "spkeyboard.h"
#include "spschemefiles.h"
#include "spschememodel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Used as the title bar text and as the name field's starting value, which ResetTheWidget puts
// back before each run.
const QString kStartName = QStringLiteral("新建双拼方案");
}

void Ui_NewSchemeDlg::setupUi(QWidget* dialog)
{
    using namespace SpDialogParts;
    dialog->setObjectName(QStringLiteral("NewSchemeDlg"));
    dialog->setWindowTitle(QStringLiteral("Form"));
    // The title bar widgets are stored in ui so ConnectSignalToSlot can wire close_btn. body then
    // takes the grid, the keyboard row and the button row, top to bottom.
    const TitledDialog frame = MakeTitledDialog(dialog, QStringLiteral("new_scheme_title"), kStartName);
    new_scheme_title = frame.title.bar;
    logo_title_label = frame.title.title;
    close_btn = frame.title.close;
    QVBoxLayout* body = frame.body;

    // Row 0 holds the name (spanning columns 1 and 2) and the base scheme, row 1 the syllable and
    // key combos, and row 2 only the preview label. The keyboard itself goes into key_board_layout
    // below the grid.
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    label_1 = MakeLabel(dialog, QStringLiteral("label_1"), QStringLiteral("方案名称"));
    new_scheme_name = new QLineEdit(dialog);
    new_scheme_name->setObjectName(QStringLiteral("new_scheme_name"));
    new_scheme_name->setProperty("type", "NormalLineEdit");
    new_scheme_name->setMinimumHeight(26);
    label_4 = MakeLabel(dialog, QStringLiteral("label_4"), QStringLiteral("基于方案"));
    basic_scheme_combo = MakeCombo(dialog, QStringLiteral("basic_scheme_combo"));
    label_2 = MakeLabel(dialog, QStringLiteral("label_2"), QStringLiteral("定义按键"));
    label_6 = MakeLabel(dialog, QStringLiteral("label_6"), QStringLiteral("音节"));
    syllable_combo = MakeCombo(dialog, QStringLiteral("syllable_combo"));
    label_5 = MakeLabel(dialog, QStringLiteral("label_5"), QStringLiteral("按键"));
    key_combo = MakeCombo(dialog, QStringLiteral("key_combo"));
    label_3 = MakeLabel(dialog, QStringLiteral("label_3"), QStringLiteral("方案预览"));
    for (QComboBox* combo : {basic_scheme_combo, syllable_combo, key_combo})
        combo->setMinimumSize(120, 26);

    grid->addWidget(label_1, 0, 0);
    grid->addWidget(new_scheme_name, 0, 1, 1, 2);
    grid->addWidget(label_4, 0, 3);
    grid->addWidget(basic_scheme_combo, 0, 4);
    grid->addWidget(label_2, 1, 0);
    grid->addWidget(label_6, 1, 1);
    grid->addWidget(syllable_combo, 1, 2);
    grid->addWidget(label_5, 1, 3);
    grid->addWidget(key_combo, 1, 4);
    grid->addWidget(label_3, 2, 0);
    body->addLayout(grid);

    // Left empty here, because the SPKeyBoard is created in InitWidget after setupUi returns.
    key_board_layout = new QHBoxLayout();
    key_board_layout->setObjectName(QStringLiteral("key_board_layout"));
    body->addLayout(key_board_layout);

    auto* buttons = new QHBoxLayout();
    save_btn = MakeButton(dialog, QStringLiteral("save_btn"), QStringLiteral("保存"), "normal");
    cancel_btn = MakeButton(dialog, QStringLiteral("cancel_btn"), QStringLiteral("取消"), "normal");
    for (QPushButton* button : {save_btn, cancel_btn})
        button->setMinimumSize(80, 31);
    buttons->addStretch();
    buttons->addWidget(save_btn);
    buttons->addWidget(cancel_btn);
    body->addLayout(buttons);
}

// InitWidget needs the ui widgets, and the signals are connected only after its ResetTheWidget has
// filled the combos. On this first run the model is therefore built only by ResetTheWidget's
// direct call.
NewSchemeDlg::NewSchemeDlg(QWidget* parent)
    : CustomizeQWidget(parent)
    , ui(new Ui_NewSchemeDlg)
{
    ui->setupUi(this);
    InitWidget();
    ConnectSignalToSlot();
}

// The model belongs to this dialog and is swapped by SlotChangeBasicScheme. The keyboard and the
// widgets are Qt children, but ui is a plain struct and must be deleted here.
NewSchemeDlg::~NewSchemeDlg()
{
    delete m_spSchemeModel;
    delete ui;
}

void NewSchemeDlg::InitWidget()
{
    setProperty("type", "borderwidget");
    setAttribute(Qt::WA_TranslucentBackground);
    // This is the same call SlotChangeBasicScheme makes when no base scheme is chosen, so the
    // slots always have a model to work on.
    m_spSchemeModel = SpSchemeModel::CreateSpSchemeMoel(false, QString());
    // The syllable list is fixed, so it is filled once here; later runs only reset its selection.
    for (const QString& part : SpSchemeModel::Syllables())
        ui->syllable_combo->addItem(part);
    ui->new_scheme_name->setText(kStartName);
    m_keyBoard = new SPKeyBoard(this);
    ui->key_board_layout->addWidget(m_keyBoard);
    ResetTheWidget();
}

void NewSchemeDlg::ConnectSignalToSlot()
{
    connect(ui->close_btn, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->cancel_btn, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->save_btn, &QPushButton::clicked, this, &NewSchemeDlg::SlotConfirmScheme);
    connect(ui->basic_scheme_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NewSchemeDlg::SlotChangeBasicScheme);
    connect(ui->syllable_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NewSchemeDlg::SlotGetAvailableKey);
    connect(ui->key_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NewSchemeDlg::SlotCurrentKeyChanged);
}

void NewSchemeDlg::ResetTheWidget()
{
    SpDialogParts::ApplyBorder(this, QStringLiteral("#NewSchemeDlg{  %1  } "));
    ui->new_scheme_name->setText(kStartName);
    // These selection changes may reach the slots and alter the current model.
    // SlotChangeBasicScheme(-1) at the end replaces that model, so nothing they do survives.
    ui->key_combo->setCurrentIndex(-1);
    ui->syllable_combo->setCurrentIndex(-1);
    m_keyBoard->SetSpSchemeModel(SpSchemeModel());
    {
        // Filling an empty combo selects its first entry; the base scheme
        // is chosen only by the user.
        const QSignalBlocker blocker(ui->basic_scheme_combo);
        ui->basic_scheme_combo->clear();
        ui->basic_scheme_combo->addItems(Config::GetAllSPSchemeList());
    }
    // When connected, this emits currentIndexChanged and runs SlotChangeBasicScheme(-1). The
    // direct call below also rebuilds the model when no signal comes: on the constructor's run, or
    // when the list is empty and the index was already -1.
    ui->basic_scheme_combo->setCurrentIndex(-1);
    SlotChangeBasicScheme(-1);
}

void NewSchemeDlg::ShowModel()
{
    m_keyBoard->SetSpSchemeModel(*m_spSchemeModel);
}

// Index -1 gives an empty name and path, so the new model starts empty; otherwise it is read from
// the scheme's file. Keys set by hand on the old model are dropped with it. The key list is then
// refilled for the selected syllable, which also writes the key it shows into the new model.
void NewSchemeDlg::SlotChangeBasicScheme(int index)
{
    const QString name = index >= 0 ? ui->basic_scheme_combo->itemText(index) : QString();
    const QString file = name.isEmpty() ? QString() : SpSchemeFiles::FilePath(name);
    // Only this dialog holds the pointer; the keyboard keeps its own copies, so deleting it first
    // is harmless.
    delete m_spSchemeModel;
    m_spSchemeModel = SpSchemeModel::CreateSpSchemeMoel(!file.isEmpty(), file);
    ShowModel();
    SlotGetAvailableKey(ui->syllable_combo->currentIndex());
}

// Fills the key combo with the keys the model offers for the part, sorted, and selects `held` if
// the list has it, else the first entry. For example, keys {"s","a"} with held "s" read a, s, with
// s selected. Signals are blocked while filling; SlotCurrentKeyChanged then runs once with the
// final choice.
void NewSchemeDlg::SlotGetAvailableKey(int index)
{
    QString part = index >= 0 ? ui->syllable_combo->itemText(index) : QString();
    const QString held = m_spSchemeModel->KeyHoldingPart(part);
    QVector<QString> keys = m_spSchemeModel->GetSyllableAvailableKeys(part);
    std::sort(keys.begin(), keys.end());
    {
        const QSignalBlocker blocker(ui->key_combo);
        ui->key_combo->clear();
        for (const QString& key : keys)
            ui->key_combo->addItem(key);
        const int heldIndex = held.isEmpty() ? -1 : ui->key_combo->findText(held);
        // With an empty list, setCurrentIndex(0) leaves the index at -1, and the part is then
        // given an empty key.
        ui->key_combo->setCurrentIndex(heldIndex >= 0 ? heldIndex : 0);
    }
    // The part takes what the list now shows, as if the user had picked it.
    SlotCurrentKeyChanged(ui->key_combo->currentIndex());
}

// Ignores the index and reads both combos, so it also serves direct calls. Nothing is written
// while no syllable is selected.
void NewSchemeDlg::SlotCurrentKeyChanged(int index)
{
    const QString part = ui->syllable_combo->currentText();
    if (part.isEmpty())
        return;
    m_spSchemeModel->SetSyllableAndKeypair(part, ui->key_combo->currentText());
    ShowModel();
}

// The checks run in a fixed order and only the first problem is shown: empty name, a built-in
// scheme's name, a name SpSchemeFiles rejects, then an existing user file of that name.
bool NewSchemeDlg::IsSpNameLegal()
{
    const QString name = ui->new_scheme_name->text();
    QString problem;
    if (name.isEmpty())
        problem = QStringLiteral("方案名称不能为空");
    else if (SpSchemeFiles::IsBuiltIn(name))
        problem = QStringLiteral("和自带方案名称冲突");
    else if (!SpSchemeFiles::IsUsableName(name))
        problem = QStringLiteral("方案名称不合法");
    else if (QFileInfo::exists(SpSchemeFiles::UserFilePath(name)))
        problem = QStringLiteral("方案已经存在");
    if (problem.isEmpty())
        return true;
    MsgBoxUtils::NoticeMsgBox(problem, QStringLiteral("系统提示"));
    return false;
}

void NewSchemeDlg::SlotConfirmScheme()
{
    if (!IsSpNameLegal())
        return;
    const QString name = ui->new_scheme_name->text();
    // Only 0 counts as saved. 2 is reported as syllables still unconfigured, and any other value
    // as a failed save. In both cases the dialog stays open for another try.
    const int result = m_spSchemeModel->SaveSPConfigToFile(SpSchemeFiles::UserFilePath(name));
    if (result == 2) {
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("还有未配置的音节"), QStringLiteral("系统提示"));
        return;
    }
    if (result != 0) {
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("方案保存失败"), QStringLiteral("系统提示"));
        return;
    }
    // The scheme's own file is what lists it; a scheme list the disk did
    // not take is said, and the scheme stands.
    const QPointer<NewSchemeDlg> self(this);
    Config* config = Config::Instance();
    if (!config->AddOrDeleteTheSpScheme(name, true))
        SaveFailureNotice::Show(config->SaveFailure());
    // Should the dialog go with its manager while a notice is open, there
    // is nothing left to do.
    if (!self)
        return;
    MsgBoxUtils::NoticeMsgBox(QStringLiteral("方案保存成功"), QStringLiteral("系统提示"));
    if (!self)
        return;
    // Set before accept, because SPSchemeViewDlg::SlotCreateNewScheme reads it after exec returns
    // Accepted to select the new scheme.
    m_newSchemeName = name;
    accept();
}
