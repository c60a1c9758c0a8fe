#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

namespace wl {

// One hanzi reading table built into the program: one line per character,
// "XXXX  (reading,reading,...)", the code point in hexadecimal. Maps the
// character to its readings exactly as written between the parentheses.
class PinyinTable {
public:
    // Reads the resource; it is part of the program, so a resource that
    // cannot be opened is a fatal error.
    void Load(const QString& resource);

    bool Contains(const QString& hz) const { return Find(hz) != nullptr; }
    // The readings string, or a null string for a character the table lacks.
    QString Readings(const QString& hz) const
    {
        const QString* found = Find(hz);
        return found ? *found : QString();
    }
    int Count() const { return m_count; }

    // The readings of a one-unit character, null when the table lacks it.
    const QString* Find(ushort unit) const;

private:
    // Where a character's readings lie in the table's text, and their string
    // once asked for: a command looks up only the characters it meets.
    struct Entry {
        int at;
        int length;
        int text;  // 1 + the place in m_texts, 0 not made yet
    };

    // Every character of the tables is one UTF-16 unit (four hexadecimal
    // digits), so a look-up is an index.
    const QString* Find(const QString& hz) const { return hz.size() == 1 ? Find(hz.at(0).unicode()) : nullptr; }
    void AddLine(int at, int length);

    QByteArray m_text;
    std::vector<uint32_t> m_at = std::vector<uint32_t>(0x10000);  // per unit: 0, or 1 + the place of its entry
    mutable std::vector<Entry> m_entries;
    mutable std::deque<QString> m_texts;  // a deque keeps them in place
    int m_count = 0;
};

}  // namespace wl
