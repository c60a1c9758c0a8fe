#pragma once

#include <QList>
#include <QStringList>

class QCheckBox;

// A list of check boxes that stands for the bits of one setting: box i for
// bit i, each box known by its object name.
namespace CheckBoxBits {

// Checks box i exactly when bit i of `bits` is set.
void Show(const QList<QCheckBox*>& boxes, int bits);

// Bit p for every checked box whose object name stands at position p of
// `names`; a box whose name is not there adds nothing.
int Checked(const QList<QCheckBox*>& boxes, const QStringList& names);

void SetAll(const QList<QCheckBox*>& boxes, bool checked);

} // namespace CheckBoxBits
