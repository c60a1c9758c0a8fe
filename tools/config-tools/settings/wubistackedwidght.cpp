#include "wubistackedwidght.h"

wubistackedwidght::wubistackedwidght(QWidget* parent)
    : PlaceholderPage(QStringLiteral("五笔"), parent)
{
}

wubistackedwidght::~wubistackedwidght() = default;

void wubistackedwidght::LoadConfigInfo()
{
}

void wubistackedwidght::ResetConfigInfo()
{
}
