#include "pinyintable.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>

namespace wl {

namespace {

constexpr int kLineRoom = 100;  // lines are read 99 bytes at a time

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code at the start of a line, read as QByteArray::toUInt(base 16) reads
// its first four bytes.
bool LineCode(const QByteArray& line, uint* code)
{
    if (line.size() >= 4) {
        uint value = 0;
        int i = 0;
        for (; i < 4 && HexDigit(line[i]) >= 0; ++i)
            value = value * 16 + static_cast<uint>(HexDigit(line[i]));
        if (i == 4) {
            *code = value;
            return true;
        }
    }
    bool ok = false;
    *code = line.left(4).toUInt(&ok, 16);
    return ok;
}

}  // namespace

void PinyinTable::Load(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QFile::ReadOnly))
        qFatal("ASSERT: \"file.open(QFile::ReadOnly)\" (%s)", qPrintable(resource));
    // Read whole and cut as reading it line by line does: at each line feed,
    // and a longer line in pieces of kLineRoom - 1 bytes.
    m_text = file.readAll();
    for (int at = 0; at < m_text.size();) {
        const int feed = m_text.indexOf('\n', at);
        const int end = feed < 0 ? m_text.size() : feed + 1;
        const int length = std::min(end - at, kLineRoom - 1);
        AddLine(at, length);
        at += length;
    }
}

void PinyinTable::AddLine(int at, int length)
{
    const QByteArray line = QByteArray::fromRawData(m_text.constData() + at, length);
    uint code = 0;
    const bool ok = LineCode(line, &code);
    const int open = line.indexOf('(');
    const int close = line.indexOf(')');
    if (!ok || line.size() < 4 || open < 0 || close < 0 || close < open)
        return;
    const ushort unit = static_cast<ushort>(code);
    const Entry entry{at + open + 1, close - open - 1, 0};
    if (m_at[unit]) {
        m_entries[m_at[unit] - 1u] = entry;
        return;
    }
    m_entries.push_back(entry);
    m_at[unit] = static_cast<uint32_t>(m_entries.size());
    ++m_count;
}

const QString* PinyinTable::Find(ushort unit) const
{
    const uint32_t at = m_at[unit];
    if (!at)
        return nullptr;
    Entry& entry = m_entries[at - 1u];
    if (!entry.text) {
        m_texts.push_back(QString::fromLatin1(m_text.constData() + entry.at, entry.length));
        entry.text = static_cast<int>(m_texts.size());
    }
    return &m_texts[static_cast<size_t>(entry.text) - 1];
}

}  // namespace wl
