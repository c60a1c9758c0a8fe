/*
 * Stores the kind name that IniGroup::set compares before casting to a setting line.
 */
#include "iniline.h"

IniLine::IniLine(const QByteArray& kind) : m_kind(kind)
{
}

IniLine::~IniLine() = default;
