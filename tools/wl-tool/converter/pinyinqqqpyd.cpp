/*
 * Yields no word list: null for any path.
 */
#include "pinyinqqqpyd.h"

namespace wlconverter {

WordList PinyinQQQpyd::loadFromFile(const std::string&)
{
    return nullptr;
}

}  // namespace wlconverter
