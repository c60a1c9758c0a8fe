#include "pinyinsougoutxt.h"

namespace wlconverter {

// Lines of "'pin'yin word".
PinyinSougouTxt::PinyinSougouTxt() : PinyinTextImporter(true) {}

WordList PinyinSougouTxt::loadFromUtf8Text(const std::string& text)
{
    WordList words = std::make_shared<std::vector<WordItemPtr>>();
    for (const std::string& line : splitLines(text)) {
        const std::vector<std::string> fields = splitFields(line);
        if (fields.size() < 2)
            continue;
        std::string pinyin = fields[0];
        if (pinyin.front() == '\'')
            pinyin.erase(0, 1);
        if (pinyin.empty())
            continue;
        append(words, fields[1], pinyin);
    }
    return words;
}

}  // namespace wlconverter
