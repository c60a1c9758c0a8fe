/*
 * Builds and fills one key cap. setupUi nests a frame in the widget and lays four labels on a
 * three-row grid: the key name and its initial side by side on top, and two finals below, aligned
 * right and bottom. The setters only change label texts. The style sheet picks fonts and colours
 * by object name.
 */
#include "singlekey.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each rule is matched by object name, so the names given to MakeLabel below must stay as written
// here. #key_frame draws the cap's border.
const char kCapStyle[] =
    "#key_frame { border: 1px solid #CCCCCC; }"
    "#key { font-family: Arial; font-size: 14px; font-weight: 400; color: #999999;"
    " margin-left: 1px; padding-bottom: 0px; }"
    "#con { font-family: Arial; font-size: 12px; font-weight: 200; color: #FF783C; }"
    "#vow0, #vow1 { font-family: Arial; font-size: 11px; font-weight: 200; color: #4D9CF8; }";

QLabel* MakeLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

void Ui_SingleKey::setupUi(QWidget* cap)
{
    auto* outer = new QHBoxLayout(cap);
    outer->setObjectName(QStringLiteral("horizontalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    key_frame = new QFrame(cap);
    key_frame->setObjectName(QStringLiteral("key_frame"));
    outer->addWidget(key_frame);

    auto* inner = new QVBoxLayout(key_frame);
    inner->setObjectName(QStringLiteral("verticalLayout"));
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    const QMargins margins = grid->contentsMargins();
    // Only the right margin changes, to 1 pixel; the other three keep the layout's defaults.
    grid->setContentsMargins(margins.left(), margins.top(), 1, margins.bottom());
    inner->addLayout(grid);

    key = MakeLabel("key", key_frame);
    con = MakeLabel("con", key_frame);
    vow1 = MakeLabel("vow1", key_frame);
    vow0 = MakeLabel("vow0", key_frame);
    grid->addWidget(key, 0, 0, Qt::AlignCenter);
    grid->addWidget(con, 0, 1, Qt::AlignCenter);
    // vow1 sits above vow0, so with two finals the second in sorted order is drawn above the
    // first.
    grid->addWidget(vow1, 1, 0, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(vow0, 2, 0, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    // Stretches of 350:250:250 give the top row about 41% of the height (350 of 850).
    grid->setRowStretch(0, 350);
    grid->setRowStretch(1, 250);
    grid->setRowStretch(2, 250);
}

SingleKey::SingleKey(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    InitWidget();
}

SingleKey::~SingleKey() = default;

void SingleKey::InitWidget()
{
    setStyleSheet(QString::fromLatin1(kCapStyle));
}

void SingleKey::SetKeyName(QString name)
{
    ui.key->setText(name);
}

void SingleKey::SetConStr(QString initial)
{
    ui.con->setText(initial);
}

void SingleKey::SetVowStr(QSet<QString> finals)
{
    // Both labels are cleared first, so a key that has lost its finals shows none. Beyond two
    // finals, the rest are not shown.
    ui.vow0->clear();
    ui.vow1->clear();
    // A set iterates in an order that changes from run to run; a sorted
    // list keeps the picture of a scheme the same.
    QStringList sorted = finals.values();
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.isEmpty())
        ui.vow0->setText(sorted.at(0));
    if (sorted.size() >= 2)
        ui.vow1->setText(sorted.at(1));
}
