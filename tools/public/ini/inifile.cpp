/*
 * Parses an ini file into groups of kept lines, applies "group/key" changes to that model and
 * writes it back in order. read opens a group at each "[...]" header, keeps "#" lines as comments
 * and lines with "=" as settings, and drops every other line, blank ones included. merge finds or
 * adds the group and leaves the placing of the value to IniGroup::set.
 */
#include "inifile.h"

#include "inicommentline.h"
#include "inisettingline.h"

#include <QDebug>
#include <QIODevice>

namespace {
const QByteArray kLf = "\n";
const QByteArray kCrLf = "\r\n";
}

IniFile::IniFile() = default;

IniFile::~IniFile() = default;

void IniFile::read(QIODevice* device)
{
    // A second read goes on in the last group held, so its lines before any header join that
    // group.
    IniGroup* current = m_groups.empty() ? nullptr : m_groups.back().get();
    while (!device->atEnd()) {
        // Whole lines, however long: a line cut in two would come back as
        // two lines, and a piece without "=" would be lost.
        QByteArray line = device->readLine();
        if (line.isEmpty())
            break;
        // "a\r\n" loses both bytes and keeps CR LF; a last line with no end at all is given LF.
        QByteArray lineEnd;
        if (line.endsWith('\n')) {
            line.chop(1);
            lineEnd = kLf;
        }
        // A file written with CR LF keeps its line ends, and its group
        // headers are still recognised.
        if (line.endsWith('\r')) {
            line.chop(1);
            lineEnd = kCrLf;
        }
        if (lineEnd.isEmpty())
            lineEnd = kLf;

        std::unique_ptr<IniLine> kept;
        // The name is the text between the brackets, unstripped: "[ A ]" names group " A ".
        if (line.startsWith('[') && line.endsWith(']')) {
            auto group = std::make_unique<IniGroup>(line.mid(1, line.size() - 2));
            group->setHeaderLineEnd(lineEnd);
            rememberLineEnd(lineEnd);
            current = group.get();
            m_groups.push_back(std::move(group));
            continue;
        }
        if (line.startsWith('#'))
            kept = std::make_unique<IniCommentLine>();
        else if (line.contains('='))
            kept = std::make_unique<IniSettingLine>();
        else
            continue;
        kept->parse(line);
        kept->setLineEnd(lineEnd);
        rememberLineEnd(lineEnd);
        if (!current) {
            // Lines above the first group header stay above it.
            auto preamble = std::make_unique<IniGroup>(QByteArray(), false);
            current = preamble.get();
            m_groups.push_back(std::move(preamble));
        }
        current->append(std::move(kept));
    }
}

void IniFile::rememberLineEnd(const QByteArray& lineEnd)
{
    if (m_lineEnd.isEmpty())
        m_lineEnd = lineEnd;
}

IniGroup* IniFile::findGroup(const QByteArray& name) const
{
    for (const auto& group : m_groups) {
        if (group->hasHeader() && group->name() == name)
            return group.get();
    }
    return nullptr;
}

void IniFile::merge(const QMap<QString, QString>& changes)
{
    // Added lines and headers take the first kept line's end, or LF when the file kept none.
    const QByteArray lineEnd = m_lineEnd.isEmpty() ? kLf : m_lineEnd;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QByteArray path = it.key().toUtf8();
        // Split at the first slash: "Output/HalfPuncAfterNumber" gives group "Output" and key
        // "HalfPuncAfterNumber"; a path without a slash is skipped.
        const int slash = path.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray groupName = path.left(slash);
        const QByteArray key = path.mid(slash + 1);
        const QByteArray value = it.value().toUtf8();
        IniGroup* group = findGroup(groupName);
        // A missing group is added with a header at the end of the file.
        if (!group) {
            auto added = std::make_unique<IniGroup>(groupName);
            added->setHeaderLineEnd(lineEnd);
            group = added.get();
            m_groups.push_back(std::move(added));
        }
        group->set(key, value, lineEnd);
    }
}

void IniFile::write(QIODevice* device) const
{
    for (const auto& group : m_groups)
        group->write(device);
}

void IniFile::clear()
{
    while (!m_groups.empty()) {
        m_groups.pop_back();
        qDebug("Destory");
    }
}
