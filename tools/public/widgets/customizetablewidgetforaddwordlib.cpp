/*
 * Adds no behaviour to QTableWidget; it only passes its parent through.
 */
#include "customizetablewidgetforaddwordlib.h"

CustomizeTablewidgetForAddWordlib::CustomizeTablewidgetForAddWordlib(QWidget* parent)
    : QTableWidget(parent)
{
}

CustomizeTablewidgetForAddWordlib::~CustomizeTablewidgetForAddWordlib() = default;
