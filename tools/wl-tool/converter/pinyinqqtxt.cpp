#include "pinyinqqtxt.h"

namespace wlconverter {

// Lines of "pin'yin word frequency"; the export always carries a byte-order
// mark.
PinyinQQTxt::PinyinQQTxt() : PinyinTextImporter(false) {}

WordList PinyinQQTxt::loadFromUtf8Text(const std::string& text)
{
    WordList words = std::make_shared<std::vector<WordItemPtr>>();
    for (const std::string& line : splitLines(text)) {
        const std::vector<std::string> fields = splitFields(line);
        if (fields.size() < 2)
            continue;
        append(words, fields[1], fields[0]);
    }
    return words;
}

}  // namespace wlconverter
