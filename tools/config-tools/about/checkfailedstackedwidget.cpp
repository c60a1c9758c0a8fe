/*
 * Builds the failed-check page in its constructor. A background widget carrying the picture fills
 * the page through an outer layout with no margins. A column on that widget holds the title, the
 * download link and the retry button. The link text is set only once, at construction, from
 * DownloadLink. A click on the button is forwarded as reupdate().
 */
#include "checkfailedstackedwidget.h"

#include "config.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CheckFailedStackedWidget::CheckFailedStackedWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CheckFailedStackedWidget"));
    resize(614, 533);
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("background_widget"));
    // This is needed so that the style sheet's background image is painted on this plain QWidget.
    background->setAttribute(Qt::WA_StyledBackground, true);
    background->setStyleSheet(QStringLiteral(
        "#background_widget{background-image:url(:/image/checkfailed_bgimg.png);background-repeat: no-repeat;"
        "background-attachment: fixed;background-position: center}"));

    m_titleLabel = new QLabel(QStringLiteral("检测失败"), background);
    m_titleLabel->setObjectName(QStringLiteral("title_label"));
    m_titleLabel->setStyleSheet(
        QStringLiteral("background:transparent;color:rgb(254,185,107);font-weight: 400;font-size: 28px"));
    m_downloadLabel = new QLabel(background);
    m_downloadLabel->setObjectName(QStringLiteral("download_label"));
    // Qt opens the link itself, so no slot is needed. Rich text format lets the anchor markup be
    // rendered.
    m_downloadLabel->setOpenExternalLinks(true);
    m_downloadLabel->setTextFormat(Qt::RichText);
    m_downloadLabel->setStyleSheet(
        QStringLiteral("background:transparent;color:rgb(77,156,248);font-weight: 400;font-size: 16px"));
    m_reupdateButton = new QPushButton(QStringLiteral("再次更新"), background);
    m_reupdateButton->setObjectName(QStringLiteral("reupdate_btn"));
    m_reupdateButton->setMinimumSize(130, 28);
    m_reupdateButton->setProperty("type", QStringLiteral("radiusBtn"));
    m_reupdateButton->setFlat(true);
    m_reupdateButton->setFocusPolicy(Qt::NoFocus);

    // The picture fills the upper half; the texts stand below it.
    auto* column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // Stretch factors 5 and 2 divide the spare height in sevenths. For example, 350 spare pixels
    // put 250 above the title and 100 below the button.
    column->addStretch(5);
    column->addWidget(m_titleLabel, 0, Qt::AlignHCenter);
    column->addWidget(m_downloadLabel, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(m_reupdateButton, 0, Qt::AlignHCenter);
    column->addStretch(2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(background);

    InitWidget();
    ConnectSignalToSlot();
}

CheckFailedStackedWidget::~CheckFailedStackedWidget() = default;

QString CheckFailedStackedWidget::DownloadLink()
{
    // The query is appended only when GetInputMethodInfo returns true. Otherwise the bare download
    // path on the configured server is returned.
    QString link = Config::Instance()->GetServerUrl() + QStringLiteral("/olm/quillon/version/download");
    QString os;
    QString cpu;
    if (Config::GetInputMethodInfo(os, cpu))
        link += QStringLiteral("?os=%1&cpu=%2&im=fcitx").arg(os, cpu);
    return link;
}

void CheckFailedStackedWidget::InitWidget()
{
    m_downloadLabel->setText(
        QStringLiteral("<style> a{text-decoration:none}</style><a text-decoration:\"none\"; href=\"%1\">请到官网下载更新包</a>")
            .arg(DownloadLink()));
}

void CheckFailedStackedWidget::ConnectSignalToSlot()
{
    connect(m_reupdateButton, &QPushButton::clicked, this, &CheckFailedStackedWidget::ReUpdateSlot);
}

// This slot only forwards the click. Whoever receives reupdate() decides what happens next.
void CheckFailedStackedWidget::ReUpdateSlot()
{
    emit reupdate();
}
