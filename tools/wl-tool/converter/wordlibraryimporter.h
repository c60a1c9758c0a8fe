#pragma once

#include "worditem.h"

#include <string>

namespace wlconverter {

// Reads one export format into a word list; failures throw
// std::runtime_error. A null list means the format gives no words.
class WordLibraryImporter {
public:
    virtual ~WordLibraryImporter();
    virtual WordList loadFromFile(const std::string& path) = 0;
};

}  // namespace wlconverter
