#pragma once

#include "pinyintextimporter.h"

namespace wlconverter {

class PinyinQQTxt : public PinyinTextImporter {
public:
    PinyinQQTxt();
    WordList loadFromUtf8Text(const std::string& text) override;
};

}  // namespace wlconverter
