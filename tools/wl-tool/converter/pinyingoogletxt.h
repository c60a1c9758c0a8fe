#pragma once

#include "pinyintextimporter.h"

namespace wlconverter {

class PinyinGoogleTxt : public PinyinTextImporter {
public:
    PinyinGoogleTxt();
    WordList loadFromUtf8Text(const std::string& text) override;
};

}  // namespace wlconverter
