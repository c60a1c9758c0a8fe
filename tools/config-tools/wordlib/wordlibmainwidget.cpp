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
    if (sessionEnds)
        GiveUpAsSessionEnds();
    // Both runs the user asked for are carried out, each on its own thread
    // within its own bounds; the order in which the way out waits for them
    // here decides nothing. Each took its turn at the library when the user
    // asked for it (LibraryTurn) and tries the lock only once the run asked
    // for before it has let the library go: a clear confirmed before an
    // import empties the library before the import adds its words, and one
    // confirmed after it removes them too, as the user asked. A run given up
    // at the end of the session gives its turn back at once.
    m_showWidget->EndStepsUnderWay(sessionEnds);
    if (m_addWidget)
        m_addWidget->EndStepsUnderWay(sessionEnds);
}

void WordlibMainWidget::GiveUpAsSessionEnds()
{
    m_showWidget->GiveUpClear();
    if (m_addWidget)
        m_addWidget->GiveUpImport();
}
