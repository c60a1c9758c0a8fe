/*
 * Parses lines of pinyin then word. A leading apostrophe is stripped, so "'ni'hao W" gives word
 * "W" with pinyin "ni'hao".
 */
#include "pinyinsougoutxt.h"

namespace wlconverter {

// Lines of "'pin'yin word".
PinyinSougouTxt::PinyinSougouTxt() : PinyinTextImporter(true) {}

void PinyinSougouTxt::readLine(const std::string& line, const Emit& emit)
{
    const std::vector<std::string> fields = splitFields(line);
    if (fields.size() < 2)
        return;
    std::string pinyin = fields[0];
    if (pinyin.front() == '\'')
        pinyin.erase(0, 1);
    if (pinyin.empty())
        return;
    emit(fields[1], pinyin);
}

}  // namespace wlconverter
