#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wlconverter {

// One word read from another input method's export.
class WordItem {
public:
    WordItem() = default;
    WordItem(std::string word, std::string pinyin, int32_t frequency, bool flag);

    // word, pinyin, frequency and flag (0 or 1), separated by tabs.
    std::string toString() const;

    std::string word;    // UTF-8
    std::string pinyin;  // syllables joined by "'"
    int32_t frequency = 0;
    bool flag = false;
};

using WordItemPtr = std::shared_ptr<WordItem>;
using WordList = std::shared_ptr<std::vector<WordItemPtr>>;

}  // namespace wlconverter
