/*
 * Reads the header keys in their fixed order from the first lines that are neither blank nor
 * comments, and notes the line where the body starts.
 */
#include "templateheader.h"

#include "hztopinyin.h"
#include "textlines.h"
#include "textoutput.h"

#include <QFile>

namespace wl {

namespace {

bool IsBlankOrComment(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';'));
}

}  // namespace

bool TemplateHeader::Read(const std::string& source, TemplateHeader& header)
{
    QFile file;
    if (!TextOutput::OpenForReading(file, source))
        return false;
    // The header starts afresh with the default author, so a missing author line leaves that
    // default.
    header = TemplateHeader();
    header.m_author = HzToPinYin::kDefaultAuthor;
    static const QString keys[] = {QStringLiteral("名称="), QStringLiteral("作者="), QStringLiteral("编辑=")};
    TextLines lines(&file);
    QString line;
    int key = 0;
    int number = 1;
    for (; key < 3 && lines.Next(line); ++number) {
        if (IsBlankOrComment(line))
            continue;
        const QString trimmed = line.trimmed();
        if (key == 0 && !trimmed.startsWith(keys[0]))
            return false;
        // The keys in their order; a later one may be missing.
        while (key < 3 && !trimmed.startsWith(keys[key]))
            ++key;
        // A line that matches none of the remaining keys ends the header and is read with the
        // body.
        if (key == 3)
            break;
        const QString value = trimmed.mid(keys[key].size());
        if (key == 0)
            header.m_name = value.toUtf8().toStdString();
        else if (key == 1)
            header.m_author = value.toUtf8().toStdString();
        else
            header.m_editable = value.startsWith(QLatin1Char('1')) ? 1 : 0;
        ++key;
        header.m_bodyLine = number + 1;
    }
    // True once a name line was read.
    return key > 0;
}

}  // namespace wl
