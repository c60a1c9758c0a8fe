/*
 * Keeps a "#" line byte for byte and tells whether it is a commented-out form of a given key.
 */
#include "inicommentline.h"

#include <QIODevice>

IniCommentLine::IniCommentLine() : IniLine("IniCommentLine")
{
}

void IniCommentLine::parse(const QByteArray& line)
{
    m_text = line;
}

void IniCommentLine::write(QIODevice* device) const
{
    device->write(m_text);
}

bool IniCommentLine::isSettingOf(const QByteArray& key) const
{
    // For "## Mode=1" both hashes and the space are skipped, so key "Mode" matches; a line of
    // hashes and spaces only matches nothing.
    int start = 0;
    while (start < m_text.size() && m_text.at(start) == '#')
        ++start;
    while (start < m_text.size() && m_text.at(start) == ' ')
        ++start;
    if (start == m_text.size())
        return false;
    return m_text.mid(start).startsWith(key);
}
