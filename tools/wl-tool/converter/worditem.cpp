/*
 * Builds a word item from moved-in strings and writes it as one tab-separated line, with the flag
 * shown as 1 or 0.
 */
#include "worditem.h"

#include <utility>

namespace wlconverter {

WordItem::WordItem(std::string word, std::string pinyin, int32_t frequency, bool flag)
    : word(std::move(word)), pinyin(std::move(pinyin)), frequency(frequency), flag(flag)
{
}

std::string WordItem::toString() const
{
    return word + '\t' + pinyin + '\t' + std::to_string(frequency) + '\t' + (flag ? '1' : '0');
}

}  // namespace wlconverter
