#include "pinyinbaidutxt.h"

namespace wlconverter {

// Lines of "word pinyin' frequency", the pinyin ending in "'"; the export
// always carries a byte-order mark.
PinyinBaiduTxt::PinyinBaiduTxt() : PinyinTextImporter(false) {}

WordList PinyinBaiduTxt::loadFromUtf8Text(const std::string& text)
{
    WordList words = std::make_shared<std::vector<WordItemPtr>>();
    for (const std::string& line : splitLines(text)) {
        const std::vector<std::string> fields = splitFields(line);
        if (fields.size() < 2)
            continue;
        std::string pinyin = fields[1];
        if (pinyin.back() == '\'')
            pinyin.pop_back();
        if (pinyin.empty())
            continue;
        append(words, fields[0], pinyin);
    }
    return words;
}

}  // namespace wlconverter
