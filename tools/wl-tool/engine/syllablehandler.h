#pragma once

#include "syllabletable.h"
#include "wordlibformat.h"

#include <string>

namespace wl {

// The syllable code table and the two pinyin parses that turn the pinyin of
// a text word list into codes.
class SyllableHandler {
public:
    SyllableHandler();

    int GetSyllableMapCount() const { return m_count; }
    tagSYLLABLEMAP GetSyllableMap(int i) const;

    // Text of a code; the result is always terminated inside `room` bytes.
    // Returns the number of bytes written before the terminator.
    static int GetSyllableString(tagSYLLABLE code, char* out, int room, int marked);
    static std::string SyllableText(tagSYLLABLE code, int marked = 0);

    static int GetLegalPinYinLength(const char* s);
    static int IsLegalPinYin(const char* s);
    static int GetTone(const char* p);
    static int GetSyllable(const char* s, tagSYLLABLE* out, int* used, int flags);

    // A pinyin of more than WORDLIB_MAX_COUNT syllables gives 0, so `out`
    // needs room for min(room, WORDLIB_MAX_COUNT) codes. The reverse parse
    // stores the last syllable first.
    static int ProcessParse(const char* s, tagSYLLABLE* out, int room, int flags);
    static int ProcessParseReverse(const char* s, tagSYLLABLE* out, int room, int flags);
    static int ParsePinYinStringReverse(const char* s, tagSYLLABLE* out, int room, int flags, int);

    // Longest pinyin the parses look at.
    static constexpr int MAX_PINYIN_LENGTH = 64;
    // The length of the code's plain text when that text, as a piece of a
    // pinyin whose pieces are all such texts joined by "'" (MAX_PINYIN_LENGTH
    // bytes at most), is parsed back as exactly this code; else 0. The
    // rebuilds use it to skip the text of words that read back unchanged.
    static int WholeSyllableLength(tagSYLLABLE code);

    static int CompareSyllables(const tagSYLLABLE* a, const tagSYLLABLE* b, int count, int);

    static const char* const con_to_string[CON_COUNT];
    static const char* const vow_to_string[VOW_COUNT];
    static const char* tone_to_string(int tone);

    // Index of the first table row with this initial and final, or -1.
    static int FirstRowOf(int con, int vow);

private:
    int m_count;
};

}  // namespace wl
