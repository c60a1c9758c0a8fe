/*
 * Builds the feedback page's widgets in code as one vertical column: a header, a row of four type
 * radios, the text box with its counter, then a row of buttons. It fills the pointers of
 * Ui_FeedbackStackedWidget, which the page then uses. Every widget gets an object name, and some
 * get a "type" property, through the small helpers below. Widgets are parented to the page or to
 * text_widget, so Qt frees them with the page.
 */
#include "feedbackstackedwidgetform.h"

#include "customtextedit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// Creates a widget under parent and names it; the name string is taken as Latin-1.
template <typename W>
W* named(QWidget* parent, const char* name)
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

template <typename W>
W* named(QWidget* parent, const char* name, const QString& text)
{
    auto* widget = named<W>(parent, name);
    widget->setText(text);
    return widget;
}

// Every button gets a minimum width of 90 and a "type" property holding the given text, for
// example "normal" or "puretextbtn".
QPushButton* button(QWidget* parent, const char* name, const QString& text, const char* type)
{
    auto* b = named<QPushButton>(parent, name, text);
    b->setProperty("type", QLatin1String(type));
    b->setMinimumWidth(90);
    return b;
}

} // namespace

void Ui_FeedbackStackedWidget::setupUi(QWidget* page)
{
    // An existing object name on the page is kept; only an unnamed page gets
    // "FeedbackStackedWidget".
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("FeedbackStackedWidget"));
    page->resize(647, 607);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(30, 20, 30, 20);
    outer->setSpacing(16);

    feedback_label = named<QLabel>(page, "feedback_label");
    feedback_label->setMinimumSize(20, 20);
    feedback_set_label = named<QLabel>(page, "feedback_set_label", QStringLiteral("问题反馈"));
    feedback_set_label->setProperty("type", QStringLiteral("h1"));
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(feedback_label);
    header->addWidget(feedback_set_label);
    header->addStretch();
    outer->addLayout(header);

    bug_radio_btn = named<QRadioButton>(page, "bug_radio_btn", QStringLiteral("Bug修复"));
    improve_radio_btn = named<QRadioButton>(page, "improve_radio_btn", QStringLiteral("功能优化"));
    function_radio_btn = named<QRadioButton>(page, "function_radio_btn", QStringLiteral("新增功能"));
    other_radio_btn = named<QRadioButton>(page, "other_radio_btn", QStringLiteral("其它"));
    // Checked here as well, so the page starts on "Bug修复" before the button group exists; the
    // page's type field starts at 1 to match.
    bug_radio_btn->setChecked(true);
    auto* types = new QHBoxLayout();
    types->setContentsMargins(24, 0, 0, 0);
    types->setSpacing(30);
    for (QRadioButton* radio : {bug_radio_btn, improve_radio_btn, function_radio_btn, other_radio_btn})
        types->addWidget(radio);
    types->addStretch();
    outer->addLayout(types);

    // The counter sits in the text box's lower right corner.
    text_widget = named<QWidget>(page, "text_widget");
    // Parented to text_widget rather than the page, so it moves and sizes with its counter.
    textEdit = new CustomTextEdit(text_widget);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setProperty("type", QStringLiteral("noneborder"));
    textEdit->setPlaceholderText(QStringLiteral("  请输入问题描述及联系方式.."));
    countLabel = named<QLabel>(text_widget, "countLabel", QStringLiteral("0/500"));
    countLabel->setProperty("type", QStringLiteral("h2"));
    auto* text = new QVBoxLayout(text_widget);
    text->setContentsMargins(24, 0, 0, 0);
    text->setSpacing(6);
    // Stretch 1 gives the editor all spare height, with the counter kept at its own size in the
    // lower right corner.
    text->addWidget(textEdit, 1);
    text->addWidget(countLabel, 0, Qt::AlignRight);
    // The only outer item with stretch, so the text area alone grows when the page grows.
    outer->addWidget(text_widget, 1);

    insertImageBtn = button(page, "insertImageBtn", QStringLiteral("添加图片"), "normal");
    web_feedback_btn = button(page, "web_feedback_btn", QStringLiteral("到官网论坛反馈"), "puretextbtn");
    feedback_submit_btn = button(page, "feedback_submit_btn", QStringLiteral("提交"), "normal");
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(24, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addWidget(insertImageBtn);
    // The stretch pushes the web and submit buttons to the right edge, while "添加图片" stays on the
    // left.
    buttons->addStretch();
    buttons->addWidget(web_feedback_btn);
    buttons->addWidget(feedback_submit_btn);
    outer->addLayout(buttons);
}
