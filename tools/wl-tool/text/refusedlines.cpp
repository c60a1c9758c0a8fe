/*
 * Keeps refused records as UTF-8 text in memory and, once 64 KiB pile up, moves them to a spool
 * file that Spill opens in the run's directory on first need. Readers go through ForEachBlock,
 * which gives the spool's bytes and then the pending ones, so ForEach, IndexOf and WriteTo see the
 * records in append order. ForEach parses that text back, taking a line that starts with "#" as a
 * reason of the line before it.
 */
#include "refusedlines.h"

#include "regularfile.h"

#include "workdir.h"
#include "workfiles.h"

#include <QDebug>

#include <atomic>

namespace wl {

namespace {

// Records gathered before they are written out together.
constexpr size_t kSpillBytes = 1 << 16;
// Read size for the spool; ForEach joins the blocks, so a record may span two of them.
constexpr qint64 kReadBlock = 1 << 16;

// A counter in the name keeps each spool apart: refused-lines-0.txt, refused-lines-1.txt and so
// on.
QString SpoolName()
{
    // Several readers in one process (the tests make some) each spool on
    // their own.
    static std::atomic<int> next{0};
    return QStringLiteral("refused-lines-%1.txt").arg(next++);
}

// A tab (0x09) becomes U+2409 and a line feed U+240A, so no record line holds a line feed and
// ForEach can split the text at each one.
QString ShownControls(const QString& text)
{
    QString shown = text;
    for (QChar& c : shown) {
        const ushort u = c.unicode();
        if (u < 0x20)
            c = QChar(ushort(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(ushort(0x2421));
    }
    return shown;
}

}  // namespace

RefusedLines::RefusedLines() = default;

RefusedLines::~RefusedLines()
{
    // The spool file goes with the object.
    if (m_spool) {
        m_spool->close();
        QFile::remove(m_spoolPath);
    }
}

QString RefusedLines::Listed(const QString& line)
{
    const QString shown = ShownControls(line);
    // "#abc" becomes " #abc": a listed line never starts with "#", which ForEach needs to tell
    // lines from reasons.
    return shown.startsWith(QLatin1Char('#')) ? QLatin1Char(' ') + shown : shown;
}

void RefusedLines::AppendRecord(std::string& text, const QString& line, const QStringList& messages)
{
    text += Listed(line).toUtf8().toStdString();
    text += '\n';
    for (const QString& message : messages) {
        text += '#';
        text += ShownControls(message).toUtf8().toStdString();
        text += '\n';
    }
}

void RefusedLines::Append(const QString& line, const QStringList& messages)
{
    AppendRecord(m_pending, line, messages);
    ++m_count;
    // Records stay in memory until the pending text reaches 65536 bytes, then go to the spool in
    // one write.
    if (m_pending.size() >= kSpillBytes)
        Spill();
}

void RefusedLines::Spill() const
{
    // Once the spool could not be opened or written, every later record stays in m_pending.
    if (m_pending.empty() || m_spoolFailed)
        return;
    if (!m_spool) {
        const QString path = WorkFiles::Path(SpoolName());
        auto spool = std::make_unique<QFile>();
        if (path.isEmpty() || !WorkDir::openNoFollow(*spool, path, false)) {
            qWarning().noquote() << "refused lines stay in memory: no spool file" << path;
            m_spoolFailed = true;
            return;
        }
        m_spool = std::move(spool);
        m_spoolPath = path;
    }
    const qint64 size = static_cast<qint64>(m_pending.size());
    if (m_spool->write(m_pending.data(), size) != size || !m_spool->flush()) {
        qWarning().noquote() << "refused lines stay in memory:" << m_spool->errorString();
        m_spoolFailed = true;
        return;
    }
    // Memory is released only after a full write and flush.
    m_pending.clear();
}

bool RefusedLines::ForEachBlock(const std::function<bool(const QByteArray&)>& block) const
{
    if (m_spool) {
        QFile in;
        if (!RegularFile(m_spoolPath).open(in))
            return false;
        while (!in.atEnd()) {
            const QByteArray bytes = in.read(kReadBlock);
            // An empty read before the end counts as a failed read and stops the walk.
            if (bytes.isEmpty() || !block(bytes))
                return false;
        }
    }
    return m_pending.empty() ||
           block(QByteArray::fromRawData(m_pending.data(), static_cast<int>(m_pending.size())));
}

void RefusedLines::ForEach(const Visit& visit) const
{
    QString line;
    QStringList messages;
    bool open = false;
    QByteArray rest;
    const auto takeLine = [&](const QByteArray& bytes) {
        if (bytes.startsWith('#')) {
            messages << QString::fromUtf8(bytes.mid(1));
            return;
        }
        if (open)
            visit(line, messages);
        line = QString::fromUtf8(bytes);
        messages.clear();
        open = true;
    };
    ForEachBlock([&](const QByteArray& block) {
        rest += block;
        int start = 0;
        // A line cut at a block's end stays in rest until the next block brings its line feed;
        // every record ends in one, so nothing is left over at the end.
        for (int end = rest.indexOf('\n'); end >= 0; end = rest.indexOf('\n', start)) {
            takeLine(rest.mid(start, end - start));
            start = end + 1;
        }
        rest.remove(0, start);
        return true;
    });
    // The last record has no following line to close it, so it is visited here.
    if (open)
        visit(line, messages);
}

int RefusedLines::IndexOf(const QString& line) const
{
    // Stored lines are in listed form, so the line given is listed the same way first; the first
    // match wins.
    const QString listed = Listed(line);
    int index = 0;
    int found = -1;
    ForEach([&](const QString& each, const QStringList&) {
        if (found < 0 && each == listed)
            found = index;
        ++index;
    });
    return found;
}

void RefusedLines::ReplaceMessages(int i, const QStringList& messages)
{
    // Rare (a word found stored after all): the records are written again.
    std::string text;
    int index = 0;
    ForEach([&](const QString& line, const QStringList& each) {
        std::string record;
        // The stored line is already listed, so only its reasons are formatted; the empty line
        // gives just the line feed that ends it. The count stays the same.
        AppendRecord(record, QString(), index == i ? messages : each);
        text += line.toUtf8().toStdString();
        text += record;
        ++index;
    });
    // The rebuilt text holds every record, so the old spool is dropped and Spill starts one under
    // a new name; when spooling had failed, the text stays in memory.
    if (m_spool) {
        m_spool->close();
        QFile::remove(m_spoolPath);
        m_spool.reset();
    }
    m_pending = std::move(text);
    Spill();
}

bool RefusedLines::WriteTo(QIODevice& out) const
{
    return ForEachBlock([&out](const QByteArray& block) { return out.write(block) == block.size(); });
}

}  // namespace wl
