#pragma once
// Libraries for the merge tool's tests, built in memory by the engine's
// placement rule: chosen words, seeded random words with the features that
// decide what counts as one word (tones, near-equal finals, repeated words,
// cleared valid flags), and the raw edits that give layouts of other writers.

#include "wordlibformat.h"

#include <QByteArray>
#include <QString>

#include <random>
#include <vector>

namespace mergetest {

struct Word {
    QString hz;
    std::vector<wl::tagSYLLABLE> syllables;
    int frequency = 0;
    bool valid = true;
};

// The code of one syllable text ("zhong", "an"), with tone bits.
wl::tagSYLLABLE Syllable(const char* text, int tone = 0);
// "zhong'guo" -> codes, without tones.
std::vector<wl::tagSYLLABLE> Pinyin(const char* pinyin);
Word MakeWord(const QString& hz, const char* pinyin, int frequency, bool valid = true);

// The bytes of a library holding `words` in this order (as written back:
// 3072 + 1024 x pages), items of invalid words with their valid flag clear.
// Words the placement refuses are left out.
QByteArray BuildLibrary(const std::vector<Word>& words, const QString& name = QStringLiteral("测试词库"));

// Seeded random words over a small vocabulary, so that equal and nearly
// equal words are frequent.
struct RandomProfile {
    int count = 3000;
    int repeatPercent = 25;    // a word again, perhaps with other tones, final or frequency
    int invalidPercent = 10;   // valid flag cleared
    int charCount = 24;        // distinct characters to draw from
    int longPercent = 4;       // words of 5 to 32 syllables
    bool everyInitial = false; // syllables of all 24 initials instead of a few
};
std::vector<Word> RandomWords(std::mt19937& rng, const RandomProfile& profile);

// Words all in one chain with the same whole first syllable and syllable
// count: `count` of them, distinct, so a lookup sees more than 3000
// candidates when count > 3000.
std::vector<Word> OneChainWords(int count, int firstFrequency = 1);

// Raw access to a library's bytes.
wl::tagWORDLIB* Lib(QByteArray& bytes);
// Offsets (in the bytes) of every item in storage order.
std::vector<int> ItemOffsets(const QByteArray& bytes);

bool WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path, bool* exists = nullptr);

}  // namespace mergetest
