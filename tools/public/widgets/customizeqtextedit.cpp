/*
 * Gives a text box a fixed look: a grey, lightly bordered box with a thin vertical scroll bar.
 * Both style texts are kept as members and applied once, at construction, so a later setStyleSheet
 * call replaces this look.
 */
#include "customizeqtextedit.h"

#include <QScrollBar>

namespace {
const char kTextEditStyle[] =
    " QTextEdit {  border : 1px solid rgb(230, 230, 230); background : rgb(246, 246, 246); font-size:15px;  } ";
const char kScrollBarStyle[] =
    " QScrollArea {  border:0px;  } "
    " QScrollBar:vertical {  background : rgba(0, 0, 0, 0%); width : 6px;                    margin : 0px, 0px, 0px, 0px;    } "
    " QScrollBar::handle:vertical { width : 6px;  background:rgb(191, 191, 191); border-radius : 3px;  } "
    " QScrollBar::handle:hover { width : 6px;  background:rgb(128, 128, 128); border-radius : 3px;  } "
    " QScrollBar::add-line:vertical {  border:none;  } "
    " QScrollBar::sub-line:vertical {  border:none;  } ";
}

CustomizeQTextEdit::CustomizeQTextEdit(QWidget* parent)
    : QTextEdit(parent)
    , m_styleSheet(QString::fromLatin1(kTextEditStyle))
    , m_scrollBarStyleSheet(QString::fromLatin1(kScrollBarStyle))
{
    setStyleSheet(m_styleSheet);
    // The bar gets its own sheet, set on the bar itself rather than through the text box's sheet.
    verticalScrollBar()->setStyleSheet(m_scrollBarStyleSheet);
}

CustomizeQTextEdit::~CustomizeQTextEdit() = default;
