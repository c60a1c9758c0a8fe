#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wl {

// The accepted words of an annotated word list as the create and append
// commands need them: the characters and the pinyin (syllables joined by
// "'") in UTF-8, a few bytes a word, so that a list of a million words fits
// in little memory. The words are kept in blocks that can be let go one by
// one once handed on, so that the list and the library made from it need not
// both be held whole.
class CompactWords {
public:
    // Appends the pinyin ("'"-joined readings) that the characters get when
    // the list gave none: the same for every word, so it is not stored.
    using Readings = std::function<void(std::string_view hanzi, std::string& pinyin)>;
    void SetReadings(Readings readings) { m_readings = std::move(readings); }

    // `frequency` 0: the word brought none, the work line gets the default.
    // The pinyin holds one reading per character, joined by "'".
    void Add(const std::string& hanzi, const std::string& pinyin, int32_t frequency = 0);
    // A word whose pinyin is what the readings give its characters.
    void AddDerived(const std::string& hanzi, int32_t frequency = 0);
    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }

    std::string_view Hanzi(size_t i) const
    {
        const Block& block = m_blocks[i >> kBlockBits];
        const Entry& e = block.entries[i & kBlockMask];
        return {block.bytes.data() + e.at, e.hanzi};
    }
    std::string Pinyin(size_t i) const
    {
        std::string pinyin;
        AppendPinyin(i, pinyin);
        return pinyin;
    }
    void AppendPinyin(size_t i, std::string& out) const;
    // The line of the work file: the first `characters` characters, two
    // blanks, their syllables, two blanks and the word's own frequency, else
    // `frequency`.
    void AppendWorkLine(size_t i, int characters, int frequency, std::string& out) const;

    // Whether some word has exactly these characters.
    bool ContainsHanzi(std::string_view hanzi) const;
    // False when no word's characters start with this UTF-16 unit: a quick
    // answer before ContainsHanzi.
    bool MayStartWith(uint16_t unit) const;
    // Marks the words to keep: a word goes when its pinyin starts with the
    // pinyin of a stored word with the same characters (`stored`: pairs of
    // characters and pinyin, sorted by characters) or of an earlier kept
    // word with the same characters. The grouping it needs is let go
    // afterwards.
    std::vector<bool> KeptWords(const std::vector<std::pair<std::string, std::string>>& stored);
    // Lets go of the words before word `i` (whole blocks of them); they must
    // not be asked for again.
    void ReleaseBefore(size_t i);

private:
    struct Entry {
        uint32_t at;  // in its block's bytes
        uint16_t hanzi;
        uint16_t pinyin;
        int32_t frequency;
    };
    struct Block {
        std::string bytes;
        std::vector<Entry> entries;
    };
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr uint16_t kDerived = UINT16_MAX;  // the pinyin length of a word without its own
    static constexpr int kBlockBits = 16;
    static constexpr size_t kBlockMask = (size_t(1) << kBlockBits) - 1;

    // Groups the words by characters, on first use.
    void Group() const;
    void ReleaseGroups();
    // The slot of the group with these characters, or the empty slot where
    // it would go.
    size_t SlotOf(std::string_view hanzi) const;

    const Entry& EntryOf(size_t i) const { return m_blocks[i >> kBlockBits].entries[i & kBlockMask]; }

    Readings m_readings;
    std::vector<Block> m_blocks;
    size_t m_size = 0;
    // An open-addressing table of the groups: each used slot holds the first
    // word of a group; m_next links each word to the next one with the same
    // characters, in list order. Made on first use.
    mutable std::vector<uint32_t> m_slots;
    mutable std::vector<uint32_t> m_next;
    mutable std::vector<bool> m_firstUnits;  // by UTF-16 unit: starts some word's characters
};

}  // namespace wl
