/*
 * Every font of the tool comes from one family and weight, not italic, and differs only in point
 * size.
 */
#include "customizefont.h"

namespace {
QFont ToolFont(int pointSize)
{
    return QFont(QStringLiteral("微软雅黑"), pointSize, 420, false);
}
}

CustomizeFont::CustomizeFont(QObject* parent)
    : QObject(parent)
{
}

CustomizeFont::~CustomizeFont() = default;

QFont CustomizeFont::GetH1Font()
{
    return ToolFont(13);
}

QFont CustomizeFont::GetTextFont()
{
    return ToolFont(11);
}

QFont CustomizeFont::GetBigFont()
{
    return ToolFont(20);
}
