#pragma once

#include "wordlibraryimporter.h"

#include <cstdint>
#include <map>

namespace wlconverter {

class ByteReader;

// The binary cell dictionary: a header of descriptive texts, a table of
// syllables and groups of words sharing one reading. Every length and count
// comes from the file and is checked against its size; a file that does not
// hold what it announces is refused as a whole.
class PinyinSougouScel : public WordLibraryImporter {
public:
    WordList loadFromFile(const std::string& path) override;

    // Reads one group of words at the reader's position and appends its
    // words. False when the group is framed correctly but unusable (a
    // syllable index missing from the table): it is skipped. Throws when the
    // group runs past the end of the file.
    bool readAPinyinWord(ByteReader& stream, WordList& words);

    static constexpr size_t kNameOffset = 304;
    static constexpr size_t kCategoryOffset = 824;
    static constexpr size_t kDescriptionOffset = 1344;
    static constexpr size_t kSampleOffset = 3392;
    static constexpr size_t kPinyinTableOffset = 5440;
    static constexpr size_t kWordDataOffsetD = 9768;
    static constexpr size_t kWordDataOffsetE = 9924;

private:
    void printHeader(const ByteReader& stream) const;
    void readPinyinTable(ByteReader& stream, size_t end);

    std::map<uint16_t, std::string> m_pinyin;
};

}  // namespace wlconverter
