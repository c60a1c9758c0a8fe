#pragma once

#include <QMap>
#include <QString>

namespace wl {

// One hanzi reading table built into the program: one line per character,
// "XXXX  (reading,reading,...)", the code point in hexadecimal. Maps the
// character to its readings exactly as written between the parentheses.
class PinyinTable {
public:
    // Reads the resource; it is part of the program, so a resource that
    // cannot be opened is a fatal error.
    void Load(const QString& resource);

    bool Contains(const QString& hz) const { return m_readings.contains(hz); }
    // The readings string, or a null string for a character the table lacks.
    QString Readings(const QString& hz) const { return m_readings.value(hz); }
    int Count() const { return m_readings.size(); }

private:
    void AddLine(const QByteArray& line);

    QMap<QString, QString> m_readings;
};

}  // namespace wl
