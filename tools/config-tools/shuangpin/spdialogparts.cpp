/*
 * Shared builders for the frameless shuangpin dialogs. MakeTitledDialog gives a dialog its outer
 * layout, with a title bar on top, and returns the inner body layout. The other Make* helpers
 * create named widgets carrying a "type" property. Each widget is parented to the dialog or to the
 * bar, so Qt deletes it with its parent.
 */
#include "spdialogparts.h"

#include "generalstyledefiner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace SpDialogParts {

namespace {

TitleBar MakeTitleBar(QWidget* dialog, const QString& barName, const QString& text)
{
    TitleBar parts;
    parts.bar = new QWidget(dialog);
    parts.bar->setObjectName(barName);
    parts.bar->setProperty("type", "window_title_widget");
    parts.bar->setMinimumSize(245, 32);
    auto* row = new QHBoxLayout(parts.bar);
    // The 10-pixel left margin sets the title in from the edge. The stretch between title and
    // button pushes the close button to the right, 4 pixels from the edge.
    row->setContentsMargins(10, 0, 4, 0);
    parts.title = new QLabel(text, parts.bar);
    parts.title->setObjectName(QStringLiteral("logo_title_label"));
    parts.title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    parts.close = new QPushButton(parts.bar);
    parts.close->setObjectName(QStringLiteral("close_btn"));
    parts.close->setProperty("type", "closeBtn");
    parts.close->setMinimumSize(28, 28);
    parts.close->setFocusPolicy(Qt::NoFocus);
    row->addWidget(parts.title);
    row->addStretch();
    row->addWidget(parts.close);
    return parts;
}

} // namespace

TitledDialog MakeTitledDialog(QWidget* dialog, const QString& barName, const QString& text)
{
    // This is installed as the dialog's own layout, so it is meant to be called once per dialog,
    // before any other layout is set on it.
    auto* page = new QVBoxLayout(dialog);
    page->setContentsMargins(1, 1, 1, 1);
    TitledDialog parts;
    parts.title = MakeTitleBar(dialog, barName, text);
    page->addWidget(parts.title.bar);
    parts.body = new QVBoxLayout();
    parts.body->setContentsMargins(20, 10, 20, 16);
    parts.body->setSpacing(10);
    page->addLayout(parts.body);
    return parts;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, const char* type)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("type", type);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, const char* type)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setProperty("type", type);
    return label;
}

QComboBox* MakeCombo(QWidget* parent, const QString& name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    // The combo takes ownership of the view it is given.
    combo->setView(new QListView(combo));
    return combo;
}

void ApplyBorder(QWidget* dialog, const QString& pattern)
{
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    // pattern must contain one %1, which is replaced by GeneralStyleDefiner::BorderStyle(). For
    // example, "#X{  %1  } " becomes the border rule for the widget named X.
    dialog->setStyleSheet(pattern.arg(GeneralStyleDefiner::BorderStyle()));
}

} // namespace SpDialogParts
