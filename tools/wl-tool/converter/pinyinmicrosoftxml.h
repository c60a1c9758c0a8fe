#pragma once

#include "wordlibraryimporter.h"

namespace wlconverter {

// The XML user-dictionary export: "ns1:DictionaryEntry" elements holding the
// toned input string, the word and an "exist" mark.
class PinyinMicrosoftXML : public WordLibraryImporter {
public:
    WordList loadFromFile(const std::string& path) override;

    // "zhong1 guo2" -> "zhong'guo": split at single spaces, one final tone
    // digit dropped from each piece.
    static std::string pinyinFromInputString(const std::string& input);
};

}  // namespace wlconverter
