#include "pinyinqqtxt.h"

namespace wlconverter {

// Lines of "pin'yin word frequency"; the export always carries a byte-order
// mark.
PinyinQQTxt::PinyinQQTxt() : PinyinTextImporter(false) {}

void PinyinQQTxt::readLine(const std::string& line, const Emit& emit)
{
    const std::vector<std::string> fields = splitFields(line);
    if (fields.size() < 2)
        return;
    emit(fields[1], fields[0]);
}

}  // namespace wlconverter
