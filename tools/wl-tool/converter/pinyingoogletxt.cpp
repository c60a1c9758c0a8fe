/*
 * Each line gives its first field as the word, and its syllables as the pinyin.
 */
#include "pinyingoogletxt.h"

namespace wlconverter {

// Lines of "word frequency syllable syllable ...".
PinyinGoogleTxt::PinyinGoogleTxt() : PinyinTextImporter(true) {}

void PinyinGoogleTxt::readLine(const std::string& line, const Emit& emit)
{
    const std::vector<std::string> fields = splitFields(line);
    if (fields.size() < 3)
        return;
    std::string pinyin = fields[2];
    // Syllables from the third field onward are joined with apostrophes, so "W 5 ni hao" gives
    // "ni'hao". The frequency field is dropped.
    for (size_t i = 3; i < fields.size(); ++i)
        pinyin += '\'' + fields[i];
    emit(fields[0], pinyin);
}

}  // namespace wlconverter
