#pragma once

#include "pinyintextimporter.h"

namespace wlconverter {

class PinyinSougouTxt : public PinyinTextImporter {
public:
    PinyinSougouTxt();
    WordList loadFromUtf8Text(const std::string& text) override;
};

}  // namespace wlconverter
