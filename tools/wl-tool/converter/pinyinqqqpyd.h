#pragma once

#include "wordlibraryimporter.h"

namespace wlconverter {

// The compressed qpyd dictionary is not read: it gives no word list.
class PinyinQQQpyd : public WordLibraryImporter {
public:
    WordList loadFromFile(const std::string& path) override;
};

}  // namespace wlconverter
