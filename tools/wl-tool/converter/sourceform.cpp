/*
 * Decides once how a user's text file will be read. The source is opened as a regular file, and
 * content that is neither UTF-16 with a byte-order mark nor NUL-free valid UTF-8 is rejected. The
 * first two lines that could hold a word then pick template, converted export (possibly after a
 * title line) or line-by-line reading.
 */
#include "sourceform.h"

#include "textlines.h"
#include "textoutput.h"
#include "wordlibraryconverter.h"

#include <QFile>
#include <QTextCodec>

#include <vector>


namespace wl {

namespace {

constexpr qint64 kReadBlock = 1 << 16;
// Lines looked at for the form: a title line and the first line of the
// export after it.
constexpr int kFormLines = 2;

// UTF-8 throughout, without NUL bytes (a picture or a UTF-16 file without
// its byte-order mark is no word list).
bool IsUtf8Text(QFile& file)
{
    QTextCodec::ConverterState state;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    while (!file.atEnd()) {
        // Blocks of 64 KiB are decoded with one running converter state, so a multi-byte sequence
        // split across two blocks is still valid.
        const QByteArray block = file.read(kReadBlock);
        if (block.isEmpty() || block.contains('\0'))
            return false;
        utf8->toUnicode(block.constData(), block.size(), &state);
        if (state.invalidChars > 0)
            return false;
    }
    // Characters left over mean the file ends in the middle of a sequence.
    return state.remainingChars == 0;
}

bool IsUtf16(QFile& file)
{
    const QByteArray head = file.peek(2);
    // peek leaves the position alone, and when this is true the short-circuit skips the UTF-8
    // scan.
    return head == "\xFF\xFE" || head == "\xFE\xFF";
}

bool CouldHoldWord(const QString& line)
{
    const QString trimmed = line.trimmed();
    // Blank lines and lines starting with '#' or ';' are not counted as lines that could hold a
    // word.
    return !trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')) && !trimmed.startsWith(QLatin1Char(';'));
}

bool HasExportMarks(const QString& line)
{
    return wlconverter::WordLibraryConverter::getWordLibraryImporter(line) != nullptr;
}

}  // namespace

bool SourceForm::OpenSource(QFile& file, const std::string& path)
{
    return TextOutput::OpenForReading(file, path);
}

SourceForm SourceForm::Decide(const std::string& path)
{
    SourceForm form;
    QFile file;
    if (!OpenSource(file, path))
        return form;
    if (!IsUtf16(file) && !IsUtf8Text(file)) {
        form.m_kind = Kind::NotText;
        return form;
    }
    // The UTF-8 scan read to the end, so the file is rewound before lines are read.
    file.seek(0);
    struct Line {
        QString text;
        int number;
    };
    std::vector<Line> first;
    TextLines lines(&file);
    QString line;
    // number counts every line read, skipped ones included, so positions are real: a blank line, a
    // title, then the export gives title 2 and start 3.
    for (int number = 1; first.size() < kFormLines && lines.Next(line); ++number) {
        if (CouldHoldWord(line))
            first.push_back({line, number});
    }
    if (first.empty()) {
        form.m_kind = Kind::Empty;
        return form;
    }
    form.m_kind = Kind::Lines;
    if (first[0].text.trimmed().startsWith(QStringLiteral("名称="))) {
        form.m_kind = Kind::Template;
    } else if (HasExportMarks(first[0].text)) {
        form.m_kind = Kind::Converted;
        form.m_startLine = first[0].number;
    } else if (first.size() > 1 && HasExportMarks(first[1].text)) {
        form.m_kind = Kind::Converted;
        form.m_startLine = first[1].number;
        form.m_title = first[0].text;
        form.m_titleNumber = first[0].number;
    }
    return form;
}

}  // namespace wl
