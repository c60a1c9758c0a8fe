#include "pinyinbaidutxt.h"

namespace wlconverter {

// Lines of "word pinyin' frequency", the pinyin ending in "'"; the export
// always carries a byte-order mark.
PinyinBaiduTxt::PinyinBaiduTxt() : PinyinTextImporter(false) {}

void PinyinBaiduTxt::readLine(const std::string& line, const Emit& emit)
{
    const std::vector<std::string> fields = splitFields(line);
    if (fields.size() < 2)
        return;
    std::string pinyin = fields[1];
    if (pinyin.back() == '\'')
        pinyin.pop_back();
    if (pinyin.empty())
        return;
    emit(fields[0], pinyin);
}

}  // namespace wlconverter
