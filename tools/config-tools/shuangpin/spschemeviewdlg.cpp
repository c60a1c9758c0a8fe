#include "spschemeviewdlg.h"

#include "config.h"

#include <QComboBox>
#include <QVBoxLayout>

SPSchemeViewDlg::SPSchemeViewDlg(QWidget* parent)
    : CustomizeQWidget(parent)
{
    setObjectName(QStringLiteral("SPSchemeViewDlg"));
    auto* layout = new QVBoxLayout(this);
    m_schemes = new QComboBox(this);
    m_schemes->setObjectName(QStringLiteral("scheme_combobox"));
    layout->addWidget(m_schemes);
    RefreshTheSchemeList();
}

SPSchemeViewDlg::~SPSchemeViewDlg() = default;

void SPSchemeViewDlg::RefreshTheSchemeList()
{
    m_schemes->clear();
    m_schemes->addItems(Config::GetAllSPSchemeList());
    m_schemes->setCurrentText(Config::Instance()->GetSpSchemeName());
}
