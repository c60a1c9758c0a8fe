/*
 * Holds a section's lines, updates a key among them and writes the header, when there is one,
 * followed by each line with its own line end.
 */
#include "inigroup.h"

#include "inicommentline.h"
#include "inisettingline.h"

#include <QIODevice>

namespace {
// The new line is parsed from "key=value", so it splits as a line read from the file would.
std::unique_ptr<IniLine> makeSetting(const QByteArray& key, const QByteArray& value, const QByteArray& lineEnd)
{
    auto line = std::make_unique<IniSettingLine>();
    line->parse(key + '=' + value);
    line->setLineEnd(lineEnd);
    return line;
}
}

IniGroup::IniGroup(const QByteArray& name, bool hasHeader) : m_name(name), m_hasHeader(hasHeader)
{
}

IniGroup::~IniGroup() = default;

void IniGroup::append(std::unique_ptr<IniLine> line)
{
    m_lines.push_back(std::move(line));
}

void IniGroup::set(const QByteArray& key, const QByteArray& value, const QByteArray& lineEnd)
{
    // For "#Mode=1", set("Mode","2") leaves "Mode=2" in its place with that line's end; with no
    // match, the new line takes the given end.
    for (auto& line : m_lines) {
        if (!line->isSettingOf(key))
            continue;
        if (line->kind() == "IniSettingLine") {
            static_cast<IniSettingLine*>(line.get())->setValue(value);
        } else {
            // A commented-out setting becomes the setting, where it stood.
            line = makeSetting(key, value, line->lineEnd());
        }
        return;
    }
    append(makeSetting(key, value, lineEnd));
}

void IniGroup::write(QIODevice* device) const
{
    if (m_hasHeader) {
        device->write("[");
        device->write(m_name);
        device->write("]");
        device->write(m_headerLineEnd);
    }
    for (const auto& line : m_lines) {
        line->write(device);
        device->write(line->lineEnd());
    }
}
