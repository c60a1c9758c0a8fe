#include "pinyintable.h"

#include <QFile>
#include <QtGlobal>

namespace wl {

namespace {

constexpr int kLineRoom = 100;  // lines are read 99 bytes at a time

}  // namespace

void PinyinTable::Load(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QFile::ReadOnly))
        qFatal("ASSERT: \"file.open(QFile::ReadOnly)\" (%s)", qPrintable(resource));
    while (!file.atEnd())
        AddLine(file.readLine(kLineRoom - 1));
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
    if (!m_present[unit])
        ++m_count;
    m_present[unit] = true;
    m_readings[unit] = QString::fromLatin1(line.mid(open + 1, close - open - 1));
}

}  // namespace wl
