/*
 * Loads word libraries into numbered slots, builds new libraries from text lists, writes libraries
 * out as text, and removes duplicates or merges libraries in separate rebuild buffers. An import
 * opens a slot with an empty library in memory, sends each list line through ImportWordLine and
 * PlaceImportedWord, then saves to the path kept in m_paths and closes the slot. Rebuilds append
 * buffers to m_rebuildBuffers and address them by their index there; each may get a lazily built
 * CandidateIndex and chain tails in m_rebuildAids. m_recorded remembers the words already taken
 * from a source, held as buffer number and offset so they follow a buffer that moved.
 */
#include "wordlibhandler.h"

#include "regularfile.h"

#include "ci.h"
#include "importedlayout.h"
#include "pathutils.h"
#include "textoutput.h"
#include "syllablehandler.h"
#include "utils.h"
#include "wordlibplacement.h"
#include "wordlibvalidator.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace wl {

// A file of this name gets USER_WORDLIB_ROOM as its room when it is no larger than 0x1FFFFF bytes,
// both on load and on import.
const char* const WordLibHandler::USER_WORDLIB_NAME = "user.uwl";

namespace {

// ImportWordLine refuses a line of this many bytes or more once its line feed is removed.
constexpr int kLineRoom = 3072;   // longest line: 3071 bytes before the line feed
constexpr int kFieldRoom = 768;   // longest word or pinyin field: 767 bytes
// The hz buffer of a word holds one unit more than this, so a zero always ends it.
constexpr int kWordUnits = 127;   // UTF-16 units looked at in a word
constexpr int kPinyinRoom = 256;

// Header values used by RecreateEmpty when the old file has no readable header.
const char* const kDefaultName = "用户词库";
const char* const kDefaultAuthor = "Tessel拼音输入法";

// The UTF-16 text of a header value, cut to the 15 units a name field holds.
std::vector<HZ> HeaderText(const std::string& utf8)
{
    // One UTF-16 unit per UTF-8 byte plus a terminator always fits: a 6-byte text gets 16 bytes, 8
    // units.
    std::vector<char> units(static_cast<size_t>(utf8.size() + 1) * 2 + 2, 0);
    Utils::UTF8ToUTF16(utf8.c_str(), static_cast<int>(utf8.size()), units.data(), static_cast<int>(units.size()));
    std::vector<HZ> text(units.size() / 2, 0);
    std::memcpy(text.data(), units.data(), text.size() * 2);
    Utils::MakeStringFitLength(text.data(), WORDLIB_NAME_UNITS);
    // Exactly 16 units, zero-padded, so the header's name field can be copied whole from it.
    text.resize(WORDLIB_NAME_UNITS);
    return text;
}

// Bytes of a line kept while reading: more than any line the import can
// use (kLineRoom), so a longer one still fails as too long, while the rest
// of a huge line is skipped instead of read into memory.
constexpr size_t kKeptLineBytes = 2 * kLineRoom;

// Reads the next line, the line feed included; false at the end of the file.
// A line is taken up to its first zero byte, as a C string would be.
bool ReadLine(FILE* file, std::string& line)
{
    line.clear();
    int c = 0;
    bool any = false;
    // Bytes past kKeptLineBytes are still consumed up to the line feed, so the next call starts at
    // the next line.
    while ((c = getc_unlocked(file)) != EOF) {
        any = true;
        if (line.size() < kKeptLineBytes)
            line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    // Only the end of the file with nothing read ends the reading; an empty line still comes back
    // as "\n".
    if (!any)
        return false;
    const size_t zero = line.find('\0');
    // A zero in the first byte leaves an empty line, which IsSkippedLine then passes over.
    if (zero != std::string::npos)
        line.resize(zero);
    return true;
}

bool IsSkippedLine(const std::string& line)
{
    // Blank lines and lines starting with ';' or '#' are skipped; a line of only "\r\n" is not.
    return line.empty() || line[0] == '\n' || line[0] == ';' || line[0] == '#';
}

bool ReadSignificantLine(FILE* file, std::string& line)
{
    while (ReadLine(file, line)) {
        if (!IsSkippedLine(line))
            return true;
    }
    return false;
}

std::string WithoutLineFeed(const std::string& line)
{
    return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
}

bool ValueAfter(const std::string& line, const std::string& key, size_t at, std::string* value)
{
    // The caller must keep `at` within the line, since std::string::compare throws when it starts
    // past the end.
    if (line.compare(at, key.size(), key) != 0)
        return false;
    *value = WithoutLineFeed(line.substr(at + key.size()));
    return true;
}

// std::isspace of each byte, looked up: the import asks it of every byte.
bool IsSpaceByte(char c)
{
    // Built once, at the first call, under whatever C locale is in force then.
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = std::isspace(i) != 0;
        return t;
    }();
    return table[static_cast<unsigned char>(c)];
}

// The first `room` blank-separated fields of the line into `fields`; returns
// how many there are, counting no further than room.
size_t Fields(std::string_view line, std::string_view* fields, size_t room)
{
    size_t count = 0;
    size_t i = 0;
    // Fields past `room` are never scanned: "中国 zhong'guo 12 x" with room 3 gives three fields and
    // the count 3.
    while (i < line.size() && count < room) {
        while (i < line.size() && IsSpaceByte(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !IsSpaceByte(line[i]))
            ++i;
        if (i > start)
            fields[count++] = line.substr(start, i - start);
    }
    return count;
}

// The decimal number at the start of a field, as "%d" reads it; 0 when there
// is none. Values beyond int are held at its limits.
int LeadingNumber(const char* p)
{
    errno = 0;
    char* end = nullptr;
    // strtoll skips leading blanks and takes a sign: "12abc" gives 12, "abc" gives 0,
    // "99999999999" gives INT_MAX.
    const long long v = std::strtoll(p, &end, 10);
    if (end == p)
        return 0;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

int NameUnits(const HZ* field)
{
    int n = 0;
    // Stops at 16 units even when the field holds no zero.
    while (n < WORDLIB_NAME_UNITS && field[n] != 0)
        ++n;
    return n;
}

}  // namespace

// The values written into a new library's header: 16-unit texts from HeaderText and editable as 0
// or 1.
struct WordLibHandler::ImportHeader {
    std::vector<HZ> name;
    std::vector<HZ> author;
    int editable = 0;
};

WordLibHandler::WordLibHandler()
    : m_recorded(RecordedWords::Mode::Hashed,
                 [this](int n) -> const uint8_t* { return m_rebuildBuffers[static_cast<size_t>(n)]->data(); })
{
}
WordLibHandler::~WordLibHandler() = default;

// ---------------------------------------------------------------- slots

int WordLibHandler::FirstFreeSlot() const
{
    // Only slots below LOAD_SLOT_COUNT are handed out here.
    for (int i = 0; i < LOAD_SLOT_COUNT; ++i) {
        if (!m_slots[i])
            return i;
    }
    return -1;
}

bool WordLibHandler::IsLoaded(const std::string& path) const
{
    for (int i = 0; i < LOAD_SLOT_COUNT; ++i) {
        // A closed cell does not count as loaded, so its path can be loaded again.
        if (m_slots[i] && !m_slots[i]->closed && m_slots[i]->path == path)
            return true;
    }
    return false;
}

// The first free slot for a library not loaded yet, or -1.
int WordLibHandler::SlotFor(const std::string& path) const
{
    return IsLoaded(path) ? -1 : FirstFreeSlot();
}

// The third argument is not read; a negative extra counts as zero.
int WordLibHandler::LoadWordLibraryWithExtraLength(const std::string& path, int extra, int)
{
    const int slot = SlotFor(path);
    if (slot < 0)
        return -1;
    const bool userLibrary = Utils::GetFileName(path) == USER_WORDLIB_NAME;
    const int64_t room = extra > 0 ? extra : 0;
    auto cell = std::make_unique<WordLibCell>();
    const bool ok = cell->buffer.load(path, [room, userLibrary](int64_t n) {
        // A user library of 1 MiB with extra 0 gets exactly USER_WORDLIB_ROOM bytes, while any
        // other 3 MiB library gets 3 MiB plus the extra.
        return userLibrary && n <= 0x1FFFFF ? room + USER_WORDLIB_ROOM : room + n;
    });
    // The cell is dropped and the slot stays free.
    if (!ok)
        return -1;
    cell->path = path;
    cell->loaded = true;
    m_slots[slot] = std::move(cell);
    return slot;
}

WordLibCell* WordLibHandler::GetWordLibCellById(int slot)
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return nullptr;
    return m_slots[slot].get();
}

const WordLibCell* WordLibHandler::GetWordLibCellById(int slot) const
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return nullptr;
    return m_slots[slot].get();
}

void WordLibHandler::CloseWordLibrary(int slot)
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return;
    // Destroying the cell unmaps its buffer, so every item or header pointer into that slot's
    // library is stale afterwards.
    m_slots[slot].reset();
}

int WordLibHandler::SaveWordLibrary(int slot)
{
    WordLibCell* cell = GetWordLibCellById(slot);
    if (!cell || !cell->lib())
        return 0;
    // The path comes from m_paths[slot], not from the cell, and only the bytes the pages span are
    // written, not the buffer's zero room.
    const std::string path = PathUtils::GetWordLibFilePath(m_paths[slot], false);
    return Utils::SaveToFile(path, cell->buffer.data(), GetWordLibSize(cell->lib()));
}

int WordLibHandler::NewWordLibPage(int slot)
{
    WordLibCell* cell = GetWordLibCellById(slot);
    if (!cell || !cell->lib())
        return -1;
    return WordLibPlacement::NewPage(cell->lib(), cell->size());
}

// ---------------------------------------------------------------- files

int WordLibHandler::GetWordLibInformation(const std::string& path, int* version, HZ* name, HZ* author,
                                          int* editable, int* word_count)
{
    // Only the first 2388 bytes are read; every field used here ends by then, since page_index
    // ends at 84 + 24 × 24 × 4 = 2388.
    tagWORDLIB header;
    if (!version || Utils::LoadFromFile(path, &header, WORDLIB_INFO_SIZE) < WORDLIB_INFO_SIZE)
        return 0;
    if (header.signature != WORDLIB_SIGNATURE)
        return 0;
    *version = WORDLIB_VERSION;
    if (name)
        std::memcpy(name, header.name, sizeof header.name);
    if (author)
        std::memcpy(author, header.author, sizeof header.author);
    if (editable)
        *editable = header.editable;
    if (word_count)
        *word_count = header.word_count;
    return 1;
}

int WordLibHandler::CreateEmptyWordLibFile(const std::string& path, const HZ* name, const HZ* author, int editable)
{
    WordLibBuffer buffer;
    // A header plus one page, 3072 + 1024 = 4096 bytes, all zero before the header is set.
    if (!buffer.allocate(WORDLIB_EMPTY_FILE_SIZE))
        return 0;
    WordLibPlacement::InitEmptyHeader(buffer.lib(), name, author, editable);
    return Utils::SaveToFile(path, buffer.data(), WORDLIB_EMPTY_FILE_SIZE);
}

// ---------------------------------------------------------------- words

int WordLibHandler::AddCiToWordLibrary(int slot, const HZ* hz, int hz_count, const SYLLABLE* syllables,
                                       int syllable_count, int frequency)
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return 0;
    WordLibCell* cell = m_slots[slot].get();
    if (!cell || !cell->lib())
        return 0;
    // The cell's tails are handed on so that placement can continue where it last found the ends
    // of the chains.
    return WordLibPlacement::AddItem(cell->lib(), cell->size(), hz, hz_count, syllables, syllable_count,
                                     frequency, &cell->tails);
}

tagWORDITEM* WordLibHandler::GetCiInWordLibrary(tagWORDLIB* lib, const HZ* hz, int hz_count,
                                                const tagSYLLABLE* syllables, int syllable_count)
{
    // Sized once and reused by every lookup.
    if (m_candidates.empty())
        m_candidates.resize(MAX_CANDIDATES);
    // Items are found by syllables, with room for MAX_CANDIDATES of them, and then filtered by
    // exact characters; an item beyond that room is not seen.
    const int found = Ci::GetCiCandidates(lib, syllables, syllable_count, m_candidates.data(), MAX_CANDIDATES,
                                          Ci::ANY_HZ_COUNT);
    for (int i = 0; i < found; ++i) {
        tagWORDITEM* item = m_candidates[i].word;
        if (item->hz_count() == hz_count && std::memcmp(item->hz(), hz, sizeof(HZ) * hz_count) == 0)
            return item;
    }
    return nullptr;
}

int64_t WordLibHandler::GetWordLibSize(const tagWORDLIB* lib) { return WordLibPlacement::LibrarySize(lib); }
HZ* WordLibHandler::GetItemHZPtr(tagWORDITEM* item) { return Ci::GetItemHZPtr(item); }
tagWORDITEM* WordLibHandler::GetNextCiItem(tagWORDITEM* item) { return Ci::GetNextCiItem(item); }
int WordLibHandler::GetItemLength(int hz_count, int syllable_count) { return wl::GetItemLength(hz_count, syllable_count); }

int WordLibHandler::IsAllCanInLibrary(const unsigned short* hz, int count)
{
    for (int i = 0; i < count; ++i) {
        const unsigned short u = hz[i];
        // Accepts 0x0080–0xD7FF and 0xE000–0xFFEF: ASCII, zero, surrogates and 0xFFF0–0xFFFF are
        // refused, so "ab" gives 0 and "中" (0x4E2D) gives 1. A count of 0 gives 1.
        if (!((u >= 0x0080 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFEF)))
            return 0;
    }
    return 1;
}

std::string WordLibHandler::ItemPinyin(const tagWORDITEM* item)
{
    std::string pinyin;
    AppendItemPinyin(item, pinyin);
    return pinyin;
}

const std::string& WordLibHandler::PlainSyllableText(tagSYLLABLE syllable)
{
    // Every text of a syllable without its tone, made once.
    static const std::vector<std::string> texts = [] {
        // 0x800 entries cover the eleven bits left once the tone bits are dropped.
        std::vector<std::string> all(0x800);
        for (uint16_t code = 0; code < all.size(); ++code)
            all[code] = SyllableHandler::SyllableText(tagSYLLABLE{code}, 0);
        return all;
    }();
    return texts[syllable.withoutTone().code];
}

void WordLibHandler::AppendItemPinyin(const tagWORDITEM* item, std::string& out)
{
    const tagSYLLABLE* syllables = item->syllables();
    for (int i = 0; i < item->syllable_count(); ++i) {
        // Syllables are joined by apostrophes, as in zhong'guo.
        if (i)
            out += '\'';
        out += PlainSyllableText(syllables[i]);
    }
}

void WordLibHandler::AppendItemWord(const tagWORDITEM* item, std::string& out)
{
    const HZ* hz = item->hz();
    const int count = item->hz_count();
    // Plain characters are encoded here; zero units and surrogates take the
    // general conversion, which ends the text where it must.
    for (int i = 0; i < count; ++i) {
        // One zero unit or surrogate sends the whole word through the general conversion; the
        // return keeps it from being appended a second time.
        if (hz[i] == 0 || (hz[i] >= 0xD800 && hz[i] <= 0xDFFF)) {
            out += Utils::UTF16ToUTF8String(hz, count);
            return;
        }
    }
    for (int i = 0; i < count; ++i)
        Utils::AppendUTF8Unit(hz[i], out);
}

void WordLibHandler::AppendItemText(const tagWORDITEM* item, std::string& out)
{
    // One line as ImportWordLine reads it back: word, pinyin and frequency separated by single
    // spaces, e.g. "中国 zhong'guo 120".
    AppendItemWord(item, out);
    out += ' ';
    AppendItemPinyin(item, out);
    out += ' ';
    char number[16];
    const int n = std::snprintf(number, sizeof number, "%d", item->frequency());
    out.append(number, static_cast<size_t>(n));
}

// ---------------------------------------------------------------- import

int WordLibHandler::RecreateEmpty(const std::string& uwl)
{
    int version = 0;
    HZ name[WORDLIB_NAME_UNITS] = {};
    HZ author[WORDLIB_NAME_UNITS] = {};
    int editable = 1;
    // A readable old header keeps its name, author and editable flag; the words are dropped in
    // every case.
    if (GetWordLibInformation(uwl, &version, name, author, &editable, nullptr))
        return CreateEmptyWordLibFile(uwl, name, author, editable);
    const std::vector<HZ> defaultName = HeaderText(kDefaultName);
    const std::vector<HZ> defaultAuthor = HeaderText(kDefaultAuthor);
    return CreateEmptyWordLibFile(uwl, defaultName.data(), defaultAuthor.data(), 1);
}

// The new library is built in memory and reaches the file only when it is
// complete, so a failed import leaves the old file as it was.
int WordLibHandler::OpenNewLibrary(const std::string& uwl, const ImportHeader& header)
{
    // -1 when the path is already loaded or no slot is free.
    const int slot = SlotFor(uwl);
    if (slot < 0)
        return -1;
    const bool userLibrary = Utils::GetFileName(uwl) == USER_WORDLIB_NAME;
    auto cell = std::make_unique<WordLibCell>();
    // Room for the words to come: IMPORT_ROOM plus either USER_WORDLIB_ROOM or one empty file's
    // 4096 bytes.
    const int64_t size = IMPORT_ROOM + (userLibrary ? USER_WORDLIB_ROOM : WORDLIB_EMPTY_FILE_SIZE);
    if (!cell->buffer.allocate(size))
        return -1;
    WordLibPlacement::InitEmptyHeader(cell->lib(), header.name.data(), header.author.data(), header.editable);
    cell->path = uwl;
    cell->loaded = true;
    m_slots[slot] = std::move(cell);
    // Recorded so that SaveWordLibrary later writes the library to this path.
    m_paths[slot] = uwl;
    return slot;
}

// The room a library gets when it is read back from its file with the
// import's extra room.
bool WordLibHandler::GrowForOneMorePage(int slot)
{
    WordLibCell* cell = m_slots[slot].get();
    const int64_t fileSize = GetWordLibSize(cell->lib());
    const bool userLibrary = Utils::GetFileName(cell->path) == USER_WORDLIB_NAME;
    // A library whose pages span 40 KiB and which is not a user library asks for IMPORT_ROOM plus
    // 40 KiB; a size no larger than the buffer gives false, so no second add is tried.
    const int64_t size = IMPORT_ROOM + (userLibrary && fileSize <= 0x1FFFFF ? USER_WORDLIB_ROOM : fileSize);
    return size > cell->size() && cell->buffer.grow(size);
}

WordLibHandler::LineResult WordLibHandler::ImportWordLine(int slot, std::string_view line)
{
    // Lines from ReadLine are cut at kKeptLineBytes, so any longer line also ends up at or above
    // kLineRoom here and fails.
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (line.size() >= static_cast<size_t>(kLineRoom))
        return LineResult::Failed;
    std::string_view fields[3];
    const size_t fieldCount = Fields(line, fields, 3);
    // A word and its pinyin are required; the frequency is optional.
    if (fieldCount < 2)
        return LineResult::Failed;
    if (fields[0].size() >= static_cast<size_t>(kFieldRoom) || fields[1].size() >= static_cast<size_t>(kFieldRoom))
        return LineResult::Failed;
    char word[kFieldRoom];
    char pinyin[kFieldRoom];
    *std::copy(fields[0].begin(), fields[0].end(), word) = '\0';
    *std::copy(fields[1].begin(), fields[1].end(), pinyin) = '\0';
    // The number ends at the blank or the end that ends its field (only that
    // much of the room is written: this runs for every line of a big list).
    char number[kFieldRoom];
    // Only the frequency field is copied, at most 767 bytes of it.
    if (fieldCount > 2)
        *std::copy(fields[2].begin(), fields[2].begin() + std::min<size_t>(fields[2].size(), kFieldRoom - 1),
                   number) = '\0';
    // A missing or non-numeric frequency is 0; a negative one is kept here and masked later when
    // the item head is made.
    const int frequency = fieldCount > 2 ? LeadingNumber(number) : 0;

    tagSYLLABLE syllables[WORDLIB_MAX_COUNT];
    const int syllableCount =
        SyllableHandler::ParsePinYinStringReverse(pinyin, syllables, kPinyinRoom, 0, 0);
    // Pinyin that yields no syllable fails the line.
    if (syllableCount == 0)
        return LineResult::Failed;
    const int characters = Utils::GETNumOfUTF8Words(word);
    // Fewer characters than syllables fails, e.g. one character read as two syllables.
    if (characters < syllableCount)
        return LineResult::Failed;

    char units[(kWordUnits + 1) * 2] = {};
    // A non-zero result is a failed conversion; the zeroed buffer leaves at least one zero unit
    // after at most 127 units.
    if (Utils::UTF8ToUTF16(word, static_cast<int>(fields[0].size()), units, sizeof units) != 0)
        return LineResult::Failed;
    HZ hz[kWordUnits + 1] = {};
    std::memcpy(hz, units, sizeof hz);
    int unitCount = 0;
    while (unitCount < kWordUnits && hz[unitCount] != 0)
        ++unitCount;
    // This runs before the length check below, so a one-character word of ASCII fails rather than
    // being skipped.
    if (!IsAllCanInLibrary(hz, unitCount))
        return LineResult::Failed;

    // Words of one character or of more than 32 characters or syllables never
    // fit an item: they are passed over without being counted.
    if (characters < WORDLIB_MIN_COUNT || characters > WORDLIB_MAX_COUNT || syllableCount < WORDLIB_MIN_COUNT)
        return LineResult::Skipped;
    // Broken UTF-8 that decodes to fewer units than it has characters.
    if (unitCount != characters)
        return LineResult::Failed;
    // The unit count now equals the character count, so exactly `characters` units are placed.
    return PlaceImportedWord(slot, hz, characters, syllables, syllableCount, frequency);
}

WordLibHandler::LineResult WordLibHandler::PlaceImportedWord(int slot, const HZ* hz, int characters,
                                                             const tagSYLLABLE* syllables, int syllable_count,
                                                             int frequency)
{
    // A wildcard or empty initial in the first two syllables has no chain.
    if (!PageIndexCell(GetWordLibCellById(slot)->lib(), syllables[0], syllables[1]))
        return LineResult::Failed;
    // On a full library the buffer grows once and the add is tried again; a word that still finds
    // no room is skipped, not failed.
    if (AddCiToWordLibrary(slot, hz, characters, syllables, syllable_count, frequency))
        return LineResult::Ok;
    if (GrowForOneMorePage(slot) && AddCiToWordLibrary(slot, hz, characters, syllables, syllable_count, frequency))
        return LineResult::Ok;
    return LineResult::Skipped;
}

namespace {

// Per syllable code without tone: the length of its text when the import
// reads that text back as the same code (SyllableHandler::WholeSyllableLength).
const std::vector<uint8_t>& WholeSyllableLengths()
{
    // A 0 entry marks a code whose text would not read back as the same code.
    static const std::vector<uint8_t> lengths = [] {
        std::vector<uint8_t> all(0x800);
        for (uint16_t code = 0; code < all.size(); ++code)
            all[code] = static_cast<uint8_t>(SyllableHandler::WholeSyllableLength(tagSYLLABLE{code}));
        return all;
    }();
    return lengths;
}

// Whether the export line of the item reads back as the item itself (its
// syllables without tones, which go to `syllables`): characters the import
// stores as they are, and pinyin that splits at its separators into the
// same codes.
bool ReadsBackUnchanged(const tagWORDITEM* item, tagSYLLABLE* syllables)
{
    const int characters = item->hz_count();
    const int count = item->syllable_count();
    if (characters < 1 || characters > WORDLIB_MAX_COUNT || count < 1 || count > WORDLIB_MAX_COUNT ||
        !WordLibHandler::IsAllCanInLibrary(item->hz(), characters))
        return false;
    const std::vector<uint8_t>& lengths = WholeSyllableLengths();
    const tagSYLLABLE* stored = item->syllables();
    // The count - 1 apostrophes between syllables are added to the letters: lengths 5 and 3 give 1
    // + 5 + 3 = 9.
    int letters = count - 1;
    for (int i = 0; i < count; ++i) {
        syllables[i] = stored[i].withoutTone();
        const int length = lengths[syllables[i].code];
        if (length == 0)
            return false;
        letters += length;
    }
    // Longer pinyin would be cut by the import's parser and read back differently.
    return letters <= SyllableHandler::MAX_PINYIN_LENGTH;
}

}  // namespace

bool WordLibHandler::ItemReadsBackUnchanged(const tagWORDITEM* item, tagSYLLABLE* syllables)
{
    return ReadsBackUnchanged(item, syllables);
}

std::vector<HZ> WordLibHandler::ImportedHeaderText(const std::string& utf8) { return HeaderText(utf8); }

bool WordLibHandler::AdoptAsImported(int slot, WordLibBuffer& previous)
{
    WordLibCell* cell = GetWordLibCellById(slot);
    tagWORDLIB* lib = previous.lib();
    // Only a library whose layout ImportedLayout accepts is taken over as it stands.
    if (!cell || !lib || !ImportedLayout::Matches(lib))
        return false;
    // Bytes of a longer file past the last page are no part of the library:
    // new pages must find zeros there.
    const int64_t size = GetWordLibSize(lib);
    // Zeroing from the library's end up to the buffer's size, e.g. 20000 bytes of pages in a
    // 30000-byte buffer clears the last 10000.
    std::memset(previous.data() + size, 0, static_cast<size_t>(previous.size() - size));
    // The cell's old buffer is unmapped by this move, and `previous` is left empty.
    cell->buffer = std::move(previous);
    // Tails found in the old buffer describe chains that no longer exist, so placement starts
    // afresh.
    cell->tails = ChainTails();
    return true;
}

// Returns how many lines of the item's export the import refuses.
int WordLibHandler::ImportItem(int slot, const tagWORDITEM* item, std::string& scratch)
{
    tagSYLLABLE syllables[WORDLIB_MAX_COUNT];
    // Items that would not read back unchanged take the text round trip, so the result is what an
    // export and import of the text would give.
    if (!ReadsBackUnchanged(item, syllables)) {
        scratch.clear();
        AppendItemText(item, scratch);
        return ImportText(slot, scratch);
    }
    // The checks of ImportWordLine that such a word can still fail.
    const int characters = item->hz_count();
    const int count = item->syllable_count();
    // As ImportWordLine, fewer characters than syllables counts as one failure.
    if (characters < count)
        return 1;
    // Too short to store: skipped, counting no failure.
    if (characters < WORDLIB_MIN_COUNT || count < WORDLIB_MIN_COUNT)
        return 0;
    // Only Failed counts; Ok and Skipped give 0.
    return PlaceImportedWord(slot, item->hz(), characters, syllables, count, item->frequency()) == LineResult::Failed;
}

int WordLibHandler::ImportItems(int slot, const tagWORDLIB* lib)
{
    if (!GetWordLibCellById(slot))
        return 0;
    int failed = 0;
    std::string scratch;
    // One scratch string serves every item that takes the text path.
    ForEachValidItem(lib, [&](const tagWORDITEM* item) { failed += ImportItem(slot, item, scratch); });
    return failed;
}

int WordLibHandler::ImportText(int slot, std::string_view text)
{
    if (!GetWordLibCellById(slot))
        return 0;
    int failed = 0;
    // Line by line as ReadSignificantLine gives them from a file.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A final line without a line feed is taken whole.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = line.substr(0, line.find('\0'));
        // The line feed is already gone here, so a blank line is just an empty one.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (ImportWordLine(slot, line) == LineResult::Failed)
            ++failed;
    }
    return failed;
}

int WordLibHandler::OpenImport(const std::string& uwl, const std::string& name, const std::string& author,
                               int editable)
{
    // The header is written one value per line, so a line feed in either value would break the
    // header when read back.
    if (name.find('\n') != std::string::npos || author.find('\n') != std::string::npos)
        return -1;
    ImportHeader header;
    header.name = HeaderText(name);
    header.author = HeaderText(author);
    header.editable = editable ? 1 : 0;
    return OpenNewLibrary(uwl, header);
}

int WordLibHandler::CreateWordLibrary(const std::string& uwl, const std::string& txt, int* ok, int* failed,
                                      std::string&)
{
    // An empty list path empties the library instead of importing.
    if (txt.empty())
        return RecreateEmpty(uwl);
    int okCount = 0;
    int failedCount = 0;
    if (ok)
        *ok = 0;
    if (failed)
        *failed = 0;
    // Null when the path is not a regular file or cannot be opened.
    FILE* file = RegularFile(QByteArray::fromStdString(txt)).stream();
    if (!file)
        return 0;

    ImportHeader header;
    std::string line;
    std::string value;
    // The header is three significant lines in this order; the name key may sit at byte 0 or after
    // three leading bytes.
    bool headerOk = ReadSignificantLine(file, line) &&
                    (ValueAfter(line, "名称=", 0, &value) || (line.size() >= 3 && ValueAfter(line, "名称=", 3, &value)));
    if (headerOk) {
        header.name = HeaderText(value);
        headerOk = ReadSignificantLine(file, line) && ValueAfter(line, "作者=", 0, &value);
    }
    if (headerOk) {
        header.author = HeaderText(value);
        headerOk = ReadSignificantLine(file, line) && ValueAfter(line, "编辑=", 0, &value);
    }
    if (headerOk)
        header.editable = !value.empty() && value[0] == '1' ? 1 : 0;
    const int slot = headerOk ? OpenNewLibrary(uwl, header) : -1;
    // No complete header, no library: the old file stays untouched.
    if (slot < 0) {
        std::fclose(file);
        return 0;
    }

    while (ReadSignificantLine(file, line)) {
        switch (ImportWordLine(slot, line)) {
        case LineResult::Ok: ++okCount; break;
        case LineResult::Failed: ++failedCount; break;
        // Skipped lines count neither as added nor as failed.
        case LineResult::Skipped: break;
        }
    }
    std::fclose(file);

    // The count reported is the library's word_count after all placements, not the number of lines
    // that returned Ok.
    okCount = GetWordLibCellById(slot)->lib()->word_count;
    if (ok)
        *ok = okCount;
    if (failed)
        *failed = failedCount;
    const int saved = SaveWordLibrary(slot);
    CloseWordLibrary(slot);
    // The path is cleared so that a later use of the slot does not save to it.
    m_paths[slot].clear();
    return saved ? 1 : 0;
}

int WordLibHandler::DoImport(const std::string& txt, const std::string& uwl)
{
    int ok = 0;
    int failed = 0;
    std::string logName = "error.log";
    const int result = CreateWordLibrary(uwl, txt, &ok, &failed, logName);
    return ReportImport(result, ok, failed, txt);
}

int WordLibHandler::ReportImport(int result, int ok, int failed, const std::string& txt)
{
    if (result) {
        std::printf("创建成功, 成功词条数目:%d, 失败词条数目:%d\n", ok, failed);
    } else {
        // The directory keeps its trailing slash; with no slash the message names error.log alone.
        const auto slash = txt.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string() : txt.substr(0, slash + 1);
        std::printf("创建失败, 请阅读%serror.log文件\n", dir.c_str());
    }
    std::fflush(stdout);
    return result;
}

// ---------------------------------------------------------------- export

int WordLibHandler::Export(const std::string& uwl, const std::string& txt, int* count, bool header)
{
    if (count)
        *count = 0;
    // Loaded with no extra room, since the export only reads the library.
    const int slot = LoadWordLibraryWithExtraLength(uwl, 0, 1);
    if (slot < 0)
        return 0;
    tagWORDLIB* lib = GetWordLibCellById(slot)->lib();
    // Written beside the path and put in place when complete: a failed
    // export leaves no partial text that a reader could take for the library.
    TextOutput file(txt);
    if (!file.Open()) {
        CloseWordLibrary(slot);
        return 0;
    }
    bool written = true;
    if (header) {
        // Three lines, each ended by a line feed, in the order CreateWordLibrary reads them back.
        written = file.Write("名称=" + HeaderValue(lib->name) + "\n" + "作者=" + HeaderValue(lib->author) + "\n" +
                             "编辑=" + (lib->editable ? "1" : "0") + "\n");
    }
    int words = 0;
    std::string text;
    for (int n = 0; n < lib->page_count && written; ++n) {
        Ci::ForEachItem(lib->page(n), [&](tagWORDITEM* item) {
            if (!item->valid())
                return true;
            text.clear();
            // With a header every word is preceded by a line feed, giving an empty line after the
            // header and none after the last word; without one every word is followed by a line
            // feed.
            if (header)
                text += '\n';
            AppendItemText(item, text);
            if (!header)
                text += '\n';
            // The callback's result is the write's, and the page loop also stops once a write
            // fails.
            written = file.Write(text);
            ++words;
            return written;
        });
    }
    // Commit is tried even after a failed write; the result is 1 only when both succeed.
    written = file.Commit() && written;
    CloseWordLibrary(slot);
    if (count)
        *count = words;
    return written ? 1 : 0;
}

int WordLibHandler::ExportWordLibrary(const std::string& uwl, const std::string& txt, int* count)
{
    return Export(uwl, txt, count, true);
}

int WordLibHandler::ExportWordLibraryWithoutHeader(const std::string& uwl, const std::string& txt, int* count)
{
    return Export(uwl, txt, count, false);
}

int WordLibHandler::ReportExport(int result, int count)
{
    if (result)
        std::printf("导出成功, 词条数目:%d\n", count);
    else
        std::printf("导出失败, 请阅读err.log文件\n");
    std::fflush(stdout);
    return result;
}

int WordLibHandler::DoExport(const std::string& uwl, const std::string& txt)
{
    int count = 0;
    const int result = ExportWordLibrary(uwl, txt, &count);
    return ReportExport(result, count);
}

int WordLibHandler::DoExportWithoutHeader(const std::string& uwl, const std::string& txt)
{
    int count = 0;
    const int result = ExportWordLibraryWithoutHeader(uwl, txt, &count);
    return ReportExport(result, count);
}

int WordLibHandler::ExportWordlibOnlyWord(const std::string& uwl, QMap<QString, QString>& words)
{
    const int slot = LoadWordLibraryWithExtraLength(uwl, 0, 1);
    if (slot < 0)
        return 0;
    tagWORDLIB* lib = GetWordLibCellById(slot)->lib();
    // Per word the number of "_" below which every key is taken, so that a
    // word stored many times costs one look-up per copy.
    QHash<QString, int> taken;
    for (int n = 0; n < lib->page_count; ++n) {
        Ci::ForEachItem(lib->page(n), [&](tagWORDITEM* item) {
            if (!item->valid())
                return true;
            const QString word = QString::fromUtf16(item->hz(), item->hz_count());
            // Remembers per word where the last search for a free key ended, so later copies start
            // past the keys already taken.
            int& underscores = taken[word];
            QString key = word + QString(underscores, QLatin1Char('_'));
            // Keys the caller's map already holds are passed over too: with 中国 and 中国_ taken, a
            // new copy of 中国 goes in as 中国__.
            while (words.contains(key)) {
                key += QLatin1Char('_');
                ++underscores;
            }
            words.insert(key, QString::fromStdString(ItemPinyin(item)));
            return true;
        });
    }
    CloseWordLibrary(slot);
    return 1;
}

namespace {

constexpr HZ kUnderscore = '_';

// Keys compared as QString compares them (by UTF-16 unit, a prefix first):
// the characters followed by `suffix` underscores.
bool KeyLess(const WordLibHandler::OnlyWordEntry& a, const WordLibHandler::OnlyWordEntry& b)
{
    const HZ* ha = a.item->hz();
    const HZ* hb = b.item->hz();
    const int la = a.item->hz_count();
    const int lb = b.item->hz_count();
    // Past the longer word both keys hold only underscores, so only their lengths can still
    // differ.
    const int longer = std::max(la, lb);
    const int64_t ka = int64_t(la) + a.suffix;
    const int64_t kb = int64_t(lb) + b.suffix;
    // Beyond the longer word both keys hold only underscores.
    for (int i = 0; i < longer && i < ka && i < kb; ++i) {
        // "ab" with two underscores against "abc": at unit 2, '_' (0x5F) is below 'c' (0x63), so
        // "ab__" sorts first.
        const HZ ua = i < la ? ha[i] : kUnderscore;
        const HZ ub = i < lb ? hb[i] : kUnderscore;
        if (ua != ub)
            return ua < ub;
    }
    // Equal units up to the shorter key: the shorter one comes first, and equal lengths are equal
    // keys.
    return ka < kb;
}

bool HasUnitAtMost(const tagWORDITEM* item, HZ limit)
{
    const HZ* hz = item->hz();
    for (int i = 0; i < item->hz_count(); ++i) {
        if (hz[i] <= limit)
            return true;
    }
    return false;
}

}  // namespace

// Gives the keys ExportWordlibOnlyWord would give an empty map, word plus `suffix` underscores, in
// the map's own key order, without building the strings for each word.
int WordLibHandler::ListWordlibOnlyWord(const std::string& uwl, std::vector<OnlyWordEntry>& entries)
{
    entries.clear();
    const int slot = LoadWordLibraryWithExtraLength(uwl, 0, 1);
    if (slot < 0)
        return 0;
    tagWORDLIB* lib = GetWordLibCellById(slot)->lib();
    bool underscores = false;  // a word holding "_" can meet another word's key
    bool lowUnits = false;     // a unit below "_" sorts before a key's "_"
    for (int n = 0; n < lib->page_count; ++n) {
        Ci::ForEachItem(lib->page(n), [&](tagWORDITEM* item) {
            if (item->valid()) {
                // Walking order for now; the suffix is found below.
                entries.push_back({item, static_cast<uint32_t>(entries.size())});
                if (HasUnitAtMost(item, kUnderscore)) {
                    lowUnits = true;
                    // Any unit at or below 0x5F sets lowUnits; only '_' itself sets underscores.
                    underscores = underscores || std::find(item->hz(), item->hz() + item->hz_count(), kUnderscore) !=
                                                     item->hz() + item->hz_count();
                }
            }
            return true;
        });
    }
    if (underscores) {
        // Rare enough to take the map's own way of making keys unique.
        QHash<QString, int> taken;
        QSet<QString> keys;
        for (OnlyWordEntry& entry : entries) {
            const QString word = QString::fromUtf16(entry.item->hz(), entry.item->hz_count());
            int& count = taken[word];
            // A word that holds '_' can take another word's key: with "a_" already in the set, the
            // second copy of "a" moves on to "a__".
            while (keys.contains(word + QString(count, QLatin1Char('_'))))
                ++count;
            keys.insert(word + QString(count, QLatin1Char('_')));
            entry.suffix = static_cast<uint32_t>(count);
        }
        std::sort(entries.begin(), entries.end(), KeyLess);
        return 1;
    }
    // Equal words side by side in walking order: the n-th copy gets n "_".
    const auto sameWord = [](const OnlyWordEntry& a, const OnlyWordEntry& b) {
        return a.item->hz_count() == b.item->hz_count() &&
               std::equal(a.item->hz(), a.item->hz() + a.item->hz_count(), b.item->hz());
    };
    // Sorting by the plain word, with the walking index breaking ties, puts the copies of each
    // word side by side in walking order.
    std::sort(entries.begin(), entries.end(), [](const OnlyWordEntry& a, const OnlyWordEntry& b) {
        const OnlyWordEntry plainA{a.item, 0};
        const OnlyWordEntry plainB{b.item, 0};
        if (KeyLess(plainA, plainB))
            return true;
        if (KeyLess(plainB, plainA))
            return false;
        return a.suffix < b.suffix;
    });
    for (size_t i = 0, run = 0; i < entries.size(); ++i) {
        // The count resets at each new word, so copies get 0, 1, 2… underscores.
        run = i > 0 && sameWord(entries[i - 1], entries[i]) ? run + 1 : 0;
        entries[i].suffix = static_cast<uint32_t>(run);
    }
    // Without units below "_" a word's keys come before every longer word
    // that starts with it, which is the order the first sort gave.
    if (lowUnits)
        std::sort(entries.begin(), entries.end(), KeyLess);
    return 1;
}

int WordLibHandler::ForEachValidItem(const std::string& uwl, const std::function<void(const tagWORDITEM*)>& fn)
{
    // Loaded only for the walk and closed afterwards.
    const int slot = LoadWordLibraryWithExtraLength(uwl, 0, 1);
    if (slot < 0)
        return 0;
    ForEachValidItem(GetWordLibCellById(slot)->lib(), fn);
    CloseWordLibrary(slot);
    return 1;
}

// The text ends at the first zero unit, or after all 16 units.
std::string WordLibHandler::HeaderValue(const HZ* field) { return Utils::UTF16ToUTF8String(field, NameUnits(field)); }

// ---------------------------------------------------------------- rebuilds

WordLibBuffer* WordLibHandler::RebuildBuffer(int n)
{
    // Null for an out-of-range number and for a buffer that is released or holds no library.
    if (n < 0 || n >= static_cast<int>(m_rebuildBuffers.size()))
        return nullptr;
    WordLibBuffer* buffer = m_rebuildBuffers[n].get();
    return buffer && buffer->lib() ? buffer : nullptr;
}

tagWORDLIB* WordLibHandler::GetRebuildLibrary(int n)
{
    WordLibBuffer* buffer = RebuildBuffer(n);
    return buffer ? buffer->lib() : nullptr;
}

int WordLibHandler::load_wordlib_for_remove_dumplicate(const std::string& path, int extra, int)
{
    auto buffer = std::make_unique<WordLibBuffer>();
    // The third argument is not read; buffers are only ever appended, so the number returned names
    // this buffer for as long as the handler lives.
    if (!buffer->load(path, extra > 0 ? extra : 0))
        return -1;
    m_rebuildBuffers.push_back(std::move(buffer));
    return static_cast<int>(m_rebuildBuffers.size()) - 1;
}

int WordLibHandler::NewWordLibPageForDumplicated(int n)
{
    WordLibBuffer* buffer = RebuildBuffer(n);
    return buffer ? WordLibPlacement::NewPage(buffer->lib(), buffer->size()) : -1;
}

int WordLibHandler::add_ci_to_wordlib_for_remove_dumplicate(int n, const HZ* hz, int hz_count,
                                                            const SYLLABLE* syllables, int syllable_count,
                                                            int frequency)
{
    if (n < 0 || n >= static_cast<int>(m_rebuildBuffers.size()))
        return 0;
    // Words that no item can hold, or whose units a library refuses, are turned away before any
    // lookup.
    if (syllable_count < WORDLIB_MIN_COUNT || syllable_count > WORDLIB_MAX_COUNT ||
        hz_count < WORDLIB_MIN_COUNT || hz_count > WORDLIB_MAX_COUNT || !IsAllCanInLibrary(hz, hz_count))
        return 0;
    WordLibBuffer* buffer = RebuildBuffer(n);
    if (!buffer)
        return 0;
    if (frequency > WORDLIB_MAX_FREQUENCY)
        frequency = WORDLIB_MAX_FREQUENCY;
    CandidateIndex::Result miss;
    // A word with the same characters and syllables is folded into the existing item instead of
    // being stored twice; on a miss, the index's result goes on to PlaceForRebuild.
    if (tagWORDITEM* item = FindForRebuild(n, hz, hz_count, syllables, syllable_count, &miss)) {
        WordLibPlacement::FoldInto(buffer->lib(), item, frequency);
        return 1;
    }
    return PlaceForRebuild(n, hz, hz_count, syllables, syllable_count, frequency, miss);
}

void WordLibHandler::SetIndexedRebuilds(bool indexed)
{
    m_indexedRebuilds = indexed;
    // Switching modes discards every index and set of tails and starts a fresh record of words.
    m_rebuildAids.clear();
    m_recorded = RecordedWords(indexed ? RecordedWords::Mode::Hashed : RecordedWords::Mode::Plain,
                               [this](int n) -> const uint8_t* { return m_rebuildBuffers[static_cast<size_t>(n)]->data(); });
}

WordLibHandler::RebuildAid& WordLibHandler::RebuildAidOf(int n)
{
    // Aids grow to match the buffers, and each is made at its first use.
    if (m_rebuildAids.size() < m_rebuildBuffers.size())
        m_rebuildAids.resize(m_rebuildBuffers.size());
    auto& aid = m_rebuildAids[static_cast<size_t>(n)];
    if (!aid)
        aid = std::make_unique<RebuildAid>();
    return *aid;
}

// Built on the buffer's first lookup; null when lookups walk (a layout the
// index does not model, or plain rebuilds).
CandidateIndex* WordLibHandler::RebuildIndex(int n)
{
    if (!m_indexedRebuilds)
        return nullptr;
    RebuildAid& aid = RebuildAidOf(n);
    if (!aid.indexTried) {
        // Tried only once: when Build gives null, lookups in this buffer keep walking.
        aid.indexTried = true;
        WordLibBuffer* buffer = RebuildBuffer(n);
        aid.index = CandidateIndex::Build(buffer->lib(), buffer->size(), MAX_CANDIDATES);
    }
    return aid.index.get();
}

tagWORDITEM* WordLibHandler::FindForRebuild(int n, const HZ* hz, int hz_count, const tagSYLLABLE* syllables,
                                            int syllable_count, CandidateIndex::Result* miss)
{
    WordLibBuffer* buffer = RebuildBuffer(n);
    CandidateIndex* index = RebuildIndex(n);
    // Without an index `miss` is left untouched, which PlaceForRebuild never reads on that path.
    if (!index)
        return GetCiInWordLibrary(buffer->lib(), hz, hz_count, syllables, syllable_count);
    *miss = index->Find(buffer->data(), hz, hz_count, syllables, syllable_count);
    // Offset 0 is the header, where no item lies, so it serves as "not found".
    return miss->offset ? reinterpret_cast<tagWORDITEM*>(buffer->data() + miss->offset) : nullptr;
}

int WordLibHandler::PlaceForRebuild(int n, const HZ* hz, int hz_count, const tagSYLLABLE* syllables,
                                    int syllable_count, int frequency, const CandidateIndex::Result& miss)
{
    WordLibBuffer* buffer = RebuildBuffer(n);
    if (!m_indexedRebuilds)
        return WordLibPlacement::AddItem(buffer->lib(), buffer->size(), hz, hz_count, syllables, syllable_count,
                                         frequency);
    RebuildAid& aid = RebuildAidOf(n);
    uint32_t offset = 0;
    if (!WordLibPlacement::AddItem(buffer->lib(), buffer->size(), hz, hz_count, syllables, syllable_count, frequency,
                                   &aid.tails, &offset))
        return 0;
    // The index takes the new item in, so a later lookup of the same word folds into it.
    if (aid.index)
        aid.index->Added(buffer->data(), offset, &miss);
    return 1;
}

int WordLibHandler::RebuildNumberOf(const tagWORDLIB* lib) const
{
    // -1 when the library is not held in a rebuild buffer, such as a slot's library.
    for (size_t n = 0; n < m_rebuildBuffers.size(); ++n) {
        if (m_rebuildBuffers[n] && m_rebuildBuffers[n]->lib() == lib)
            return static_cast<int>(n);
    }
    return -1;
}

// The recorded words refer to items of the rebuild buffers. Returns how
// many items buffer `from` holds (0 for none).
size_t WordLibHandler::PrepareRecording(int from)
{
    int64_t longest = 0;
    for (const auto& buffer : m_rebuildBuffers)
        longest = std::max<int64_t>(longest, buffer ? buffer->size() : 0);
    // The limits span every rebuild buffer, since recorded offsets can point into any of them.
    m_recorded.SetLimits(static_cast<int>(m_rebuildBuffers.size()), longest);
    if (from < 0)
        return 0;
    size_t items = 0;
    tagWORDLIB* lib = m_rebuildBuffers[static_cast<size_t>(from)]->lib();
    for (int p = 0; p < lib->page_count; ++p)
        Ci::ForEachItem(lib->page(p), [&items](tagWORDITEM*) { return ++items, true; });
    m_recorded.Reserve(items);
    return items;
}

int WordLibHandler::insert_one_word_to_anthor(int n, tagWORDLIB* src)
{
    if (!src)
        return 0;
    bool ok = true;
    for (int p = 0; p < src->page_count && ok; ++p) {
        Ci::ForEachItem(src->page(p), [&](tagWORDITEM* item) {
            // The first item that cannot be added stops the walk and is logged with its
            // characters.
            ok = add_ci_to_wordlib_for_remove_dumplicate(n, item->hz(), item->hz_count(), item->syllables(),
                                                         item->syllable_count(), item->frequency()) == 1;
            if (!ok) {
                qDebug().noquote() << QStringLiteral("添加新词[ ") +
                                          QString::fromUtf16(item->hz(), item->hz_count()) +
                                          QStringLiteral(" ]到词库失败！");
            }
            return ok;
        });
    }
    return ok ? 1 : 0;
}

void WordLibHandler::RecordWord(int from, const tagWORDITEM* item)
{
    if (from < 0) {
        // A source outside the rebuild buffers has no buffer number, so its word is recorded as a
        // copy.
        m_recorded.RecordCopy(item);
        return;
    }
    const auto* base = reinterpret_cast<const uint8_t*>(m_rebuildBuffers[static_cast<size_t>(from)]->lib());
    // Recorded as an offset from the buffer's start, which stays valid when the mapping moves.
    m_recorded.Record(from, static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(item) - base));
}

int WordLibHandler::HasExist(const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count) const
{
    return m_recorded.Contains(hz, hz_count, syllables, syllable_count) ? 1 : 0;
}

int WordLibHandler::InsertOneWordlibToAnother(int n, tagWORDLIB* src)
{
    if (!src)
        return 0;
    const int from = RebuildNumberOf(src);
    // The target's index made ready for every item at once instead of
    // growing, and rehashing, as they come.
    const size_t items = PrepareRecording(from);
    CandidateIndex* index = RebuildBuffer(n) ? RebuildIndex(n) : nullptr;
    if (index)
        index->Reserve(RebuildBuffer(n)->data(), items);
    bool ok = true;
    for (int p = 0; p < src->page_count && ok; ++p) {
        Ci::ForEachItem(src->page(p), [&](tagWORDITEM* item) {
            const int c = item->hz_count();
            const int s = item->syllable_count();
            // A word that no item can hold would fail its add below; it is
            // refused before it is recorded, since a record holds 32 units.
            if (c > WORDLIB_MAX_COUNT || s > WORDLIB_MAX_COUNT) {
                ok = false;
                return false;
            }
            // Only the first copy of a word in the source is added; a later copy, with its
            // frequency, is passed over.
            if (HasExist(item->hz(), c, item->syllables(), s))
                return true;
            RecordWord(from, item);
            ok = add_ci_to_wordlib_for_remove_dumplicate(n, item->hz(), c, item->syllables(), s,
                                                         item->frequency()) == 1;
            return ok;
        });
    }
    return ok ? 1 : 0;
}

tagWORDLIB* WordLibHandler::RemoveDuplicateWord(tagWORDLIB* src, int64_t size)
{
    m_recorded.Clear();
    // Anything smaller than a header plus one page cannot be a library.
    if (!src || size < WORDLIB_EMPTY_FILE_SIZE)
        return nullptr;
    auto buffer = std::make_unique<WordLibBuffer>();
    if (!buffer->allocate(size))
        return nullptr;
    tagWORDLIB* copy = buffer->lib();
    // The header starts empty, then takes the source's name and author units, signature and
    // creation mark.
    WordLibPlacement::InitEmptyHeader(copy, nullptr, nullptr, src->editable);
    std::memcpy(copy->name, src->name, sizeof copy->name);
    std::memcpy(copy->author, src->author, sizeof copy->author);
    copy->signature = src->signature;
    copy->creation_mark = src->creation_mark;
    m_rebuildBuffers.push_back(std::move(buffer));
    const int n = static_cast<int>(m_rebuildBuffers.size()) - 1;
    // The copy lives in m_rebuildBuffers; on failure it stays there but null is returned.
    return InsertOneWordlibToAnother(n, src) ? copy : nullptr;
}

tagWORDLIB* WordLibHandler::RemoveDuplicateWordOfSlot(int slot)
{
    const WordLibCell* cell = GetWordLibCellById(slot);
    if (!cell || !cell->buffer.lib())
        return nullptr;
    const int64_t size = GetWordLibSize(cell->buffer.lib());
    auto buffer = std::make_unique<WordLibBuffer>();
    if (!buffer->allocate(size))
        return nullptr;
    // Working on a copy leaves the slot's library untouched and gives the source a rebuild number,
    // so its words are recorded by offset.
    std::memcpy(buffer->data(), cell->buffer.lib(), static_cast<size_t>(size));
    // The copied bytes must pass the validator before any item in them is walked.
    if (!WordLibValidator::Check(buffer->data(), size))
        return nullptr;
    m_rebuildBuffers.push_back(std::move(buffer));
    return RemoveDuplicateWord(m_rebuildBuffers.back()->lib(), size);
}

int WordLibHandler::SaveWordlibLibraryAfterRemoveDuplicate(tagWORDLIB* lib, const std::string& path)
{
    if (!lib)
        return 0;
    // Only the bytes the pages span are written.
    return Utils::SaveToFile(path, lib, GetWordLibSize(lib));
}

int WordLibHandler::RemoveDuplicateWordFromUwl(const std::string& uwl)
{
    const int n = load_wordlib_for_remove_dumplicate(uwl, 0, 1);
    if (n < 0)
        return 0;
    WordLibBuffer* source = RebuildBuffer(n);
    // The rebuilt library is as large as the source buffer and is written back over the same file.
    tagWORDLIB* result = RemoveDuplicateWord(source->lib(), source->size());
    return result ? SaveWordlibLibraryAfterRemoveDuplicate(result, uwl) : 0;
}

int WordLibHandler::MergeWordlib(std::vector<std::string>& files)
{
    if (files.size() < 2)
        return 0;
    std::vector<int> others;
    int64_t room = 0;
    for (size_t i = 1; i < files.size(); ++i) {
        // The other libraries are loaded first so the target can be loaded with room for all of
        // them: two of 1 MiB and 3 MiB give 4 MiB.
        const int n = load_wordlib_for_remove_dumplicate(files[i], 0, 1);
        if (n < 0)
            return 0;
        others.push_back(n);
        room += RebuildBuffer(n)->size();
    }
    // A total beyond MAX_EXTRA_ROOM is refused before the target is loaded.
    if (room > WordLibBuffer::MAX_EXTRA_ROOM)
        return 0;
    const int target = load_wordlib_for_remove_dumplicate(files[0], static_cast<int>(room), 1);
    if (target < 0)
        return 0;
    for (int n : others) {
        // Duplicates are folded into existing items of the target; the first word that cannot be
        // added ends the merge with 0.
        if (!insert_one_word_to_anthor(target, GetRebuildLibrary(n)))
            return 0;
    }
    // The merged library is written to the last path of the list.
    return SaveWordlibLibraryAfterRemoveDuplicate(GetRebuildLibrary(target), files.back());
}

}  // namespace wl
