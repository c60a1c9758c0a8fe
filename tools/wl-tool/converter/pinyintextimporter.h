#pragma once

#include "wordlibraryimporter.h"

#include <functional>
#include <string>
#include <vector>

namespace wlconverter {

// What the plain-text exports share: the file is read whole, its byte-order
// mark decides the encoding, and the UTF-8 text is read line by line.
class PinyinTextImporter : public WordLibraryImporter {
public:
    using Emit = std::function<void(const std::string& word, const std::string& pinyin)>;

    WordList loadFromFile(const std::string& path) override;
    WordList loadFromUtf8Text(const std::string& text);
    // The file's text in UTF-8, its byte-order mark read; throws as
    // loadFromFile does.
    std::string readText(const std::string& path) const;
    // Each word of the text as it is read, without a list of them all:
    // a big export is converted in little memory.
    void forEachWord(const std::string& text, const Emit& emit);

    static constexpr int32_t kFrequency = 100000;

protected:
    // A file that starts with neither FF FE nor EF BB BF: read as UTF-8 when
    // true, refused as "invalid file!" when false.
    explicit PinyinTextImporter(bool plainUtf8) : m_plainUtf8(plainUtf8) {}

    // The word of one line (a piece between CR and LF characters, never
    // empty), if it has one.
    virtual void readLine(const std::string& line, const Emit& emit) = 0;
    // The pieces between CR and LF characters; empty pieces are dropped.
    static std::vector<std::string> splitLines(const std::string& text);
    // The fields of a line separated by runs of white space.
    static std::vector<std::string> splitFields(const std::string& line);
    static void append(WordList& words, const std::string& word, const std::string& pinyin);

private:
    bool m_plainUtf8;
};

}  // namespace wlconverter
