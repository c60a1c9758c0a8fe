#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace wl {

// A line of a word list that gives a word with its pinyin: the word, white
// space, the syllables (joined by "'" or written together), and perhaps
// white space and the frequency. Lists exported by other programs and
// written by hand come in this shape, with or without the frequency.
class WordPinyinLine {
public:
    // False when the line has another shape (then it is read as an
    // annotated word: hanzi, with pinyin only where the user wrote it).
    static bool Read(const QString& line, WordPinyinLine& out);

    const QString& word() const { return m_word; }
    const QString& pinyin() const { return m_pinyin; }
    // 0 when the line gave none.
    int32_t frequency() const { return m_frequency; }
    // The syllables the import reads from the pinyin, one per character of
    // the word; false when they do not give one syllable per character.
    bool Syllables(QStringList& out) const;

private:
    QString m_word;
    QString m_pinyin;
    int32_t m_frequency = 0;
};

}  // namespace wl
