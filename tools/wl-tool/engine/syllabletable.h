#pragma once

#include <cstdint>

namespace wl {

constexpr int SYLLABLE_MAP_COUNT = 460;

// One row of the syllable table: the pinyin text, its code without tone,
// the fuzzy-pinyin mask (only for syllables that exist as fuzzy variants) and
// the text with the tone marks of tones 1 to 4 in UTF-8 (empty where the
// syllable has none).
struct tagSYLLABLEMAP {
    char pinyin[8];
    int pinyin_length;
    uint16_t syllable;
    int fuzzy_flag;
    char tone_forms[4][8];
};

// Sorted by the bytes of `pinyin`, so it can be searched by bisection.
extern const tagSYLLABLEMAP g_syllable_map[SYLLABLE_MAP_COUNT];

}  // namespace wl
