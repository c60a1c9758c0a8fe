#include "customizecombobox.h"

#include "generalstyledefiner.h"

#include <QListView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

namespace {
const char kComboStyle[] =
    "QComboBox {combobox-popup: 0;border:1px;border-color:#cccccc;border-style:solid;}"
    "QComboBox:hover{background-color:white;color: black;border:1px;border-color:rgb(77,156,248);border-style:solid;}"
    "QComboBox::down-arrow{width: 16px;height: 16px;image: url(:/image/combobox_arrow.png);}"
    "QComboBox::down-arrow:on{image: url(:/image/combobox_arrow_clicked.png);}"
    "QComboBox::drop-down{subcontrol-origin: padding;subcontrol-position: right;width: 20px;border: 0px;}"
    "QComboBox QAbstractItemView::item{height: 30px;min-height:30px;color:rgb(0,0,0);background-color:white;text-align:center center;}"
    "QComboBox QAbstractItemView::item:hover{color:rgb(0,0,0);background-color:rgb(77,156,248);}"
    "QComboBox QAbstractScrollArea QScrollBar::vertical{background-color:white;width: 10px;}"
    "QComboBox QAbstractScrollArea QScrollBar::handle::vertical {width: 10px;background:rgb(191,191,191);border-radius:5px;}"
    "QComboBox QAbstractScrollArea QScrollBar::handle:vertical:hover{background:rgb(128,128,128);border-radius:5px;}"
    "QComboBox QScrollBar::add-line::vertical{border:none}"
    "QComboBox QScrollBar::sub-line::vertical{border:none}";
}

CustomizeCombobox::CustomizeCombobox(QWidget* parent)
    : QComboBox(parent)
    , m_styleSheet(QString::fromLatin1(kComboStyle))
{
    GeneralStyleDefiner::InitResources();  // the arrow images
    setStyleSheet(m_styleSheet);
    setFixedWidth(120);
    setFixedHeight(26);
    setAutoFillBackground(true);
    setMaxVisibleItems(10);
}

CustomizeCombobox::~CustomizeCombobox() = default;

void CustomizeCombobox::showPopup()
{
    // Most boxes of a page are never opened: the plain list the popup shows
    // is made at the first opening, not with the page, and takes the font
    // the box has by then.
    if (!m_listViewSet) {
        m_listViewSet = true;
        setView(new QListView(this));
        QEvent fontChange(QEvent::FontChange);
        QComboBox::changeEvent(&fontChange);
    }
    QComboBox::showPopup();
}

void CustomizeCombobox::changeEvent(QEvent* event)
{
    // A font change makes QComboBox build its popup and lay out every item
    // in it, which the style sheet's font does for each box when its page
    // is first shown. A box of fixed size has no other use for the change
    // until it is opened; one with a line edit must place the edit anew.
    if (event->type() == QEvent::FontChange && !m_listViewSet && !isEditable()) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

void CustomizeCombobox::paintEvent(QPaintEvent* event)
{
    // Qt 5.15 draws no placeholder text in a box without a line edit.
    if (currentIndex() >= 0 || isEditable() || placeholderText().isEmpty()) {
        QComboBox::paintEvent(event);
        return;
    }
    // Grey, as the style sheet greys disabled texts: a value, not a choice.
    const QColor grey(128, 128, 128);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = placeholderText();
    option.palette.setColor(QPalette::ButtonText, grey);
    option.palette.setColor(QPalette::Text, grey);
    painter.setPen(grey);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void CustomizeCombobox::wheelEvent(QWheelEvent* event)
{
    // Accepted, so that the page behind does not scroll either.
    event->accept();
}

void CustomizeCombobox::focusOutEvent(QFocusEvent*)
{
    emit focusOut();
}
