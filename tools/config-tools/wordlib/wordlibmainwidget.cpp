#include "wordlibmainwidget.h"

#include "ui_wordlibmainwidget.h"
#include "wordlibaddwidget.h"
#include "wordlibshowwidget.h"

// Resources of a static library are registered by hand, at global namespace.
static void initWordlibResources()
{
    Q_INIT_RESOURCE(wordlib);
}

namespace {

// The form's two empty pages come first; the list page and the add-words
// page follow them.
const int kPagesBeforeAddPage = 3;

} // namespace

WordlibMainWidget::WordlibMainWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_WordlibMainWidget)
{
    static const bool resources = (initWordlibResources(), true);
    Q_UNUSED(resources);
    ui->setupUi(this);
    m_showWidget = new WordlibShowWidget(this);
    ui->stackedWidget->addWidget(m_showWidget);
    ui->stackedWidget->setCurrentWidget(m_showWidget);
    ui->stackedWidget->show();
    connect(m_showWidget, &WordlibShowWidget::AddUserWordlibButtonClicked, this,
            &WordlibMainWidget::ShowAddUserWordlibWidget);
}

WordlibMainWidget::~WordlibMainWidget() = default;

void WordlibMainWidget::ShowShowWidget()
{
    ui->stackedWidget->setCurrentWidget(m_showWidget);
}

void WordlibMainWidget::ShowAddUserWordlibWidget()
{
    if (ui->stackedWidget->count() <= kPagesBeforeAddPage) {
        m_addWidget = new WordlibAddWidget(this);
        ui->stackedWidget->addWidget(m_addWidget);
        connect(m_addWidget, &WordlibAddWidget::ReturnButtonClicked, this, &WordlibMainWidget::ShowShowWidget);
    }
    ui->stackedWidget->setCurrentWidget(m_addWidget);
}

void WordlibMainWidget::ResetConfigInfo()
{
    m_showWidget->ResetOptions();
}

void WordlibMainWidget::ReloadWordInfo()
{
    m_showWidget->ReLoadWordlib();
}

void WordlibMainWidget::EndStepsUnderWay(bool sessionEnds)
{
    // The clear first: one still waiting for the library is given up at
    // once, before an import carried out meanwhile could let it have the
    // library. The import goes on on its own while a clear that has begun
    // ends, unless the session ends.
    if (sessionEnds)
        GiveUpImport();
    m_showWidget->EndStepsUnderWay();
    if (m_addWidget)
        m_addWidget->EndStepsUnderWay(sessionEnds);
}

void WordlibMainWidget::GiveUpImport()
{
    if (m_addWidget)
        m_addWidget->GiveUpImport();
}
