/*
 * Builds the pieces shared by the phrase dialogs. MakeTitleBand makes a white band under the
 * dialog that holds an h1 title on the left and a close button on the right, and it makes that
 * button through MakeButton. ButtonRow puts one or two buttons at the right end of a row. Each
 * widget gets its parent when it is made, but the returned row layout has none until the caller
 * adds it to a layout.
 */
#include "phrasedialogparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

namespace PhraseDialogParts {

TitleBand MakeTitleBand(QWidget* dialog, const QString& title)
{
    TitleBand parts;
    parts.band = new QWidget(dialog);
    parts.band->setObjectName(QStringLiteral("widget"));
    // Without this attribute a plain QWidget would not paint the white background that the style
    // sheet sets.
    parts.band->setAttribute(Qt::WA_StyledBackground);
    parts.band->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    parts.title = new QLabel(title, parts.band);
    parts.title->setObjectName(QStringLiteral("title_label"));
    parts.title->setProperty("type", QStringLiteral("h1"));
    parts.title->setFixedHeight(40);
    parts.close = MakeButton(parts.band, "close_push_button", QString(), "closeBtn");
    parts.close->setFixedSize(30, 30);
    auto* row = new QHBoxLayout(parts.band);
    row->setContentsMargins(15, 0, 5, 0);
    row->addWidget(parts.title);
    row->addStretch(1);
    row->addWidget(parts.close, 0, Qt::AlignTop);
    return parts;
}

QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& text, const char* type)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setProperty("type", QString::fromLatin1(type));
    // Only the default "normalBtn" type gets the 80 by 31 minimum, so the close button keeps its
    // fixed 30 by 30.
    if (QLatin1String(type) == QLatin1String("normalBtn"))
        button->setMinimumSize(80, 31);
    return button;
}

QHBoxLayout* ButtonRow(QPushButton* first, QPushButton* second)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(first);
    if (second)
        row->addWidget(second);
    return row;
}

} // namespace PhraseDialogParts
