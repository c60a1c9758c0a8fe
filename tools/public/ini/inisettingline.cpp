/*
 * Holds one key=value line and writes back key, "=" and value with nothing added; isSettingOf
 * needs an exact, case-sensitive key.
 */
#include "inisettingline.h"

#include <QIODevice>

IniSettingLine::IniSettingLine() : IniLine("IniSettingLine")
{
}

void IniSettingLine::parse(const QByteArray& line)
{
    const int equals = line.indexOf('=');
    // Without "=", key and value are both cleared.
    if (equals < 0) {
        m_key.clear();
        m_value.clear();
        return;
    }
    m_key = line.left(equals);
    m_value = line.mid(equals + 1);
}

void IniSettingLine::write(QIODevice* device) const
{
    device->write(m_key);
    device->write("=");
    device->write(m_value);
}

bool IniSettingLine::isSettingOf(const QByteArray& key) const
{
    return m_key == key;
}
