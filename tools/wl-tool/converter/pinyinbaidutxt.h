#pragma once

#include "pinyintextimporter.h"

namespace wlconverter {

class PinyinBaiduTxt : public PinyinTextImporter {
public:
    PinyinBaiduTxt();
    WordList loadFromUtf8Text(const std::string& text) override;
};

}  // namespace wlconverter
