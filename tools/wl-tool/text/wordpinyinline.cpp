#include "wordpinyinline.h"

#include "syllablehandler.h"
#include "wordlibformat.h"
#include "wordlibhandler.h"

#include <QRegularExpression>

#include <algorithm>

namespace wl {

namespace {

constexpr int kMaxFrequencyDigits = 9;

}  // namespace

bool WordPinyinLine::Read(const QString& line, WordPinyinLine& out)
{
    // The word holds no ASCII at all: "银行hang" stays an annotated word.
    static const QRegularExpression shape(QStringLiteral("^\\s*([^\\x00-\\x7f\\s]+)\\s+([a-z']*[a-z][a-z']*)"
                                                         "(?:\\s+(\\d{1,%1}))?\\s*$")
                                              .arg(kMaxFrequencyDigits));
    // Most lines of a big plain list hold no letter: no pattern for them.
    if (std::none_of(line.cbegin(), line.cend(), [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); }))
        return false;
    const QRegularExpressionMatch match = shape.match(line);
    if (!match.hasMatch())
        return false;
    out.m_word = match.captured(1);
    out.m_pinyin = match.captured(2);
    out.m_frequency = match.capturedRef(3).isEmpty() ? 0 : match.capturedRef(3).toInt();
    return true;
}

bool WordPinyinLine::Syllables(QStringList& out) const
{
    out.clear();
    // Each piece between the "'" on its own: the import's parse treats them
    // as fixed boundaries anyway, and a long word's pinyin stays within the
    // length that parse looks at.
    for (const QString& piece : m_pinyin.split(QLatin1Char('\''), Qt::SkipEmptyParts)) {
        const QByteArray bytes = piece.toLatin1();
        if (bytes.size() > SyllableHandler::MAX_PINYIN_LENGTH)
            return false;
        tagSYLLABLE codes[WORDLIB_MAX_COUNT];
        const int count = SyllableHandler::ParsePinYinStringReverse(bytes.constData(), codes, WORDLIB_MAX_COUNT, 0, 0);
        if (count == 0 || out.size() + count > WORDLIB_MAX_COUNT)
            return false;
        for (int i = 0; i < count; ++i)
            out << QString::fromStdString(WordLibHandler::PlainSyllableText(codes[i]));
    }
    return !out.isEmpty() && out.size() == m_word.toUcs4().size();
}

}  // namespace wl
