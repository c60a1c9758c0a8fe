/*
 * Reads the XML user-dictionary export into a word list. The file is read whole and parsed with
 * tinyxml2, and each DictionaryEntry under the root becomes one word. Its pinyin is built from the
 * entry's toned input string.
 */
#include "pinyinmicrosoftxml.h"

#include "convertererror.h"
#include "pinyintextimporter.h"
#include "utilsfile.h"

#include <tinyxml2.h>

#include <cctype>
#include <stdexcept>

namespace wlconverter {

namespace {

// Returns the text of the first child element with that name, or null when there is no such child
// or it holds no text.
const char* ChildText(const tinyxml2::XMLElement* entry, const char* name)
{
    const tinyxml2::XMLElement* child = entry->FirstChildElement(name);
    return child ? child->GetText() : nullptr;
}

}  // namespace

std::string PinyinMicrosoftXML::pinyinFromInputString(const std::string& input)
{
    std::string pinyin;
    size_t start = 0;
    // The test is <= so that the piece after the last space is read too; empty pieces from doubled
    // or trailing spaces are skipped. For example, "ni3 hao3" gives "ni3" and then "hao3", which
    // makes "ni'hao".
    while (start <= input.size()) {
        size_t end = input.find(' ', start);
        if (end == std::string::npos)
            end = input.size();
        std::string piece = input.substr(start, end - start);
        if (!piece.empty()) {
            if (std::isdigit(static_cast<unsigned char>(piece.back())))
                piece.pop_back();
            if (!pinyin.empty())
                pinyin += '\'';
            pinyin += piece;
        }
        start = end + 1;
    }
    return pinyin;
}

WordList PinyinMicrosoftXML::loadFromFile(const std::string& path)
{
    std::string bytes;
    if (!utils::File::readRegularFile(utils::File::adaptPath(path), bytes))
        throw std::runtime_error(error::kCannotOpen);
    // Whitespace is preserved so that the input string's separating spaces reach
    // pinyinFromInputString as written.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // A parse failure is reported with the same text as an unreadable file.
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        throw std::runtime_error(error::kCannotOpen);
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root)
        throw std::runtime_error(error::kInvalidFile);

    WordList words = std::make_shared<std::vector<WordItemPtr>>();
    for (const tinyxml2::XMLElement* entry = root->FirstChildElement("ns1:DictionaryEntry"); entry;
         entry = entry->NextSiblingElement("ns1:DictionaryEntry")) {
        const char* input = ChildText(entry, "ns1:InputString");
        const char* output = ChildText(entry, "ns1:OutputString");
        const char* exist = ChildText(entry, "ns1:Exist");
        // An entry missing any of the three children is skipped. The Exist text only has to be
        // present; its value is never checked.
        if (!input || !output || !exist)
            continue;
        const std::string pinyin = pinyinFromInputString(input);
        if (pinyin.empty())
            continue;
        // Every word gets the shared fixed frequency, whatever the file says.
        words->push_back(std::make_shared<WordItem>(output, pinyin, PinyinTextImporter::kFrequency, false));
    }
    return words;
}

}  // namespace wlconverter
