/*
 * Builds word-library bytes in memory for the merge tests. Syllable and Pinyin turn pinyin text
 * into syllable codes, MakeWord and the random generators produce Word lists, and BuildLibrary
 * places each word through WordLibPlacement into a WordLibBuffer. It then clears the valid flag of
 * words marked invalid and returns only the used size. RandomWords draws from small fixed
 * vocabularies with a caller-seeded generator, so one seed always gives the same words.
 * ItemOffsets walks the pages of built bytes, and WriteFile and ReadFile move bytes to and from
 * disk.
 */
#include "mergefixture.h"

#include "syllablehandler.h"
#include "wordlibbuffer.h"
#include "wordlibplacement.h"

#include <QFile>

#include <algorithm>
#include <cstring>

using namespace wl;

namespace mergetest {

// The longest listed initial that prefixes the text wins, and con stays 0 when none matches:
// "zhong" matches both "z" and "zh", so rest becomes 2 and the final is "ong", while "an" keeps
// con 0 and the whole text as final. Text whose remainder is not a listed final aborts the test
// run.
tagSYLLABLE Syllable(const char* text, int tone)
{
    const std::string s(text);
    int con = 0;
    size_t rest = 0;
    for (int c = 1; c < WORDLIB_INDEX_INITIALS; ++c) {
        const std::string initial = SyllableHandler::con_to_string[c];
        if (s.compare(0, initial.size(), initial) == 0 && initial.size() > rest) {
            con = c;
            rest = initial.size();
        }
    }
    const std::string final = s.substr(rest);
    // The last two entries of the final table are never matched here.
    for (int v = 0; v < VOW_COUNT - 2; ++v) {
        if (final == SyllableHandler::vow_to_string[v])
            return tagSYLLABLE::make(con, v, tone);
    }
    qFatal("not a syllable: %s", text);
    return tagSYLLABLE{0};
}

std::vector<tagSYLLABLE> Pinyin(const char* pinyin)
{
    std::vector<tagSYLLABLE> codes;
    // Each apostrophe-separated part becomes one code with tone 0, so "zhong'guo" gives two codes
    // in order.
    for (const QByteArray& part : QByteArray(pinyin).split('\''))
        codes.push_back(Syllable(part.constData()));
    return codes;
}

Word MakeWord(const QString& hz, const char* pinyin, int frequency, bool valid)
{
    return Word{hz, Pinyin(pinyin), frequency, valid};
}

QByteArray BuildLibrary(const std::vector<Word>& words, const QString& name)
{
    WordLibBuffer buffer;
    // One page per word plus 600 spare pages beyond the empty file, so 3 words reserve
    // WORDLIB_EMPTY_FILE_SIZE plus 603 pages.
    const int64_t room = WORDLIB_EMPTY_FILE_SIZE + int64_t(WORDLIB_PAGE_SIZE) * (int64_t(words.size()) + 600);
    if (!buffer.allocate(room))
        qFatal("no memory for a test library");
    const std::u16string title = name.toStdU16String();
    // The name and the author are passed as zero-terminated UTF-16 units.
    std::vector<HZ> nameUnits(title.begin(), title.end());
    nameUnits.push_back(0);
    const std::vector<HZ> author = {u'测', u'试', 0};
    WordLibPlacement::InitEmptyHeader(buffer.lib(), nameUnits.data(), author.data(), 1);
    for (const Word& word : words) {
        const std::u16string hz = word.hz.toStdU16String();
        tagWORDLIB* lib = buffer.lib();
        // A word that AddItem refuses is skipped entirely, including the invalid-flag step below.
        if (!WordLibPlacement::AddItem(lib, buffer.size(), reinterpret_cast<const HZ*>(hz.data()),
                                       static_cast<int>(hz.size()), word.syllables.data(),
                                       static_cast<int>(word.syllables.size()), word.frequency))
            continue;
        if (word.valid)
            continue;
        // The word just added is taken to be the last item of the last page in the chain of its
        // first two syllables. Its valid flag is cleared there and it no longer counts in
        // word_count.
        const int cell = *PageIndexCell(lib, word.syllables[0], word.syllables[1]);
        tagPAGE* page = lib->page(WordLibPlacement::LastPageOfChain(lib, cell));
        const int length = GetItemLength(static_cast<int>(hz.size()), static_cast<int>(word.syllables.size()));
        reinterpret_cast<tagWORDITEM*>(page->data + page->data_length - length)->setValid(0);
        lib->word_count -= 1;
    }
    // Only LibrarySize bytes are returned, not the whole reserved room.
    return QByteArray(reinterpret_cast<const char*>(buffer.data()),
                      static_cast<int>(WordLibPlacement::LibrarySize(buffer.lib())));
}

namespace {

const char* const kFirst[] = {"zhong", "yin", "ni", "nan", "shi", "xi", "an", "de"};
const char* const kOther[] = {"guo", "hang", "heng", "hao", "hai", "jie", "an", "le", "gu", "hua", "ren", "min"};
// Tone 0 appears three times in seven, so a drawn tone is often still none.
const int kTones[] = {0, 0, 0, 1, 2, 4, 8};
const char* const kEvery[] = {"an", "ba", "ci", "chu", "da", "fa", "ge", "he", "ji", "ke", "li", "ma",
                              "ne", "po", "qi", "ri", "su", "shi", "ta", "wu", "xi", "ya", "zi", "zhi"};

// Returns 0 to n-1 and needs n greater than 0.
int Pick(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

Word FreshWord(std::mt19937& rng, const RandomProfile& profile)
{
    Word word;
    // Usually 2 syllables, 2 to 4 in 30 percent of words, and 5 to 32 (5 plus 0..27) for
    // longPercent of words.
    int syllables = 2 + (Pick(rng, 100) < 30 ? Pick(rng, 3) : 0);
    if (Pick(rng, 100) < profile.longPercent)
        syllables = 5 + Pick(rng, 28);
    const auto first = [&] { return profile.everyInitial ? kEvery[Pick(rng, 24)] : kFirst[Pick(rng, 8)]; };
    const auto other = [&] { return profile.everyInitial ? kEvery[Pick(rng, 24)] : kOther[Pick(rng, 12)]; };
    word.syllables.push_back(Syllable(first(), Pick(rng, 100) < 20 ? kTones[Pick(rng, 7)] : 0));
    for (int i = 1; i < syllables; ++i)
        word.syllables.push_back(Syllable(other(), Pick(rng, 100) < 10 ? kTones[Pick(rng, 7)] : 0));
    int characters = syllables;
    // In 5 percent of words the character count is one above or below the syllable count, clamped
    // to the allowed range.
    if (Pick(rng, 100) < 5)
        characters = std::min(WORDLIB_MAX_COUNT, std::max(WORDLIB_MIN_COUNT, syllables + (Pick(rng, 2) ? 1 : -1)));
    for (int i = 0; i < characters; ++i)
        word.hz.append(QChar(0x4E00 + Pick(rng, profile.charCount)));
    word.frequency = Pick(rng, 100) < 5 ? WORDLIB_MAX_FREQUENCY : Pick(rng, 5000);
    return word;
}

// Another reading of an earlier word: other tones, another final of the
// second syllable, another frequency, or the same word again.
Word Variant(std::mt19937& rng, Word word)
{
    // The word is taken by value, so the earlier word in the list stays unchanged. Case 1 assumes
    // a second syllable, which FreshWord always gives, and the new second syllable has no tone.
    switch (Pick(rng, 4)) {
    case 0: {
        tagSYLLABLE& s = word.syllables[static_cast<size_t>(Pick(rng, static_cast<int>(word.syllables.size())))];
        s.set(s.con(), s.vow(), kTones[Pick(rng, 7)]);
        break;
    }
    case 1: {
        tagSYLLABLE& s = word.syllables[1];
        s = Syllable(s.con() == 7 ? (Pick(rng, 2) ? "hang" : "heng") : kOther[Pick(rng, 12)]);
        break;
    }
    case 2:
        word.frequency = Pick(rng, 6000);
        break;
    default:
        break;
    }
    return word;
}

}  // namespace

std::vector<Word> RandomWords(std::mt19937& rng, const RandomProfile& profile)
{
    std::vector<Word> words;
    words.reserve(static_cast<size_t>(profile.count));
    for (int i = 0; i < profile.count; ++i) {
        // A variant needs an earlier word. Every word, fresh or variant, draws its valid flag
        // afresh.
        Word word = (!words.empty() && Pick(rng, 100) < profile.repeatPercent)
                        ? Variant(rng, words[static_cast<size_t>(Pick(rng, static_cast<int>(words.size())))])
                        : FreshWord(rng, profile);
        word.valid = Pick(rng, 100) >= profile.invalidPercent;
        words.push_back(word);
    }
    return words;
}

// Every word reads "zhong'guo", and the two characters encode i / 200 and i % 200, so words stay
// distinct. For example, i = 3599 gives U+4E11 and U+60C7 with frequency firstFrequency + 3599.
std::vector<Word> OneChainWords(int count, int firstFrequency)
{
    std::vector<Word> words;
    for (int i = 0; i < count; ++i) {
        Word word;
        word.syllables = Pinyin("zhong'guo");
        word.hz.append(QChar(0x4E00 + i / 200));
        word.hz.append(QChar(0x6000 + i % 200));
        word.frequency = firstFrequency + i;
        words.push_back(word);
    }
    return words;
}

// QByteArray::data() detaches a shared array, so edits through this pointer reach only these
// bytes.
tagWORDLIB* Lib(QByteArray& bytes) { return reinterpret_cast<tagWORDLIB*>(bytes.data()); }

std::vector<int> ItemOffsets(const QByteArray& bytes)
{
    std::vector<int> offsets;
    const auto* lib = reinterpret_cast<const tagWORDLIB*>(bytes.constData());
    for (int n = 0; n < lib->page_count; ++n) {
        const tagPAGE* page = lib->page(n);
        int offset = 0;
        // Items are read in storage order, each advancing by its own length.
        while (offset < page->data_length) {
            const auto* item = reinterpret_cast<const tagWORDITEM*>(page->data + offset);
            offsets.push_back(WORDLIB_HEADER_SIZE + WORDLIB_PAGE_SIZE * n + 16 + offset);
            offset += item->length();
        }
    }
    return offsets;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray ReadFile(const QString& path, bool* exists)
{
    QFile file(path);
    const bool open = file.open(QIODevice::ReadOnly);
    // exists reports whether the file opened. A missing file returns an empty array.
    if (exists)
        *exists = open;
    return open ? file.readAll() : QByteArray();
}

}  // namespace mergetest
