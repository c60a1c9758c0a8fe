/*
 * Creates the shared parts of the account pages' centred single-column forms. StartColumn installs
 * the column as the page's layout and puts the title at the top; the other helpers each append one
 * row to a column. Every created widget is parented to the page and handed back through the return
 * value or a pointer-to-pointer, which must not be null. Object names come from the caller, apart
 * from the title and the two rules, whose names are fixed.
 */
#include "accountformrows.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout* AccountFormRows::StartColumn(QWidget* page, QLabel** title)
{
    // Created with the page as parent, so it becomes the page's layout.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 30, 20, 30);
    column->setSpacing(12);
    // The stretch above the title, with any stretch the caller adds at the end, centres the form
    // vertically.
    column->addStretch(1);
    *title = new QLabel(page);
    (*title)->setObjectName(QStringLiteral("title_label"));
    column->addWidget(*title, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    return column;
}

QLineEdit* AccountFormRows::AddField(QBoxLayout* column, QWidget* page, const char* editName, const char* markName,
                                     QLabel** mark)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->addStretch(1);
    // The mark sits right of the field; the same room on the left keeps the
    // field in the middle.
    row->addSpacing(22);
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QLatin1String(editName));
    row->addWidget(edit);
    *mark = new QLabel(page);
    (*mark)->setObjectName(QLatin1String(markName));
    (*mark)->setFixedSize(16, 16);
    row->addWidget(*mark);
    row->addStretch(1);
    column->addLayout(row);
    return edit;
}

QLabel* AccountFormRows::AddMessageLine(QBoxLayout* column, QWidget* page, const char* name)
{
    auto* label = new QLabel(page);
    label->setObjectName(QLatin1String(name));
    // The minimum height keeps room for the message line while it is empty, so the form does not
    // jump when text appears.
    label->setMinimumHeight(20);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    return label;
}

QPushButton* AccountFormRows::AddCentredButton(QBoxLayout* column, QWidget* page, const char* name)
{
    auto* button = new QPushButton(page);
    button->setObjectName(QLatin1String(name));
    column->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

QPushButton* AccountFormRows::AddLinkRow(QBoxLayout* column, QWidget* page, const char* buttonName,
                                         QFrame** leftRule, QFrame** rightRule)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->addStretch(1);
    *leftRule = new QFrame(page);
    (*leftRule)->setObjectName(QStringLiteral("line_2"));
    row->addWidget(*leftRule, 0, Qt::AlignVCenter);
    auto* button = new QPushButton(page);
    button->setObjectName(QLatin1String(buttonName));
    // The fixed width of 60 keeps the two rules the same length on either side.
    button->setFixedWidth(60);
    row->addWidget(button);
    *rightRule = new QFrame(page);
    (*rightRule)->setObjectName(QStringLiteral("line"));
    row->addWidget(*rightRule, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);
    return button;
}
