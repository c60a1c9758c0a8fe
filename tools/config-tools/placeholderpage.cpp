/*
 * Shows a page title in a label marked as an h1 and an optional detail line under it, stacked at
 * the top with a stretch taking the rest of the height. Subclasses fill the detail line through
 * SetDetail.
 */
#include "placeholderpage.h"

#include <QLabel>
#include <QVariant>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 30, 20);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("page_title"));
    heading->setProperty("type", QStringLiteral("h1"));
    layout->addWidget(heading);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("page_detail"));
    m_detail->hide();
    layout->addWidget(m_detail);
    layout->addStretch(1);
}

PlaceholderPage::~PlaceholderPage() = default;

void PlaceholderPage::SetDetail(const QString& text)
{
    m_detail->setText(text);
    // An empty text hides the label again, so it takes no space under the title.
    m_detail->setVisible(!text.isEmpty());
}
