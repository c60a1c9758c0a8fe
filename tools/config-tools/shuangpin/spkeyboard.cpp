/*
 * Draws a scheme as a grid of SingleKey caps. The constructor creates one cap for each entry of
 * SpSchemeModel::Keys(), named after its key. SetSpSchemeModel stores a copy of the model and
 * rewrites every cap's initial and finals from it.
 */
#include "spkeyboard.h"

#include "singlekey.h"

#include <QGridLayout>

namespace {
constexpr int kCapSize = 50;
// Keys 0 to 9 form the top row, 10 to 19 the middle row, and the rest the bottom row.
constexpr int kTopRowEnd = 10;
constexpr int kHomeRowEnd = 20;
}

SPKeyBoard::SPKeyBoard(QWidget* parent)
    : QWidget(parent)
{
    InitWidget();
}

SPKeyBoard::~SPKeyBoard() = default;

void SPKeyBoard::InitWidget()
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(3);
    grid->setVerticalSpacing(1);
    m_spSchemeModel = SpSchemeModel();

    const QStringList& keys = SpSchemeModel::Keys();
    // For example, key 12 goes to row 1 at column 2*(12-10)+1 = 5, half a cap to the right of key
    // 2 at column 4.
    for (int i = 0; i < keys.size(); ++i) {
        const QString& name = keys.at(i);
        auto* cap = new SingleKey(this);
        m_singleKeys.append(cap);
        cap->setObjectName(name);
        const Key_Syllable_Table_Stru entry = m_spSchemeModel.KeyEntry(name);
        cap->SetConStr(entry.conStr);
        cap->SetVowStr(entry.vowSet);
        cap->SetKeyName(name);
        cap->setFixedSize(kCapSize, kCapSize);
        // Each cap spans two columns, so a row can start half a cap in.
        if (i < kTopRowEnd)
            grid->addWidget(cap, 0, 2 * i, 1, 2);
        else if (i < kHomeRowEnd)
            grid->addWidget(cap, 1, 2 * (i - kTopRowEnd) + 1, 1, 2);
        else
            grid->addWidget(cap, 2, 2 * (i - kHomeRowEnd) + 2, 1, 2);
    }
}

void SPKeyBoard::SetSpSchemeModel(SpSchemeModel model)
{
    m_spSchemeModel = model;
    RefreshTheWidget();
}

void SPKeyBoard::RefreshTheWidget()
{
    for (const QString& name : SpSchemeModel::Keys()) {
        // Caps are found by the object name set in InitWidget; a key without a cap is skipped.
        auto* cap = findChild<SingleKey*>(name);
        if (!cap)
            continue;
        const Key_Syllable_Table_Stru entry = m_spSchemeModel.KeyEntry(name);
        cap->SetConStr(entry.conStr);
        cap->SetVowStr(entry.vowSet);
    }
}
