#pragma once

#include <QChar>
#include <QString>

// The abbreviation rule of custom phrases, with the message of the first
// rule an abbreviation breaks.
class PhraseValidator {
public:
    static bool IsValidAbbr(const QString& abbr, QString& message);
    static bool IsEnglishChar(QChar ch);
};
