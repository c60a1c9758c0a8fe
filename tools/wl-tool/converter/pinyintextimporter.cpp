/*
 * Turns the plain-text exports into word lists. readText reads the whole file and picks the
 * encoding from its byte-order mark. forEachWord cuts the text at CR and LF and hands each
 * non-empty line to the subclass's readLine. loadFromUtf8Text collects each emitted word and
 * pinyin pair with the fixed frequency.
 */
#include "pinyintextimporter.h"

#include "convertererror.h"
#include "utilsfile.h"
#include "utilsstring.h"

#include <stdexcept>

namespace wlconverter {

std::string PinyinTextImporter::readText(const std::string& path) const
{
    std::string bytes;
    if (!utils::File::readRegularFile(utils::File::adaptPath(path), bytes))
        throw std::runtime_error(error::kCannotOpen);
    // Fewer than two bytes cannot hold a byte-order mark, so the file is refused before any byte
    // is inspected.
    if (bytes.size() < 2)
        throw std::runtime_error(error::kInvalidFile);
    const auto byte = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (byte(0) == 0xFF && byte(1) == 0xFE)
        return utils::String::MB2UTF8(
            utils::String::WC2UTF8(utils::String::FromUTF16LE(bytes.data() + 2, bytes.size() - 2)));
    // The size test makes sure all three bytes of the UTF-8 mark exist before they are read.
    if (bytes.size() > 2 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        bytes.erase(0, 3);
        return utils::String::MB2UTF8(bytes);
    }
    // Without a mark, only importers constructed with plainUtf8 true read the bytes; the rest
    // throw kInvalidFile.
    if (m_plainUtf8)
        return utils::String::MB2UTF8(bytes);
    throw std::runtime_error(error::kInvalidFile);
}

WordList PinyinTextImporter::loadFromFile(const std::string& path) { return loadFromUtf8Text(readText(path)); }

WordList PinyinTextImporter::loadFromUtf8Text(const std::string& text)
{
    WordList words = std::make_shared<std::vector<WordItemPtr>>();
    forEachWord(text, [&words](const std::string& word, const std::string& pinyin) { append(words, word, pinyin); });
    return words;
}

void PinyinTextImporter::forEachWord(const std::string& text, const Emit& emit)
{
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        // Both CR and LF end a piece, so CR LF leaves an empty piece between them, which the end >
        // start test drops: "a\r\nb" yields "a" and "b".
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            line.assign(text, start, end - start);
            readLine(line, emit);
        }
        // After the final piece, start becomes size + 1, which ends the loop.
        start = end + 1;
    }
}

std::vector<std::string> PinyinTextImporter::splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> PinyinTextImporter::splitFields(const std::string& line)
{
    static const char* const kSpace = " \t\v\f\r\n";
    std::vector<std::string> fields;
    // Runs of white space separate fields and leading or trailing runs are ignored, so "  a  b "
    // gives "a" and "b", and a blank line gives no fields.
    size_t start = line.find_first_not_of(kSpace);
    while (start != std::string::npos) {
        size_t end = line.find_first_of(kSpace, start);
        if (end == std::string::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(kSpace, end);
    }
    return fields;
}

void PinyinTextImporter::append(WordList& words, const std::string& word, const std::string& pinyin)
{
    words->push_back(std::make_shared<WordItem>(word, pinyin, kFrequency, false));
}

}  // namespace wlconverter
