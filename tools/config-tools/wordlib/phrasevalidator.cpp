/*
 * Checks a phrase abbreviation. It may have at most 15 characters and must start with an ASCII
 * letter. After that come ASCII letters and underscores, with digits allowed only after an
 * underscore has appeared. The last character may also be ':' or '_'. The first rule broken sets
 * its message and returns false.
 */
#include "phrasevalidator.h"

namespace {

constexpr int kMaxAbbrLength = 15;

// "0" to "9" and, above ASCII, every Unicode decimal digit (full-width ones).
bool IsDigit(QChar ch)
{
    if (ch.unicode() < 0x80)
        return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    return ch.category() == QChar::Number_DecimalDigit;
}

} // namespace

bool PhraseValidator::IsEnglishChar(QChar ch)
{
    return (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'));
}

bool PhraseValidator::IsValidAbbr(const QString& abbr, QString& message)
{
    if (abbr.size() > kMaxAbbrLength) {
        message = QStringLiteral("短语名称长度超过15个字符！");
        return false;
    }
    if (abbr.isEmpty() || !IsEnglishChar(abbr.at(0))) {
        message = QStringLiteral("短语名称未以英文字母开头！");
        return false;
    }
    bool underscoreSeen = false;
    // The loop skips the first and last characters, which have their own checks. "ab_12" passes,
    // while "ab1c" fails at the '1'.
    for (int i = 1; i < abbr.size() - 1; ++i) {
        const QChar ch = abbr.at(i);
        if (ch == QLatin1Char('_')) {
            underscoreSeen = true;
        } else if (!IsEnglishChar(ch) && !(IsDigit(ch) && underscoreSeen)) {
            message = QStringLiteral("短语名称中含有非法字符！");
            return false;
        }
    }
    // A one-character abbreviation has no separate last character to check, because its only
    // character already passed the first-letter rule.
    if (abbr.size() > 1) {
        const QChar last = abbr.at(abbr.size() - 1);
        const bool ok = IsEnglishChar(last) || last == QLatin1Char(':') || last == QLatin1Char('_')
            || (IsDigit(last) && underscoreSeen);
        if (!ok) {
            message = QStringLiteral("短语名称最后一个字符不合法！");
            return false;
        }
    }
    return true;
}
