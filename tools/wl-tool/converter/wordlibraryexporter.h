#pragma once

#include "worditem.h"

#include <string>

namespace wlconverter {

// Writes a word list in one format; failures throw std::runtime_error.
class WordLibraryExporter {
public:
    virtual ~WordLibraryExporter();
    virtual void saveToFile(const WordList& words, const std::string& path, bool withHeader) = 0;
};

}  // namespace wlconverter
