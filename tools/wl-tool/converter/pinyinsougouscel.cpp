/*
 * Reads the binary cell dictionary from one byte buffer. The format letter at byte 4 picks where
 * the word data begins. The header texts are printed, the syllable table is loaded into m_pinyin,
 * and word groups are then read until the reader reaches the end. Any framing that runs out of
 * bounds throws kParseFailed through Malformed, so the whole file fails. A group with an unknown
 * syllable index is skipped and reported on stderr.
 */
#include "pinyinsougouscel.h"

#include "bytereader.h"
#include "convertererror.h"
#include "utilsfile.h"
#include "utilsstring.h"

#include <iostream>
#include <stdexcept>

namespace wlconverter {

namespace {

[[noreturn]] void Malformed()
{
    throw std::runtime_error(error::kParseFailed);
}

std::string Utf16Bytes(const char* data, size_t length)
{
    return utils::String::WC2UTF8(utils::String::FromUTF16LE(data, length));
}

}  // namespace

WordList PinyinSougouScel::loadFromFile(const std::string& path)
{
    std::string bytes;
    if (!utils::File::readRegularFile(utils::File::adaptPath(path), bytes))
        throw std::runtime_error(error::kCannotOpen);
    // Byte 4 has to exist before it can be examined.
    if (bytes.size() < 5)
        Malformed();
    size_t dataStart = 0;
    if (bytes[4] == 'D')
        dataStart = kWordDataOffsetD;
    else if (bytes[4] == 'E')
        dataStart = kWordDataOffsetE;
    else
        Malformed();
    // The header texts and the syllable table lie before the word data.
    if (bytes.size() < dataStart)
        Malformed();

    ByteReader stream(bytes);
    printHeader(stream);
    // Clearing first stops syllables from a previously loaded file from resolving this file's
    // indices.
    m_pinyin.clear();
    readPinyinTable(stream, dataStart);

    WordList words = std::make_shared<std::vector<WordItemPtr>>();
    // The table may end before dataStart, so the reader is moved to the word data explicitly.
    stream.seek(dataStart);
    while (!stream.atEnd()) {
        if (!readAPinyinWord(stream, words))
            std::cerr << "error occur" << std::endl;
    }
    return words;
}

void PinyinSougouScel::printHeader(const ByteReader& stream) const
{
    const auto field = [&stream](size_t from, size_t to) {
        // Each header text is a fixed-width field between two consecutive offsets; the name, for
        // example, spans 824 - 304 = 520 bytes.
        return utils::String::WC2UTF8(stream.textAt(from, to - from));
    };
    std::cout << "字库名称：" << field(kNameOffset, kCategoryOffset) << '\n'
              << "字库类别：" << field(kCategoryOffset, kDescriptionOffset) << '\n'
              << "字库信息：" << field(kDescriptionOffset, kSampleOffset) << '\n'
              << "字库示例：" << field(kSampleOffset, kPinyinTableOffset) << std::endl;
}

// Entries of index, byte length and UTF-16 syllable, up to and including
// "zuo". A table that reaches the word data without it is malformed.
void PinyinSougouScel::readPinyinTable(ByteReader& stream, size_t end)
{
    uint32_t count = 0;
    if (!stream.seek(kPinyinTableOffset) || !stream.readU32(count))
        Malformed();
    std::string printed;
    for (;;) {
        uint16_t index = 0;
        uint16_t length = 0;
        const char* data = nullptr;
        // Both bounds are checked against end, the start of the word data, so a table entry can
        // never read into the words.
        if (end - stream.pos() < 4u || !stream.readU16(index) || !stream.readU16(length))
            Malformed();
        if (end - stream.pos() < length || !stream.take(length, data))
            Malformed();
        const std::string syllable = Utf16Bytes(data, length);
        // A repeated index overwrites the syllable stored earlier.
        m_pinyin[index] = syllable;
        if (!printed.empty())
            printed += "\",\"";
        printed += syllable;
        // The loop ends only at this syllable or by throwing.
        if (syllable == "zuo")
            break;
    }
    std::cout << printed << std::endl;
}

bool PinyinSougouScel::readAPinyinWord(ByteReader& stream, WordList& words)
{
    uint16_t count = 0;
    uint16_t indexBytes = 0;
    const char* indices = nullptr;
    if (!stream.readU16(count) || !stream.readU16(indexBytes) || !stream.take(indexBytes, indices))
        Malformed();

    // An odd byte count cannot be split into 16-bit indices, so the group's words are still walked
    // but none are kept.
    bool usable = indexBytes % 2 == 0;
    std::string pinyin;
    for (size_t i = 0; usable && i + 1 < indexBytes; i += 2) {
        const auto* b = reinterpret_cast<const unsigned char*>(indices + i);
        // Indices are little-endian: bytes 0x05 0x01 give index 0x0105, which is 261.
        const auto found = m_pinyin.find(static_cast<uint16_t>(b[0] | (b[1] << 8)));
        if (found == m_pinyin.end()) {
            usable = false;
            break;
        }
        if (!pinyin.empty())
            pinyin += '\'';
        pinyin += found->second;
    }

    // The words are walked even when unusable, so that the next group starts
    // where this one ends.
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t wordBytes = 0;
        uint16_t extensionBytes = 0;
        const char* word = nullptr;
        const char* extension = nullptr;
        if (!stream.readU16(wordBytes) || !stream.take(wordBytes, word) || !stream.readU16(extensionBytes) ||
            !stream.take(extensionBytes, extension))
            Malformed();
        if (usable)
            words->push_back(std::make_shared<WordItem>(Utf16Bytes(word, wordBytes), pinyin, 0, false));
    }
    return usable;
}

}  // namespace wlconverter
