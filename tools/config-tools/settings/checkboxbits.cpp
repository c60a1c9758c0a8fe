/*
 * Translates between one integer setting and a list of check boxes. Show reads each bit by the
 * box's place in the list, while Checked places each bit by where the box's object name stands in
 * a separate name list.
 */
#include "checkboxbits.h"

#include <QCheckBox>

namespace CheckBoxBits {

void Show(const QList<QCheckBox*>& boxes, int bits)
{
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked((bits >> i) & 1);
}

int Checked(const QList<QCheckBox*>& boxes, const QStringList& names)
{
    int bits = 0;
    for (const QCheckBox* box : boxes) {
        // A partially checked box counts as unchecked and adds no bit.
        if (box->checkState() != Qt::Checked)
            continue;
        const int position = names.indexOf(box->objectName());
        if (position >= 0)
            bits |= 1 << position;
    }
    return bits;
}

void SetAll(const QList<QCheckBox*>& boxes, bool checked)
{
    for (QCheckBox* box : boxes)
        box->setChecked(checked);
}

} // namespace CheckBoxBits
