#include "pinyintable.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>

namespace wl {

namespace {

constexpr int kLineRoom = 100;  // lines are read 99 bytes at a time

}  // namespace

void PinyinTable::Load(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QFile::ReadOnly))
        qFatal("ASSERT: \"file.open(QFile::ReadOnly)\" (%s)", qPrintable(resource));
    // Read whole and cut as reading it line by line does: at each line feed,
    // and a longer line in pieces of kLineRoom - 1 bytes.
    const QByteArray all = file.readAll();
    for (int at = 0; at < all.size();) {
        const int feed = all.indexOf('\n', at);
        const int end = feed < 0 ? all.size() : feed + 1;
        const int length = std::min(end - at, kLineRoom - 1);
        AddLine(QByteArray::fromRawData(all.constData() + at, length));
        at += length;
    }
}

void PinyinTable::AddLine(const QByteArray& line)
{
    bool ok = false;
    const uint code = line.left(4).toUInt(&ok, 16);
    const int open = line.indexOf('(');
    const int close = line.indexOf(')');
    if (!ok || line.size() < 4 || open < 0 || close < 0 || close < open)
        return;
    const ushort unit = static_cast<ushort>(code);
    const QString readings = QString::fromLatin1(line.constData() + open + 1, close - open - 1);
    if (m_at[unit]) {
        m_readings[m_at[unit] - 1u] = readings;
        return;
    }
    m_readings.push_back(readings);
    m_at[unit] = static_cast<uint32_t>(m_readings.size());
    ++m_count;
}

}  // namespace wl
