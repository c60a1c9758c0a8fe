#pragma once

#include "iniline.h"

#include <QByteArray>

#include <memory>
#include <vector>

class QIODevice;

// A "[name]" section and its lines in file order. The lines a file holds
// before its first section live in a group without a header.
class IniGroup
{
public:
    explicit IniGroup(const QByteArray& name, bool hasHeader = true);
    ~IniGroup();

    const QByteArray& name() const { return m_name; }
    bool hasHeader() const { return m_hasHeader; }
    const QByteArray& headerLineEnd() const { return m_headerLineEnd; }
    void setHeaderLineEnd(const QByteArray& lineEnd) { m_headerLineEnd = lineEnd; }

    void append(std::unique_ptr<IniLine> line);
    // Sets key=value: replaces the value of the key's setting line, or turns
    // the first commented-out form of it into the setting, or appends it.
    void set(const QByteArray& key, const QByteArray& value, const QByteArray& lineEnd);
    void write(QIODevice* device) const;

    const std::vector<std::unique_ptr<IniLine>>& lines() const { return m_lines; }

private:
    QByteArray m_name;
    bool m_hasHeader;
    QByteArray m_headerLineEnd = "\n";
    std::vector<std::unique_ptr<IniLine>> m_lines;
};
