#include "refusedlines.h"

#include <string_view>

namespace wl {

void RefusedLines::AppendRecord(std::string& text, const QString& line, const QStringList& messages)
{
    text += line.toUtf8().toStdString();
    text += '\n';
    for (const QString& message : messages) {
        text += '#';
        text += message.toUtf8().toStdString();
        text += '\n';
    }
}

void RefusedLines::Append(const QString& line, const QStringList& messages)
{
    m_starts.push_back(static_cast<uint32_t>(m_text.size()));
    AppendRecord(m_text, line, messages);
}

std::string_view RefusedLines::Record(int i) const
{
    const size_t start = m_starts[static_cast<size_t>(i)];
    const size_t end = static_cast<size_t>(i) + 1 < m_starts.size() ? m_starts[static_cast<size_t>(i) + 1]
                                                                     : m_text.size();
    return std::string_view(m_text).substr(start, end - start);
}

QString RefusedLines::Line(int i) const
{
    const std::string_view record = Record(i);
    const std::string_view line = record.substr(0, record.find('\n'));
    return QString::fromUtf8(line.data(), static_cast<int>(line.size()));
}

QStringList RefusedLines::Messages(int i) const
{
    std::string_view rest = Record(i);
    rest.remove_prefix(rest.find('\n') + 1);
    QStringList messages;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view message = rest.substr(1, end - 1);
        messages << QString::fromUtf8(message.data(), static_cast<int>(message.size()));
        rest.remove_prefix(end + 1);
    }
    return messages;
}

int RefusedLines::IndexOf(const QString& line) const
{
    const QByteArray wanted = line.toUtf8() + '\n';
    const std::string_view key(wanted.constData(), static_cast<size_t>(wanted.size()));
    for (int i = 0; i < Size(); ++i) {
        if (Record(i).substr(0, key.size()) == key)
            return i;
    }
    return -1;
}

void RefusedLines::ReplaceMessages(int i, const QStringList& messages)
{
    const QString line = Line(i);
    const std::string_view record = Record(i);
    std::string replaced;
    AppendRecord(replaced, line, messages);
    const size_t start = m_starts[static_cast<size_t>(i)];
    m_text.replace(start, record.size(), replaced);
    const int64_t shift = static_cast<int64_t>(replaced.size()) - static_cast<int64_t>(record.size());
    for (size_t k = static_cast<size_t>(i) + 1; k < m_starts.size(); ++k)
        m_starts[k] = static_cast<uint32_t>(m_starts[k] + shift);
}

QByteArray RefusedLines::Text() const
{
    return QByteArray::fromRawData(m_text.data(), static_cast<int>(m_text.size()));
}

}  // namespace wl
