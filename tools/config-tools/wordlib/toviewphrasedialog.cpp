#include "toviewphrasedialog.h"

#include "addoreditphrasedialog.h"
#include "config.h"
#include "configbus.h"
#include "editphrasefiledialog.h"
#include "fileviewerdialog.h"
#include "generalstyledefiner.h"
#include "msgboxutils.h"
#include "phrasedialogparts.h"
#include "phrasemodel.h"
#include "phraseoptionwidget.h"
#include "utils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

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

QLabel* MakeCaption(QWidget* parent, const char* objectName, const QString& text, int width)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(width);
    return label;
}

} // namespace

ToViewPhraseDialog::ToViewPhraseDialog(QWidget* parent)
    : CustomizeQWidget(parent)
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
    setObjectName(QStringLiteral("ToViewPhraseDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(585, 444);
    setMinimumWidth(582);
    using PhraseDialogParts::MakeButton;

    auto* title = new QLabel(QStringLiteral("自定义短语"), this);
    title->setObjectName(QStringLiteral("title_label"));
    title->setProperty("type", QStringLiteral("h1"));
    title->setFixedHeight(40);
    m_closeButton = MakeButton(this, "close_push_button", QString(), "closeBtn");
    m_closeButton->setFixedSize(30, 30);
    m_addButton = MakeButton(this, "add_push_button", QStringLiteral("添加"));
    m_editFileButton = MakeButton(this, "edit_phrase_push_button", QStringLiteral("编辑短语文件"));
    m_editFileButton->setMinimumWidth(98);
    auto* positionLabel = new QLabel(QStringLiteral("默认显示位置"), this);
    positionLabel->setObjectName(QStringLiteral("label"));
    m_positionBox = new QComboBox(this);
    m_positionBox->setObjectName(QStringLiteral("comboBox"));
    m_positionBox->setFixedSize(120, 26);
    m_positionBox->setView(new QListView(m_positionBox));
    m_positionBox->setMaxVisibleItems(10);
    m_sysPhraseBox = new QCheckBox(QStringLiteral("开启系统短语"), this);
    m_sysPhraseBox->setObjectName(QStringLiteral("open_phrase_check_box"));
    m_sysPhraseBox->setChecked(Config::Instance()->GetIsUseSysPhrase() != 0);
    m_viewSysButton = MakeButton(this, "to_view_sys_phrase_button", QStringLiteral("查看系统短语内容"), "noborderbtn");
    m_applyButton = MakeButton(this, "apply_push_button", QStringLiteral("应用"));
    m_cancelButton = MakeButton(this, "cancel_push_button", QStringLiteral("取消"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 1, 1, 15);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(m_closeButton, 0, Qt::AlignTop);
    layout->addLayout(titleRow);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 19, 0);
    body->setSpacing(10);
    auto* tools = new QHBoxLayout;
    tools->addWidget(m_addButton);
    tools->addWidget(m_editFileButton);
    tools->addStretch(1);
    tools->addWidget(positionLabel);
    tools->addWidget(m_positionBox);
    body->addLayout(tools);
    body->addWidget(MakeTableArea());
    auto* sysRow = new QHBoxLayout;
    sysRow->addWidget(m_sysPhraseBox);
    sysRow->addWidget(m_viewSysButton);
    sysRow->addStretch(1);
    body->addLayout(sysRow);
    body->addStretch(1);
    body->addLayout(PhraseDialogParts::ButtonRow(m_applyButton, m_cancelButton));
    layout->addLayout(body, 1);
    SetStyleSheet();
    SetDefaultPhrasePosition();
}

QWidget* ToViewPhraseDialog::MakeTableArea()
{
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("phrase_show_eara"));
    area->setAttribute(Qt::WA_StyledBackground);
    area->setFixedSize(540, 200);
    area->setStyleSheet(QStringLiteral("#phrase_show_eara { border: 1px solid rgb(188, 188, 188); background: white; }"));

    auto* header = new QWidget(area);
    header->setObjectName(QStringLiteral("table_area_header_widget"));
    auto* captions = new QHBoxLayout(header);
    captions->setContentsMargins(0, 0, 0, 0);
    captions->setSpacing(0);
    captions->addWidget(MakeCaption(header, "abbreva_label", QStringLiteral("缩写"), kColumnWidths[0]));
    captions->addWidget(MakeCaption(header, "content_label", QStringLiteral("内容"), kColumnWidths[1]));
    captions->addWidget(MakeCaption(header, "position_label", QStringLiteral("位置"), kColumnWidths[2]));
    captions->addWidget(MakeCaption(header, "option_label", QStringLiteral("操作"), kColumnWidths[3]));
    captions->addStretch(1);
    header->setFixedHeight(30);

    m_table = new QTableWidget(0, 4, area);
    m_table->setObjectName(QStringLiteral("table_widget"));
    for (int column = 0; column < 4; ++column)
        m_table->setColumnWidth(column, kColumnWidths[column]);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(34);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setStyleSheet(QStringLiteral(
        "QTableWidget { background-color: white; border: none; }"
        "QTableWidget::item { border-right: 1px solid rgb(188, 188, 188);"
        " border-bottom: 1px solid rgb(188, 188, 188); background-color: white; color: black; }"
        "QScrollBar:vertical { width: 5px; background: white; border: none; }"
        "QScrollBar::handle:vertical { background: rgb(226, 226, 226); min-height: 20px; }"
        "QScrollBar::handle:vertical:hover { background: rgb(128, 128, 128); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"));

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_table, 1);
    return area;
}

void ToViewPhraseDialog::SetStyleSheet()
{
    setStyleSheet(QStringLiteral("#ToViewPhraseDialog  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
}

void ToViewPhraseDialog::SetDefaultPhrasePosition()
{
    for (int position = 1; position <= 9; ++position)
        m_positionBox->addItem(QStringLiteral("  %1").arg(position), position);
    const int stored = Config::Instance()->GetDefaultPhrasePosition();
    if (stored > 0)
        m_positionBox->setCurrentIndex(stored - 1);
}

void ToViewPhraseDialog::SaveDefaultPhrasePoistion()
{
    const int position = m_positionBox->currentData().toInt();
    if (position == Config::Instance()->GetDefaultPhrasePosition())
        return;
    ConfigBus::instance()->valueChanged(QStringLiteral("customPhraseDisplayPos"), position);
    Config::Instance()->SetDefaultPhrasePosition(position);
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
    m_table->setRowCount(0);
    const QMap<int, PHRASE>& phrases = PhraseModel::Instance()->GetParsedPhrase();
    for (auto it = phrases.cbegin(); it != phrases.cend(); ++it) {
        if (it->state == 2)
            continue;
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, 0, MakeCell(it->abbr));
        const QString shown = it->content.size() > kShownContentLength
            ? it->content.left(kShownContentLength) + QStringLiteral("...")
            : it->content;
        QTableWidgetItem* content = MakeCell(shown);
        content->setToolTip(it->content);
        m_table->setItem(row, 1, content);
        m_table->setItem(row, 2, MakeCell(it->position < 1 ? QStringLiteral("-") : QString::number(it->position)));
        auto* options = new PhraseOptionWidget(it.key());
        connect(options, &PhraseOptionWidget::OptionPhraseButtonClicked, this, &ToViewPhraseDialog::OnOptionPhraseClicked);
        m_table->setCellWidget(row, 3, options);
    }
}

void ToViewPhraseDialog::RegisterSlots()
{
    connect(m_closeButton, &QPushButton::clicked, this, &ToViewPhraseDialog::OnCloseButtonClicked);
    connect(m_addButton, &QPushButton::clicked, this, &ToViewPhraseDialog::OnAddPhraseButtonClicked);
    connect(m_editFileButton, &QPushButton::clicked, this, &ToViewPhraseDialog::OnEditePhraseFileButtonClicked);
    connect(m_viewSysButton, &QPushButton::clicked, this, &ToViewPhraseDialog::OnViewSysPhraseButtonClicked);
    connect(m_applyButton, &QPushButton::clicked, this, &ToViewPhraseDialog::OnApplyButtonClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &ToViewPhraseDialog::OnCancelButtonClicked);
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
    SavePhrases();
    auto* editor = new EditPhraseFileDialog(this);
    editor->exec();
    LoadPhrases();
    FillDataIntoTable();
    if (!m_pendingError.isEmpty()) {
        MsgBoxUtils::NoticeMsgBox(m_pendingError, QStringLiteral("系统提示"), false, this);
        m_pendingError.clear();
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
    const int useSysPhrase = m_sysPhraseBox->isChecked() ? 1 : 0;
    Config::Instance()->SetIsUseSysPhrase(useSysPhrase);
    ConfigBus::instance()->valueChanged(QStringLiteral("useSysPhrase"), useSysPhrase);
    SaveDefaultPhrasePoistion();
    Config::Instance()->SavePhraseConfig();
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
    bool saved = model->SavePhraseToRealFile();
    if (saved && !realFileOnly)
        saved = model->SavePhraseToFile();
    if (!saved)
        MsgBoxUtils::NoticeMsgBox(model->LastError(), QStringLiteral("系统提示"), false, this);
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
