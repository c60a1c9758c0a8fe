#include "pinyingoogletxt.h"

namespace wlconverter {

// Lines of "word frequency syllable syllable ...".
PinyinGoogleTxt::PinyinGoogleTxt() : PinyinTextImporter(true) {}

WordList PinyinGoogleTxt::loadFromUtf8Text(const std::string& text)
{
    WordList words = std::make_shared<std::vector<WordItemPtr>>();
    for (const std::string& line : splitLines(text)) {
        const std::vector<std::string> fields = splitFields(line);
        if (fields.size() < 3)
            continue;
        std::string pinyin = fields[2];
        for (size_t i = 3; i < fields.size(); ++i)
            pinyin += '\'' + fields[i];
        append(words, fields[0], pinyin);
    }
    return words;
}

}  // namespace wlconverter
