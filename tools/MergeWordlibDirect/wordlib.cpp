/*
 * Holds each loaded or created library in a slot with its buffer, its page room, its chain tails
 * and an optional candidate index. Merge, increment extraction and duplicate removal are built on
 * lookup and add. Each operation streams a source library item by item, asks the recorded-words
 * set whether the word was handled, and adds the rest to a target. A word found there has its
 * frequency folded in; a missing one gets a new item, possibly on a new page. The target buffer
 * may grow and move during an add, so words are copied first and items are always reached through
 * the buffer's current start.
 */
#include "wordlib.h"

#include "chaintails.h"
#include "ci.h"
#include "itemcursor.h"
#include "mergeutils.h"
#include "utils.h"
#include "wordlibhandler.h"
#include "wordlibplacement.h"

#include <QDebug>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace wl;

namespace {

// WordCopy's arrays use this size, so any count a 6-bit head field can hold fits them.
constexpr int kMaxHeadCount = 63;  // the widest count a 6-bit head field holds

QString Word(const HZ* hz, int hz_count)
{
    // The HZ units are read as UTF-16 code units, hz_count of them.
    return QString::fromUtf16(reinterpret_cast<const ushort*>(hz), hz_count);
}

// Whether qDebug() << word gives the word as it is in double quotes: true
// when it has no character the stream would escape.
bool QuotesPlainly(const HZ* hz, int hz_count)
{
    for (int i = 0; i < hz_count; ++i) {
        if (!QChar::isPrint(hz[i]) || hz[i] == u'"' || hz[i] == u'\\')
            return false;
    }
    return true;
}

// Reported for every word a merge finds in its target, so it skips the
// stream formatting for the common case and gives the same text.
void ReportFound(const HZ* hz, int hz_count)
{
    if (!QuotesPlainly(hz, hz_count)) {
        // Words the stream would escape go through the stream itself, so their text stays exactly
        // what qDebug gives.
        qDebug() << "[ " << Word(hz, hz_count) << " ]" << "在词库中已经存在!";
        return;
    }
    // qDebug puts a space between operands and quotes a QString. The plain path of "[ " << word <<
    // " ]" therefore prints `[  "word"  ]` before the message, and this literal reproduces it.
    const QString text = QStringLiteral("[  \"") + Word(hz, hz_count) + QStringLiteral("\"  ] 在词库中已经存在!");
    qDebug("%s", text.toUtf8().constData());
}

void Print(const char* text)
{
    std::fputs(text, stdout);
}

// A word item copied out of a library, so that adding it cannot be upset by
// the library's memory moving.
struct WordCopy {
    HZ hz[kMaxHeadCount];
    tagSYLLABLE syllables[kMaxHeadCount];
    int hz_count;
    int syllable_count;
    int frequency;

    explicit WordCopy(const tagWORDITEM* item)
        : hz_count(item->hz_count()), syllable_count(item->syllable_count()), frequency(item->frequency())
    {
        std::memcpy(hz, item->hz(), sizeof(HZ) * static_cast<size_t>(hz_count));
        std::memcpy(syllables, item->syllables(), sizeof(tagSYLLABLE) * static_cast<size_t>(syllable_count));
    }
};

}  // namespace

struct Wordlib::LibrarySlot {
    // Pointers into the buffer are valid only until it next grows.
    WordLibBuffer buffer;  // the memory in use: the file's bytes (or a header), then zeros
    int64_t length = 0;    // the room the library may fill with pages
    ChainTails tails;
    std::unique_ptr<CandidateIndex> index;
    // Set on the first IndexOf, so a failed build is not retried. index then stays null and
    // lookups walk chains.
    bool indexTried = false;
};

Wordlib::Wordlib(Lookup lookup)
    : m_lookup(lookup),
      m_recorded(lookup == Lookup::Indexed ? RecordedWords::Mode::Hashed : RecordedWords::Mode::Plain,
                 [this](int n) -> const uint8_t* { return m_libraries[static_cast<size_t>(n)]->buffer.data(); })
{
}

Wordlib::~Wordlib() = default;

tagWORDLIB* Wordlib::Library(int n)
{
    return ValidPosition(n) ? m_libraries[static_cast<size_t>(n)]->buffer.lib() : nullptr;
}

int64_t Wordlib::BufferLength(int n) const
{
    return ValidPosition(n) ? m_libraries[static_cast<size_t>(n)]->length : 0;
}

bool Wordlib::IsIndexed(int n) const
{
    if (!ValidPosition(n) || m_lookup == Lookup::Plain)
        return false;
    const auto& library = *m_libraries[static_cast<size_t>(n)];
    // Before any attempt a library counts as indexed, since the index is built lazily. It becomes
    // false only when the build gave nothing.
    return !library.indexTried || library.index != nullptr;
}

// ---------------------------------------------------------------- files

int Wordlib::LoadWordLibraryWithExtraLength(const std::string& path, int64_t extra)
{
    // The buffer holds the file; the extra room is taken only as pages are
    // added. A library must hold its header and every page it counts, and
    // what its chains and items point at must stay inside those pages.
    auto library = std::make_unique<LibrarySlot>();
    WordLibBuffer::LoadError error = WordLibBuffer::LoadError::None;
    // The file is loaded with no extra memory. Missing and short files share one message, as do a
    // bad signature and damage.
    if (!library->buffer.load(path, 0, &error)) {
        switch (error) {
        case WordLibBuffer::LoadError::Missing:
        case WordLibBuffer::LoadError::Short: qDebug() << "文件长度太短！"; break;
        case WordLibBuffer::LoadError::Signature:
        case WordLibBuffer::LoadError::Damaged: qDebug() << "词库文件非V66版本！"; break;
        case WordLibBuffer::LoadError::NotRegular: qDebug() << "文件已被其他东西占用，不是普通文件！"; break;
        default: qDebug() << "打开文件失败！"; break;
        }
        return -1;
    }
    // A negative extra counts as zero. A 10 MiB file with 30 MiB extra gets a room of 40 MiB,
    // though memory is taken only as pages are reserved.
    library->length = library->buffer.size() + std::max<int64_t>(extra, 0);
    m_libraries.push_back(std::move(library));
    LibraryAdded();
    return LibraryCount() - 1;
}

int64_t Wordlib::GetWordLibSize(const tagWORDLIB* lib) { return WordLibPlacement::LibrarySize(lib); }

// Only the header and the pages are written, never the spare room.
int Wordlib::SaveWordlibLibrary(int n)
{
    const tagWORDLIB* lib = Library(n);
    // The size written is the header plus counted pages, so unused room never reaches the file.
    if (!lib ||
        !merge::Utils::SaveToFile(m_destPath, m_libraries[static_cast<size_t>(n)]->buffer.data(), GetWordLibSize(lib))) {
        qDebug() << "保存词库失败！词库：" << Utils::PathText(m_destPath);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- pages

bool Wordlib::ReserveNextPage(LibrarySlot& library)
{
    const tagWORDLIB* lib = library.buffer.lib();
    // With page_count 5, the next page needs the header plus 6 pages of memory.
    const int64_t needed = WORDLIB_HEADER_SIZE + int64_t(WORDLIB_PAGE_SIZE) * (int64_t(lib->page_count) + 1);
    if (needed > library.length)
        return false;
    const int64_t size = library.buffer.size();
    if (size >= needed)
        return true;
    // Growth is at least half the current size, capped at the length and never below what is
    // needed. Size 100, needed 120 and length 1000 give min(1000, max(120, 150)) = 150. If that
    // grow fails, a grow to exactly `needed` is tried.
    const int64_t grown = std::min(library.length, std::max(needed, size + size / 2));
    return library.buffer.grow(grown) || library.buffer.grow(needed);
}

int Wordlib::NewWordLibPage(int n)
{
    if (!Library(n))
        return -1;
    LibrarySlot& library = *m_libraries[static_cast<size_t>(n)];
    if (!ReserveNextPage(library))
        return -1;
    return WordLibPlacement::NewPage(library.buffer.lib(), library.length);
}

int Wordlib::CreateLibraryLike(int from, int64_t length)
{
    const tagWORDLIB* source = Library(from);
    auto library = std::make_unique<LibrarySlot>();
    // Only the header is allocated; pages come later through ReserveNextPage.
    if (!source || !library->buffer.allocate(WORDLIB_HEADER_SIZE))
        return -1;
    tagWORDLIB* lib = library->buffer.lib();
    lib->signature = source->signature;
    std::memcpy(lib->name, source->name, sizeof lib->name);
    std::memcpy(lib->author, source->author, sizeof lib->author);
    lib->word_count = 0;
    lib->page_count = 0;
    lib->editable = source->editable;
    lib->creation_mark = source->creation_mark;
    // -1 marks a cell with no chain yet; PlaceNewItem reads it that way.
    for (auto& row : lib->page_index)
        for (int32_t& cell : row)
            cell = -1;
    library->length = length;
    m_libraries.push_back(std::move(library));
    LibraryAdded();
    return LibraryCount() - 1;
}

void Wordlib::LibraryAdded()
{
    int64_t longest = 0;
    for (const auto& library : m_libraries)
        longest = std::max(longest, library->buffer.size());
    // The limits come from the buffer sizes at the time of the call, not from the room a library
    // may later fill.
    m_recorded.SetLimits(LibraryCount(), longest);
}

int64_t Wordlib::ItemCount(int n)
{
    int64_t items = 0;
    // The callback returns true to continue, so every item is counted.
    ForEachItemOffset(n, [&](uint32_t) {
        ++items;
        return true;
    });
    return items;
}

void Wordlib::PrepareStreaming(int target, int source)
{
    // The recorded-words set gets room for every item of the source, and the target's index for as
    // many more items, before streaming begins.
    const auto items = static_cast<size_t>(ItemCount(source));
    m_recorded.Reserve(items);
    if (Library(target))
        IndexOf(target, items);
}

// ---------------------------------------------------------------- words

CandidateIndex* Wordlib::IndexOf(int n, size_t extraItems)
{
    if (m_lookup == Lookup::Plain)
        return nullptr;
    LibrarySlot& library = *m_libraries[static_cast<size_t>(n)];
    if (!library.indexTried) {
        library.indexTried = true;
        // The build gets `length`, so it can plan for the library's full room.
        library.index = CandidateIndex::Build(library.buffer.lib(), library.length, MAX_CANDIDATES, extraItems);
    } else if (library.index && extraItems) {
        // Later calls only widen an index that exists. Plain mode and a failed build return null.
        library.index->Reserve(library.buffer.data(), extraItems);
    }
    return library.index.get();
}

tagWORDITEM* Wordlib::PlainLookup(int n, const HZ* hz, int hz_count, const tagSYLLABLE* syllables,
                                  int syllable_count)
{
    // The candidate buffer is allocated once and reused by every walk.
    if (m_candidates.empty())
        m_candidates.resize(MAX_CANDIDATES);
    // Candidates are chosen by syllables alone, for any character count and at most MAX_CANDIDATES
    // of them. A match must then have the same count and the same characters.
    const int found = Ci::GetCiCandidates(Library(n), syllables, syllable_count, m_candidates.data(), MAX_CANDIDATES,
                                          Ci::ANY_HZ_COUNT);
    for (int i = 0; i < found; ++i) {
        tagWORDITEM* item = m_candidates[static_cast<size_t>(i)].word;
        if (item->hz_count() == hz_count &&
            std::memcmp(item->hz(), hz, sizeof(HZ) * static_cast<size_t>(hz_count)) == 0)
            return item;
    }
    return nullptr;
}

tagWORDITEM* Wordlib::GetCiInWordLibrary(int n, const HZ* hz, int hz_count, const tagSYLLABLE* syllables,
                                         int syllable_count)
{
    return LookUp(n, hz, hz_count, syllables, syllable_count, nullptr);
}

tagWORDITEM* Wordlib::LookUp(int n, const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count,
                             CandidateIndex::Result* miss)
{
    tagWORDLIB* lib = Library(n);
    // Bad arguments give no hit and no report.
    if (!lib || !hz || !syllables || hz_count < 0)
        return nullptr;
    tagWORDITEM* item = nullptr;
    if (CandidateIndex* index = IndexOf(n)) {
        uint8_t* base = m_libraries[static_cast<size_t>(n)]->buffer.data();
        const CandidateIndex::Result result = index->Find(base, hz, hz_count, syllables, syllable_count);
        // A zero offset is taken as a miss. The index's result is kept so placing the word can
        // reuse what the search learnt.
        if (result.offset)
            item = reinterpret_cast<tagWORDITEM*>(base + result.offset);
        else if (miss)
            *miss = result;
    } else {
        item = PlainLookup(n, hz, hz_count, syllables, syllable_count);
    }
    // Every hit is reported, so a merge prints one line per word already in the target.
    if (item)
        ReportFound(hz, hz_count);
    return item;
}

int Wordlib::AddCiToWordLibrary(int n, const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count,
                                int frequency)
{
    if (!ValidPosition(n)) {
        qDebug() << "被添加词的词库不正确！";
        return 0;
    }
    if (!hz || !syllables)
        return 0;
    // Both counts must lie within the format's limits; the message shows at most hz_count
    // characters, and none when that is negative.
    if (syllable_count < WORDLIB_MIN_COUNT || syllable_count > WORDLIB_MAX_COUNT || hz_count < WORDLIB_MIN_COUNT ||
        hz_count > WORDLIB_MAX_COUNT) {
        qDebug() << "[ " << Word(hz, std::max(hz_count, 0)) << " ]长度不符合要求！";
        return 0;
    }
    // Words the handler rejects are skipped without a message.
    if (!WordLibHandler::IsAllCanInLibrary(hz, hz_count) || !Library(n))
        return 0;
    // Frequencies are capped at the format's maximum; lower values pass unchanged.
    if (frequency > WORDLIB_MAX_FREQUENCY)
        frequency = WORDLIB_MAX_FREQUENCY;

    // Copies: the library's memory may move while a page is added.
    HZ word[WORDLIB_MAX_COUNT];
    tagSYLLABLE codes[WORDLIB_MAX_COUNT];
    // The caller's arrays may lie in a library buffer that moves when a page is added, so the
    // lookup and the placement work on these copies.
    std::memcpy(word, hz, sizeof(HZ) * static_cast<size_t>(hz_count));
    std::memcpy(codes, syllables, sizeof(tagSYLLABLE) * static_cast<size_t>(syllable_count));

    CandidateIndex::Result miss;
    if (tagWORDITEM* item = LookUp(n, word, hz_count, codes, syllable_count, &miss)) {
        // A word already present gets the new frequency folded into its item; no item is added.
        WordLibPlacement::FoldInto(Library(n), item, frequency);
        return 1;
    }
    return PlaceNewItem(n, word, hz_count, codes, syllable_count, frequency, miss);
}

int Wordlib::PlaceNewItem(int n, const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count,
                          int frequency, const CandidateIndex::Result& miss)
{
    // The empty marker and the wildcard have no index cell, so no chain can
    // take such a word.
    const int32_t* cell = PageIndexCell(Library(n), syllables[0], syllables[1]);
    // No index cell for the first two syllables means the word cannot be placed.
    if (!cell)
        return 0;
    // This only chooses which failure message is printed.
    const bool newChain = *cell == -1;
    LibrarySlot& library = *m_libraries[static_cast<size_t>(n)];
    // A placement allocates at most one page; the memory for it is made
    // ready first, and the page limit is the library's length.
    ReserveNextPage(library);
    // ReserveNextPage's result is not checked. Because the room is capped at the memory actually
    // held, AddItem cannot go past the buffer even when no page could be reserved.
    const int64_t room = std::min(library.length, library.buffer.size());
    uint32_t offset = 0;
    if (!WordLibPlacement::AddItem(library.buffer.lib(), room, hz, hz_count, syllables, syllable_count, frequency,
                                   &library.tails, &offset)) {
        qDebug() << (newChain ? "新增词库也失败1！" : "新增词库也失败2！");
        return 0;
    }
    // The index learns about the new item, so a later lookup of the same word finds it.
    if (CandidateIndex* index = library.index.get())
        index->Added(library.buffer.data(), offset, &miss);
    return 1;
}

int Wordlib::HasExist(const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count) const
{
    if (!hz || !syllables)
        return 0;
    // This asks the recorded-words set, not any library.
    return m_recorded.Contains(hz, hz_count, syllables, syllable_count) ? 1 : 0;
}

template <typename Fn>
bool Wordlib::ForEachItemOffset(int n, Fn fn)
{
    // The cursor fetches the library through the lambda, so it follows a buffer that moved.
    ItemCursor cursor([this, n] { return Library(n); });
    uint32_t offset;
    while (cursor.Next(&offset)) {
        if (!fn(offset))
            return false;
    }
    return true;
}

const tagWORDITEM* Wordlib::ItemAt(int n, uint32_t offset) const
{
    // The pointer is valid only until this library's buffer next grows.
    return reinterpret_cast<const tagWORDITEM*>(m_libraries[static_cast<size_t>(n)]->buffer.data() + offset);
}

void Wordlib::Prefetch(int target, int source, uint32_t offset, bool second)
{
    const tagWORDITEM* item = ItemAt(source, offset);
    m_recorded.Prefetch(item, second);
    if (!ValidPosition(target))
        return;
    LibrarySlot& library = *m_libraries[static_cast<size_t>(target)];
    if (const CandidateIndex* index = library.index.get())
        index->Prefetch(item, second ? library.buffer.data() : nullptr);
}

// ---------------------------------------------------------------- operations

int Wordlib::InsertOneWordlibToAnother(int target, int source)
{
    // An empty or unknown source adds nothing and returns 0.
    if (!Library(source) || Library(source)->page_count == 0)
        return 0;
    PrepareStreaming(target, source);
    // Two cursors run ahead: the farther fetches the table slots the coming
    // words will need, the nearer the items those slots name, so that the
    // tables' cache misses overlap.
    constexpr int kAhead = 8;
    ItemCursor cursor([this, source] { return Library(source); });
    ItemCursor near([this, source] { return Library(source); });
    ItemCursor far([this, source] { return Library(source); });
    uint32_t next;
    // Warm-up: far advances 16 items, and near starts at the ninth. Afterwards far is 16 items
    // ahead of cursor and near 8, and each step below moves all three by one.
    for (int i = 0; i < 2 * kAhead && far.Next(&next); ++i) {
        Prefetch(target, source, next, false);
        if (i >= kAhead && near.Next(&next))
            Prefetch(target, source, next, true);
    }
    uint32_t offset;
    while (cursor.Next(&offset)) {
        if (far.Next(&next))
            Prefetch(target, source, next, false);
        if (near.Next(&next))
            Prefetch(target, source, next, true);
        // Skipped when handled already; recorded otherwise.
        if (!m_recorded.RecordIfNew(source, offset))
            continue;
        // The word is copied because an add that grows a buffer can move the memory this pointer
        // reads.
        const WordCopy word(
            reinterpret_cast<const tagWORDITEM*>(m_libraries[static_cast<size_t>(source)]->buffer.data() + offset));
        if (!AddCiToWordLibrary(target, word.hz, word.hz_count, word.syllables, word.syllable_count, word.frequency)) {
            qDebug() << "添加新词[ " << Word(word.hz, word.hz_count) << " ]到词库失败！";
            // The first failed add ends the stream; the words added so far stay in the target.
            return 0;
        }
    }
    return 1;
}

int Wordlib::MergeWordlib(const std::vector<std::string>& paths)
{
    if (paths.size() < 2)
        return 0;
    // Sources are paths[1] onward and take positions 0 upward. With three paths, the sources sit
    // at 0 and 1 and the target, loaded last, at 2.
    for (size_t i = 1; i < paths.size(); ++i) {
        if (LoadWordLibraryWithExtraLength(paths[i], 0) < 0)
            return 0;
    }
    int64_t extra = 0;
    for (const auto& library : m_libraries)
        extra += library->length;
    // The target's room is the sum of the sources' lengths, so every source item can be added even
    // if none is found there.
    const int target = LoadWordLibraryWithExtraLength(paths[0], extra);
    if (target < 0)
        return 0;
    m_inputPaths = paths;
    for (int source = 0; source < target; ++source) {
        if (!InsertOneWordlibToAnother(target, source))
            return 0;
    }
    // The result is 0 whether or not the save wrote.
    SaveWordlibLibrary(target);
    return 0;
}

int Wordlib::RecordAllCandidate(int n)
{
    const tagWORDLIB* lib = Library(n);
    if (!lib)
        return 0;
    Print("RecordAllCandidate start");
    std::printf("PageCount is %d", lib->page_count);
    if (lib->page_count == 0)
        return 0;
    // Room for every item of n, so recording never rehashes.
    m_recorded.Reserve(static_cast<size_t>(ItemCount(n)));
    constexpr int kAhead = 8;
    ItemCursor cursor([this, n] { return Library(n); });
    ItemCursor ahead([this, n] { return Library(n); });
    uint32_t offset;
    uint32_t next;
    for (int i = 0; i < kAhead && ahead.Next(&next); ++i)
        m_recorded.Prefetch(ItemAt(n, next));
    while (cursor.Next(&offset)) {
        if (ahead.Next(&next))
            m_recorded.Prefetch(ItemAt(n, next));
        // Record, not RecordIfNew: every item of n is offered, and in hashed mode repeats within n
        // are dropped by Record itself.
        m_recorded.Record(n, offset);
    }
    Print("RecordAllCandidate end");
    return 1;
}

int Wordlib::PutIncrementIntoTargetWordlib()
{
    // These fixed positions hold only when old, new and target were loaded and created in that
    // order, as GetIncrementWordlib does.
    constexpr int kOld = 0, kNew = 1, kTarget = 2;
    if (LibraryCount() < 2 || !RecordAllCandidate(kOld))
        return 0;
    std::printf("new wordlib page count is: %d\n", Library(kNew)->page_count);
    if (Library(kNew)->page_count == 0)
        return 0;
    // The same streaming as into any library: skip what was handled, add
    // the rest, stop at the first word that cannot be added.
    if (!InsertOneWordlibToAnother(kTarget, kNew))
        return 0;
    Print("merge wordlib finished\n");
    return 1;
}

int Wordlib::GetIncrementWordlib(const std::string& oldPath, const std::string& newPath, const std::string& output)
{
    Print("get wordlib1 length start\n");
    const int oldLib = LoadWordLibraryWithExtraLength(oldPath, 0);
    if (oldLib < 0)
        return 0;
    Print("get wordlib2 length start\n");
    const int newLib = LoadWordLibraryWithExtraLength(newPath, 0);
    if (newLib < 0)
        return 0;
    // The target gets old's header and room for both libraries' buffers.
    const int target = CreateLibraryLike(oldLib, BufferLength(oldLib) + BufferLength(newLib));
    if (target < 0)
        return 0;
    // The target is saved whatever the extraction returned.
    PutIncrementIntoTargetWordlib();
    SetDestFilePath(output);
    SaveWordlibLibrary(target);
    return 0;
}

int Wordlib::RemoveDuplicateWord(int n, int64_t length)
{
    // Clearing first keeps words from an earlier operation from hiding words of this library, and
    // restores the preferred mode.
    m_recorded.Clear();
    if (!Library(n) || length < WORDLIB_EMPTY_FILE_SIZE)
        return -1;
    const int copy = CreateLibraryLike(n, length);
    if (copy < 0)
        return -1;
    // Words repeated in n are skipped after their first occurrence. The copy's position is
    // returned even if streaming stopped early.
    InsertOneWordlibToAnother(copy, n);
    return copy;
}

int Wordlib::RemoveDuplicateWordFromUwl(const std::string& source)
{
    const int n = LoadWordLibraryWithExtraLength(source, 0);
    if (n < 0)
        return 0;
    // The copy's room equals the source's buffer length, which is its file size because it was
    // loaded with no extra.
    const int copy = RemoveDuplicateWord(n, BufferLength(n));
    if (copy < 0)
        return 0;
    // 1 only when the copy was written to the destination path.
    return SaveWordlibLibrary(copy);
}
