/*
 * Builds the About page's widgets in code. setupUi stacks four groups in one vertical layout on
 * the page it is given: the logo picture with the texts on it, the update row, the contact grid
 * and the rights line. Each SetUp helper creates its group's widgets and stores them in the
 * class's public pointers. These pointers stay null until their helper has run, so setupUi calls
 * each helper before it adds that helper's widget. The functions in the anonymous namespace give
 * the contact rows one common form.
 */
#include "aboutstackedwidgetform.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

namespace {

// Put in front of every link label's rich text, so that its anchor is drawn without an underline.
const QString kLinkStyle = QStringLiteral("<style> a{text-decoration:none}</style>");

// Maker data shown in the contact rows.
const QString kPhone = QStringLiteral("客服电话：010-5555-0100");
const QString kPhone2 = QStringLiteral("技术支持：010-5555-0199");
const QString kMakerSite = QStringLiteral("https://www.corvane.example/");
const QString kProductSite = QStringLiteral("https://ime.corvane.example/");
const QString kRights = QStringLiteral("Copyright © 2026 Corvane. All rights reserved.");

// The box is always 16 by 16. When scaled is false, the pixmap is drawn at its own size inside the
// box. When it is true, the pixmap is stretched to fill the box.
QLabel* IconLabel(QWidget* parent, const char* name, const QString& image, bool scaled)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(16, 16);
    label->setScaledContents(scaled);
    label->setPixmap(QPixmap(image));
    return label;
}

QLabel* ContentLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The multi-argument arg fills %1 and %2 in one pass, so a percent sign inside the URL is never
// read as a placeholder. Rich text is set explicitly so that the markup is not shown as literal
// text. With external links enabled, a click opens the URL in the desktop's browser.
QLabel* LinkLabel(QWidget* parent, const char* name, const QString& url, const QString& text)
{
    auto* label = ContentLabel(parent, name, kLinkStyle + QStringLiteral("<a href=\"%1\">%2</a>").arg(url, text));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    return label;
}

} // namespace

void Ui_AboutStackedWidget::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("AboutStackedWidget"));
    page->resize(597, 728);
    auto* layout = new QVBoxLayout(page);
    // There is no top or side margin, so the picture reaches the page's edges. Only 10 pixels are
    // kept below the rights line.
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(0);

    SetUpLogo(page);
    layout->addWidget(logo_widget);
    layout->addSpacing(24);
    SetUpUpdateRow(page);
    // The two stretches centre the button and the switch as one group, with 20 pixels between
    // them.
    auto* update = new QHBoxLayout;
    update->addStretch();
    update->addWidget(update_now_btn);
    update->addSpacing(20);
    update->addWidget(auto_update_checkbox);
    update->addStretch();
    layout->addLayout(update);
    layout->addSpacing(28);
    SetUpContactRows(page);
    layout->addWidget(contact_widget);
    // This stretch takes all the spare height, which keeps the rights line at the bottom of the
    // page.
    layout->addStretch();

    rights_label = new QLabel(kRights, page);
    rights_label->setObjectName(QStringLiteral("rights_label"));
    rights_label->setAlignment(Qt::AlignCenter);
    rights_label->setStyleSheet(QStringLiteral("color:rgb(180,180,180);"));
    layout->addWidget(rights_label);
}

void Ui_AboutStackedWidget::SetUpLogo(QWidget* page)
{
    logo_widget = new QWidget(page);
    logo_widget->setObjectName(QStringLiteral("logo_widget"));
    logo_widget->setAttribute(Qt::WA_StyledBackground, true);
    // The picture's own height: the page has no room for more.
    logo_widget->setFixedHeight(200);
    // The id selector matches only this widget, so the labels placed on it do not inherit the
    // picture. The no-repeat and center settings draw the picture once, in the middle.
    logo_widget->setStyleSheet(QStringLiteral(
        "#logo_widget{background-image:url(:/image/about_main_logo.png);background-repeat: no-repeat;"
        "background-position:center;}"));

    // The version, the name and the busy animation sit on the picture, in
    // white, below its emblem.
    version_label = new QLabel(logo_widget);
    version_label->setObjectName(QStringLiteral("version_label"));
    name_label = new QLabel(QStringLiteral("Tessel拼音输入法"), logo_widget);
    name_label->setObjectName(QStringLiteral("name_label"));
    loading_label = new QLabel(logo_widget);
    loading_label->setObjectName(QStringLiteral("loading_label"));
    loading_label->setScaledContents(true);
    // The loading animation is later set on this label. Because contents are scaled, it is drawn
    // at 24 by 24 whatever size its frames have.
    loading_label->setFixedSize(24, 24);
    const QString onLogo = QStringLiteral("background:transparent;color:white;font-weight: 400;");
    for (QLabel* label : {version_label, name_label, loading_label}) {
        label->setStyleSheet(onLogo);
        label->setAlignment(Qt::AlignCenter);
    }
    // A dynamic property that a style sheet can match with an attribute selector on type.
    version_label->setProperty("type", QStringLiteral("h2"));
    name_label->setProperty("type", QStringLiteral("h2"));

    auto* logo = new QVBoxLayout(logo_widget);
    // The top margin of 84 pixels sets the labels below the emblem. Out of the fixed height of
    // 200, this leaves 108 pixels for the three labels and the closing stretch, which gathers the
    // labels at the top.
    logo->setContentsMargins(0, 84, 0, 8);
    logo->setSpacing(4);
    logo->addWidget(version_label);
    logo->addWidget(name_label);
    // Without AlignHCenter, the fixed 24-pixel box would sit at the layout's left edge instead of
    // under the centred texts.
    logo->addWidget(loading_label, 0, Qt::AlignHCenter);
    logo->addStretch();
}

void Ui_AboutStackedWidget::SetUpUpdateRow(QWidget* page)
{
    update_now_btn = new QPushButton(QStringLiteral("立即更新"), page);
    update_now_btn->setObjectName(QStringLiteral("update_now_btn"));
    update_now_btn->setMinimumSize(100, 28);
    update_now_btn->setProperty("type", QStringLiteral("radiusBtn"));
    update_now_btn->setFlat(true);
    update_now_btn->setFocusPolicy(Qt::NoFocus);
    auto_update_checkbox = new QCheckBox(QStringLiteral("自动更新"), page);
    auto_update_checkbox->setObjectName(QStringLiteral("auto_update_checkbox"));
}

void Ui_AboutStackedWidget::SetUpContactRows(QWidget* page)
{
    contact_widget = new QWidget(page);
    contact_widget->setObjectName(QStringLiteral("contact_widget"));
    QWidget* rows = contact_widget;
    // The icons in the first row keep their own size. The icons in the second row are stretched to
    // the 16-pixel box.
    phone_logo_label = IconLabel(rows, "phone_logo_label", QStringLiteral(":/image/phone1.png"), false);
    phone_content_label = ContentLabel(rows, "phone_content_label", kPhone);
    web_address_logo = IconLabel(rows, "web_address_logo", QStringLiteral(":/image/web_addr.png"), false);
    web_address_content_label =
        LinkLabel(rows, "web_address_content_label", kMakerSite, QStringLiteral("www.corvane.example"));
    phone2_logo_label = IconLabel(rows, "phone2_logo_label", QStringLiteral(":/image/phone2.png"), true);
    phone2_content_label = ContentLabel(rows, "phone2_content_label", kPhone2);
    ime_address_logo = IconLabel(rows, "ime_address_logo", QStringLiteral(":/image/imeWeb.png"), true);
    ime_address_content_label =
        LinkLabel(rows, "ime_address_content_label", kProductSite, QStringLiteral("ime.corvane.example"));
    const QString grey = QStringLiteral("color:rgb(90,90,90);");
    for (QLabel* label : {phone_content_label, web_address_content_label, phone2_content_label})
        label->setStyleSheet(grey);

    // Each row holds two icon-and-text pairs, in columns 0 to 1 and 3 to 4. Columns 2 and 5 are
    // empty and share the spare width equally. This pushes the second pair towards the middle and
    // leaves the free space to the right of it.
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(40, 0, 40, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(phone_logo_label, 0, 0);
    grid->addWidget(phone_content_label, 0, 1);
    grid->addWidget(web_address_logo, 0, 3);
    grid->addWidget(web_address_content_label, 0, 4);
    grid->addWidget(phone2_logo_label, 1, 0);
    grid->addWidget(phone2_content_label, 1, 1);
    grid->addWidget(ime_address_logo, 1, 3);
    grid->addWidget(ime_address_content_label, 1, 4);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(5, 1);
}
