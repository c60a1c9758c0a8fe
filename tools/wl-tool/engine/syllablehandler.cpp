/*
 * Converts between pinyin text and 16-bit syllable codes, using g_syllable_map rows found through
 * SyllableTextTable. SyllableOf reads one syllable with an optional tone marker and trailing "'".
 * Parse splits a whole string forward or backward, longest syllable first, and remembers failed
 * states. ParsePinYinStringReverse checks legality, takes "'"-separated text piece by piece, and
 * otherwise runs both parses, keeping the one with fewer syllables. SyllableText goes the other
 * way, from a code's first map row for its initial and final to one text form per tone bit.
 */
#include "syllablehandler.h"

#include "syllabletexttable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace wl {

// Indexed by a code's con(); SyllableText reads these tables directly only for codes lacking a
// real initial and final.
const char* const SyllableHandler::con_to_string[CON_COUNT] = {
    "", "b", "c", "ch", "d", "f", "g", "h", "j", "k", "l", "m", "n",
    "p", "q", "r", "s", "sh", "t", "w", "x", "y", "z", "zh", "", "*"};

const char* const SyllableHandler::vow_to_string[VOW_COUNT] = {
    "",   "a",  "ai",  "an", "ang", "ao", "e",  "ei", "en", "eng", "er", "i",
    "ia", "ian", "iang", "iao", "ie", "in", "ing", "iong", "iu", "o", "ong", "ou",
    "u",  "ua", "uai", "uan", "uang", "ue", "ui", "un", "uo", "v", "", ""};

namespace {

// Longest pinyin the parses look at, and so the deepest recursion (every
// syllable takes at least one byte).
constexpr int kMaxPinyinLength = wl::SyllableHandler::MAX_PINYIN_LENGTH;
// The longest candidate SyllableOf accepts, counting a trailing tone marker and "'".
constexpr int kMaxSyllableLength = 8;

bool IsToneMarker(char c) { return c == '!' || c == '@' || c == '#' || c == '$'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Each marker sets one bit; tone_to_string reads them back, "!" as "1" through "$" as "4".
int ToneBit(char c)
{
    switch (c) {
    case '!': return 1;
    case '@': return 2;
    case '#': return 4;
    case '$': return 8;
    default: return 0;
    }
}

int FindRow(const char* text, int len)
{
    return SyllableTextTable::Find(text, len);
}

// One syllable from the `len` bytes at s (the whole candidate).
int SyllableOf(const char* s, int len, tagSYLLABLE* out, int* used)
{
    if (len < 1 || len > kMaxSyllableLength)
        return 0;
    int extra = 0;
    // The "'" is stripped before the tone marker, so the marker must come first. Example: "ma!'"
    // drops "'", then "!" as tone bit 1, looks up "ma", and reports 4 bytes used.
    if (s[len - 1] == '\'') {
        --len;
        extra = 1;
        if (len == 0)
            return 0;
    }
    // A lone "*" is the wildcard; a lone tone marker is no syllable.
    if (len == 1) {
        if (s[0] == '*') {
            *out = tagSYLLABLE::make(CON_WILDCARD, VOW_WILDCARD, 0);
            *used = 1;
            return 1;
        }
        if (IsToneMarker(s[0]))
            return 0;
    }
    int tone = 0;
    if (IsToneMarker(s[len - 1])) {
        tone = ToneBit(s[len - 1]);
        --len;
        ++extra;
    }
    const int row = FindRow(s, len);
    if (row < 0)
        return 0;
    // Tone bits are placed from bit 11 up.
    out->code = static_cast<uint16_t>(g_syllable_map[row].syllable | (tone << 11));
    *used = len + extra;
    return 1;
}

int LegalLength(const char* s, int limit)
{
    int n = 0;
    while (n < limit && s[n] != '\0' && !IsUpper(s[n]))
        ++n;
    return n;
}

// Both parses and SplitAtSeparators refuse a syllable starting with these.
bool StartsForbidden(char c)
{
    return c == 'v' || c == 'u' || c == 'i' || IsToneMarker(c);
}

// Both parses try every split of the string, longest syllable first. A
// sub-string that failed once fails again with the same room, so failures
// are remembered: the search then visits each (position, room) once instead
// of backtracking over every segmentation.
class Parse {
public:
    explicit Parse(const char* text) : m_text(text) {}

    int forward(int offset, int room, tagSYLLABLE* out)
    {
        const char* s = m_text + offset;
        // One separator before a syllable is skipped.
        if (*s == '\'') {
            ++s;
            ++offset;
        }
        if (StartsForbidden(*s))
            return 0;
        // Scanning one byte past the limit lets an over-long text be seen and refused, not cut
        // short.
        const int n = LegalLength(s, kMaxPinyinLength + 1);
        if (n == 0 || n > kMaxPinyinLength)
            return 0;
        // Whether the rest parses depends on where it starts and how many syllables may still
        // come, so both form the key.
        const uint32_t key = uint32_t(offset) | (uint32_t(room) << 8);
        if (m_failed.count(key))
            return 0;
        // Example: for "xian" the 4-byte candidate is tried before "xia" and "xi".
        for (int l = std::min(n, kMaxSyllableLength); l >= 1; --l) {
            tagSYLLABLE code;
            int used = 0;
            if (!SyllableOf(s, l, &code, &used))
                continue;
            // With room 1 the rest of the text is not parsed; the count still reports success.
            if (l == n || room == 1) {
                out[0] = code;
                return 1;
            }
            const int k = forward(offset + used, room - 1, out + 1);
            if (k) {
                out[0] = code;
                return k + 1;
            }
        }
        // No length worked, so this state is remembered as failed.
        m_failed.insert(key);
        return 0;
    }

    // Parses the `len` bytes at `start` from their end.
    int backward(int start, int len, int room, tagSYLLABLE* out)
    {
        if (len > 0 && m_text[start] == '\'') {
            ++start;
            --len;
        }
        const char* s = m_text + start;
        if (len == 0 || StartsForbidden(*s))
            return 0;
        const int n = LegalLength(s, std::min(len, kMaxPinyinLength + 1));
        if (n == 0 || n > kMaxPinyinLength)
            return 0;
        // The end of a backward range varies, so its length joins the key.
        const uint32_t key = uint32_t(start) | (uint32_t(n) << 8) | (uint32_t(room) << 16);
        if (m_failed.count(key))
            return 0;
        for (int l = std::min(n, kMaxSyllableLength); l >= 1; --l) {
            tagSYLLABLE code;
            int used = 0;
            // Example: for "xi'an" the tail "an" is matched, then the prefix "xi'" is parsed,
            // whose trailing "'" SyllableOf strips.
            if (!SyllableOf(s + n - l, l, &code, &used))
                continue;
            out[0] = code;
            if (l == n || room == 1)
                return 1;
            // Syllables are written last first; callers reverse them.
            const int k = backward(start, n - l, room - 1, out + 1);
            if (k)
                return k + 1;
        }
        m_failed.insert(key);
        return 0;
    }

private:
    const char* m_text;
    std::unordered_set<uint32_t> m_failed;
};

// Room handed to the parses: never more than the deepest possible result, so
// that a long pinyin is parsed whole and then refused instead of cut short.
int ParseRoom(int room) { return std::min(room, kMaxPinyinLength); }

std::array<int16_t, 32 * 64> BuildFirstRows()
{
    std::array<int16_t, 32 * 64> rows;
    rows.fill(-1);
    // Walking from the last row down lets the lowest row win for each initial and final; pairs
    // without a row stay -1.
    for (int i = SYLLABLE_MAP_COUNT - 1; i >= 0; --i) {
        tagSYLLABLE code{g_syllable_map[i].syllable};
        rows[code.con() * 64 + code.vow()] = static_cast<int16_t>(i);
    }
    return rows;
}

}  // namespace

SyllableHandler::SyllableHandler() : m_count(SYLLABLE_MAP_COUNT) {}

tagSYLLABLEMAP SyllableHandler::GetSyllableMap(int i) const
{
    // An out-of-range index yields a value-initialised map entry.
    if (i < 0 || i >= m_count)
        return tagSYLLABLEMAP{};
    return g_syllable_map[i];
}

const char* SyllableHandler::tone_to_string(int tone)
{
    switch (tone) {
    case 1: return "1";
    case 2: return "2";
    case 4: return "3";
    case 8: return "4";
    default: return "";
    }
}

int SyllableHandler::FirstRowOf(int con, int vow)
{
    static const std::array<int16_t, 32 * 64> rows = BuildFirstRows();
    if (con < 0 || con >= 32 || vow < 0 || vow >= 64)
        return -1;
    return rows[con * 64 + vow];
}

std::string SyllableHandler::SyllableText(tagSYLLABLE code, int marked)
{
    const int con = code.con();
    const int vow = code.vow();
    // Codes outside the name tables print as "?".
    if (con >= CON_COUNT || vow >= VOW_COUNT)
        return "?";
    const bool emptyCon = con == 0 || con == CON_EMPTY || con == CON_WILDCARD;
    // These codes take their text straight from the name tables instead of from a map row.
    const bool emptyVow = vow == 0 || vow == 34 || vow == VOW_WILDCARD;
    if (emptyCon && emptyVow)
        return std::string(con_to_string[con]) + vow_to_string[vow];
    const int row = FirstRowOf(con, vow);
    if (row < 0)
        return std::string();
    const tagSYLLABLEMAP& r = g_syllable_map[row];
    std::string text;
    int forms = 0;
    // One form per set tone bit, comma-joined. Example: bits 1 and 4 on a row with pinyin "ma"
    // give "ma1,ma3" unmarked, or that row's tone_forms when marked.
    for (int i = 0; i < 4; ++i) {
        const int bit = 1 << i;
        if (!(code.tone() & bit))
            continue;
        if (forms++)
            text += ',';
        if (marked)
            text += r.tone_forms[i];
        else
            text += std::string(r.pinyin) + tone_to_string(bit);
    }
    // With no tone bits set, the plain pinyin is used.
    if (forms == 0)
        text = r.pinyin;
    return text;
}

int SyllableHandler::GetSyllableString(tagSYLLABLE code, char* out, int room, int marked)
{
    if (!out || room <= 0)
        return 0;
    const std::string text = SyllableText(code, marked);
    // The text is truncated to room - 1 bytes and always terminated. Example: room 3 turns "zhang"
    // into "zh", returning 2.
    const int len = std::min<int>(static_cast<int>(text.size()), room - 1);
    std::memcpy(out, text.data(), len);
    out[len] = '\0';
    return len;
}

int SyllableHandler::GetLegalPinYinLength(const char* s)
{
    if (!s)
        return 0;
    int n = 0;
    while (s[n] != '\0' && !IsUpper(s[n]))
        ++n;
    return n;
}

int SyllableHandler::IsLegalPinYin(const char* s)
{
    if (!s)
        return 0;
    const int n = GetLegalPinYinLength(s);
    // The first character must be a lower-case letter other than i, u or v.
    if (n == 0 || !IsLower(s[0]) || s[0] == 'i' || s[0] == 'u' || s[0] == 'v')
        return 0;
    for (int i = 1; i < n; ++i) {
        const char c = s[i];
        const char p = s[i - 1];
        if (IsLower(c)) {
            // Each character is checked against the one before it. Example: "lv" passes, "bv"
            // fails.
            if (c == 'v' && !std::strchr("jlnqxy", p))
                return 0;
            if (c == 'u' && std::strchr("aeuv", p))
                return 0;
            if (c == 'i') {
                if (std::strchr("giovw", p) || IsToneMarker(p))
                    return 0;
                // An "i" after "f" is allowed only as part of "fiao": "fiao" passes, "fie" fails.
                if (p == 'f' && !(i + 2 < n && s[i + 1] == 'a' && s[i + 2] == 'o'))
                    return 0;
                // "hi" is allowed only after c, s or z: "chi" passes, a leading "hi" fails.
                if (p == 'h' && !(i >= 2 && std::strchr("csz", s[i - 2])))
                    return 0;
            }
        } else if (c == '\'') {
            if (p == '\'')
                return 0;
        } else if (c == '*') {
            if (p == '*')
                return 0;
        } else if (IsToneMarker(c)) {
            if (IsToneMarker(p) || p == '\'' || p == '*')
                return 0;
        } else {
            // Digits, spaces and any other bytes make the text illegal.
            return 0;
        }
    }
    return 1;
}

// Only the first byte is read; null gives 0.
int SyllableHandler::GetTone(const char* p) { return p ? ToneBit(*p) : 0; }

int SyllableHandler::GetSyllable(const char* s, tagSYLLABLE* out, int* used, int)
{
    if (!s || !out || !used)
        return 0;
    // The scan is capped one byte past the longest candidate, so a longer string is refused: the
    // whole string must be one syllable.
    const int len = static_cast<int>(strnlen(s, kMaxSyllableLength + 1));
    return SyllableOf(s, len, out, used);
}

namespace {

// The parses without the final bound: `codes` holds kMaxPinyinLength + 1
// entries, enough for any result.
int ForwardCount(const char* s, int room, tagSYLLABLE* codes)
{
    if (!s || room <= 0)
        return 0;
    Parse parse(s);
    return parse.forward(0, ParseRoom(room), codes);
}

int BackwardCount(const char* s, int room, tagSYLLABLE* codes)
{
    if (!s || room <= 0)
        return 0;
    Parse parse(s);
    // This allows one more byte than the forward parse, because a leading "'" is stripped before
    // the length check.
    const int len = static_cast<int>(strnlen(s, kMaxPinyinLength + 2));
    return parse.backward(0, len, ParseRoom(room), codes);
}

// Pinyin with "'" between all its syllables, as the work texts are
// written, needs no search: when every piece is one whole syllable of
// lower-case letters, both parses give exactly the pieces. 0 when the text
// is not of that form (or would not fit `room`); the parses decide then.
int SplitAtSeparators(const char* s, int room, tagSYLLABLE* codes)
{
    int count = 0;
    const char* piece = s;
    for (const char* p = s;; ++p) {
        if (*p != '\'' && *p != '\0') {
            // Tone markers, "*", upper case or too much text send the string to the parses.
            if (!IsLower(*p) || p - s >= kMaxPinyinLength)
                return 0;
            continue;
        }
        const int len = static_cast<int>(p - piece);
        // Empty pieces (as in "''" or a leading "'") fail here, as do pieces of kMaxSyllableLength
        // letters or more, forbidden starts, and more pieces than room.
        if (len == 0 || len >= kMaxSyllableLength || StartsForbidden(*piece) || count == room)
            return 0;
        const int row = FindRow(piece, len);
        if (row < 0)
            return 0;
        codes[count++].code = g_syllable_map[row].syllable;
        if (*p == '\0')
            return count;
        piece = p + 1;
    }
}

int CopyBounded(const tagSYLLABLE* codes, int count, tagSYLLABLE* out)
{
    // Over-long results are refused whole, not truncated; a null out gives 0.
    if (count == 0 || count > WORDLIB_MAX_COUNT || !out)
        return 0;
    std::copy(codes, codes + count, out);
    return count;
}

}  // namespace

int SyllableHandler::ProcessParse(const char* s, tagSYLLABLE* out, int room, int)
{
    // codes holds any parse result before the final bound is applied.
    tagSYLLABLE codes[kMaxPinyinLength + 1];
    return CopyBounded(codes, ForwardCount(s, room, codes), out);
}

int SyllableHandler::ProcessParseReverse(const char* s, tagSYLLABLE* out, int room, int)
{
    tagSYLLABLE codes[kMaxPinyinLength + 1];
    return CopyBounded(codes, BackwardCount(s, room, codes), out);
}

int SyllableHandler::ParsePinYinStringReverse(const char* s, tagSYLLABLE* out, int room, int, int)
{
    if (!IsLegalPinYin(s))
        return 0;
    tagSYLLABLE pieces[kMaxPinyinLength + 1];
    // Example: "xi'an" splits into "xi" and "an" with no search.
    if (const int count = room > 0 ? SplitAtSeparators(s, ParseRoom(room), pieces) : 0)
        return CopyBounded(pieces, count, out);
    tagSYLLABLE backward[kMaxPinyinLength + 1];
    const int back = BackwardCount(s, room, backward);
    if (back == 0)
        return 0;  // the forward parse cannot rescue a failed backward one
    tagSYLLABLE forward[kMaxPinyinLength + 1];
    const int fwd = ForwardCount(s, room, forward);
    // Fewer syllables win; on a tie the backward parse is kept.
    if (back > fwd)
        return fwd == 0 ? 0 : CopyBounded(forward, fwd, out);
    // The backward parse fills the last syllable first.
    std::reverse(backward, backward + back);
    return CopyBounded(backward, back, out);
}

int SyllableHandler::WholeSyllableLength(tagSYLLABLE code)
{
    const std::string text = SyllableText(code, 0);
    tagSYLLABLE piece[kMaxPinyinLength + 1];
    // The split needs every piece whole; the legality of a joined text is
    // that of its pieces, since no piece starts with a letter whose check
    // looks at the "'" before it.
    const bool whole = IsLegalPinYin(text.c_str()) && SplitAtSeparators(text.c_str(), 1, piece) == 1 &&
                       piece[0].code == code.code;
    return whole ? static_cast<int>(text.size()) : 0;
}

int SyllableHandler::CompareSyllables(const tagSYLLABLE* a, const tagSYLLABLE* b, int count, int)
{
    if (count <= 0)
        return 1;
    return a[0].code == b[0].code ? 1 : 0;
}

}  // namespace wl
