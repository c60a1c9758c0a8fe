#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wl {

// The accepted words of an annotated word list as the create and append
// commands need them: the characters and the pinyin (syllables joined by
// "'") in UTF-8, a few bytes a word, so that a list of a million words fits
// in little memory.
class CompactWords {
public:
    // `frequency` 0: the word brought none, the work line gets the default.
    void Add(const std::string& hanzi, const std::string& pinyin, int hanzi8, int pinyin8, int32_t frequency = 0);
    size_t Size() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }

    std::string_view Hanzi(size_t i) const { return {m_bytes.data() + m_entries[i].at, m_entries[i].hanzi}; }
    std::string_view Pinyin(size_t i) const
    {
        return {m_bytes.data() + m_entries[i].at + m_entries[i].hanzi, m_entries[i].pinyin};
    }
    // The line of the work file: the first 8 characters, two blanks, their
    // syllables, two blanks and the word's own frequency, else `frequency`.
    void AppendWorkLine(size_t i, int frequency, std::string& out) const;

    // Whether some word has exactly these characters.
    bool ContainsHanzi(std::string_view hanzi) const;
    // Marks the words to keep: a word goes when its pinyin starts with the
    // pinyin of a stored word with the same characters (`stored`: pairs of
    // characters and pinyin, sorted by characters) or of an earlier kept
    // word with the same characters.
    std::vector<bool> KeptWords(const std::vector<std::pair<std::string, std::string>>& stored) const;

private:
    struct Entry {
        uint32_t at;
        uint16_t hanzi;
        uint16_t pinyin;
        uint16_t hanzi8;
        uint16_t pinyin8;
        int32_t frequency;
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    // Groups the words by characters, on first use.
    void Group() const;
    // The slot of the group with these characters, or the empty slot where
    // it would go.
    size_t SlotOf(std::string_view hanzi) const;

    std::string m_bytes;
    std::vector<Entry> m_entries;
    // An open-addressing table of the groups: each used slot holds the first
    // word of a group; m_next links each word to the next one with the same
    // characters, in list order. Made on first use.
    mutable std::vector<uint32_t> m_slots;
    mutable std::vector<uint32_t> m_next;
};

}  // namespace wl
