#pragma once

namespace wl {

// Finds the row of a pinyin text in the syllable table (g_syllable_map) by a
// hash of its bytes: the parses ask for every split of every pinyin, so this
// runs several times per syllable of an imported word list.
class SyllableTextTable {
public:
    // The row whose text is exactly the `len` bytes at `text`, or -1.
    static int Find(const char* text, int len);
};

}  // namespace wl
