#pragma once

#include "wordlibraryexporter.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace wlconverter {

// Our own text word list: the three header lines and one "word pinyin
// frequency" line per word, UTF-8, CR LF.
class PinyinTesselTxt : public WordLibraryExporter {
public:
    void saveToFile(const WordList& words, const std::string& path, bool withHeader) override;

    static void writeHeader(std::ostream& out);
    static void writeWord(std::ostream& out, const std::string& word, const std::string& pinyin, int32_t frequency);

    // A UTF-16LE copy (with byte-order mark) of a text word list in UTF-16LE
    // or UTF-8 with byte-order mark. A file already in UTF-16LE is its own
    // copy; otherwise the copy is written into `outputDirectory`, under the
    // file's own name. Throws for any other encoding.
    static std::string changeFileEncodingToUtf16LE(const std::string& path, const std::string& outputDirectory);
    // The same with a private run directory of its own (see ConversionDir)
    // for the copy; it stays as long as this process runs.
    static std::string changeFileEncodingToUtf16LE(const std::string& path);
};

}  // namespace wlconverter
