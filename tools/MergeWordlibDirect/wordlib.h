#pragma once

#include "candidateindex.h"
#include "recordedwords.h"
#include "wordlibbuffer.h"
#include "wordlibformat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The libraries of one run of the merge tool, held in memory whole: loading
// with room to grow, looking a word up, adding a word, the list of words
// already handled, saving; and the three operations built on them (merge,
// increment extraction, duplicate removal).
//
// A library is named by its position in the list, in the order of loading or
// creating. Its buffer length is the room it may use for pages; the memory
// behind it is only taken as pages are allocated, so a large reserve costs
// nothing until it is used.
//
// Every result is byte for byte that of the plain algorithm (linear search of
// the handled words, chain walk of at most 3000 candidates); Lookup::Indexed
// only gets there faster. Lookup::Plain is kept for libraries whose layout the
// index does not model and for comparing the two.
class Wordlib {
public:
    enum class Lookup { Indexed, Plain };

    static constexpr int MAX_CANDIDATES = 3000;

    explicit Wordlib(Lookup lookup = Lookup::Indexed);
    ~Wordlib();
    Wordlib(const Wordlib&) = delete;
    Wordlib& operator=(const Wordlib&) = delete;

    void SetDestFilePath(const std::string& path) { m_destPath = path; }
    const std::string& DestFilePath() const { return m_destPath; }

    // The library's position, or -1 (with the loader's message).
    int LoadWordLibraryWithExtraLength(const std::string& path, int64_t extra);
    static int64_t GetWordLibSize(const wl::tagWORDLIB* lib);
    // Writes library n to the destination path: 1 written, 0 not.
    int SaveWordlibLibrary(int n);
    int NewWordLibPage(int n);
    static int GetItemLength(int hz_count, int syllable_count) { return wl::GetItemLength(hz_count, syllable_count); }
    wl::tagWORDITEM* GetCiInWordLibrary(int n, const wl::HZ* hz, int hz_count, const wl::tagSYLLABLE* syllables,
                                        int syllable_count);
    int AddCiToWordLibrary(int n, const wl::HZ* hz, int hz_count, const wl::tagSYLLABLE* syllables,
                           int syllable_count, int frequency);
    int HasExist(const wl::HZ* hz, int hz_count, const wl::tagSYLLABLE* syllables, int syllable_count) const;

    int MergeWordlib(const std::vector<std::string>& paths);
    int InsertOneWordlibToAnother(int target, int source);
    int RecordAllCandidate(int n);
    int PutIncrementIntoTargetWordlib();
    int GetIncrementWordlib(const std::string& oldPath, const std::string& newPath, const std::string& output);
    // Position of the duplicate-free copy, or -1.
    int RemoveDuplicateWord(int n, int64_t length);
    int RemoveDuplicateWordFromUwl(const std::string& source);

    int LibraryCount() const { return static_cast<int>(m_libraries.size()); }
    wl::tagWORDLIB* Library(int n);
    int64_t BufferLength(int n) const;
    const std::vector<std::string>& InputPaths() const { return m_inputPaths; }
    // False once library n was found to have a layout the index does not model.
    bool IsIndexed(int n) const;
    wl::RecordedWords::Mode HandledWordsMode() const { return m_recorded.mode(); }

private:
    struct LibrarySlot;

    bool ValidPosition(int n) const { return n >= 0 && n < LibraryCount(); }
    // Makes room in memory for one more page of library n, within its length.
    bool ReserveNextPage(LibrarySlot& library);
    // Appends a new empty library of `length` bytes with the header of
    // library `from`; its position.
    int CreateLibraryLike(int from, int64_t length);
    // The index of library n (built on first use, with room for
    // `extraItems` more items), or null when lookups walk.
    wl::CandidateIndex* IndexOf(int n, size_t extraItems = 0);
    const wl::tagWORDITEM* ItemAt(int n, uint32_t offset) const;
    // The lookup of GetCiInWordLibrary; `miss` keeps what the index learnt
    // for placing the word next.
    wl::tagWORDITEM* LookUp(int n, const wl::HZ* hz, int hz_count, const wl::tagSYLLABLE* syllables,
                            int syllable_count, wl::CandidateIndex::Result* miss);
    wl::tagWORDITEM* PlainLookup(int n, const wl::HZ* hz, int hz_count, const wl::tagSYLLABLE* syllables,
                                 int syllable_count);
    int PlaceNewItem(int n, const wl::HZ* hz, int hz_count, const wl::tagSYLLABLE* syllables, int syllable_count,
                     int frequency, const wl::CandidateIndex::Result& miss);
    void LibraryAdded();
    int64_t ItemCount(int n);
    // Sizes the tables for streaming library `source` into `target`.
    void PrepareStreaming(int target, int source);
    // Calls fn(offset) for every item of library n in storage order (pages 0
    // to page count - 1, items from the start of each page); stops when fn
    // returns false, and then returns false.
    template <typename Fn>
    bool ForEachItemOffset(int n, Fn fn);
    // Brings the table slots for an item of `source` into the cache, or as
    // the second stage the items those slots name.
    void Prefetch(int target, int source, uint32_t offset, bool second);

    Lookup m_lookup;
    std::vector<std::unique_ptr<LibrarySlot>> m_libraries;
    std::vector<std::string> m_inputPaths;
    std::string m_destPath;
    wl::RecordedWords m_recorded;
    std::vector<wl::tagCANDIDATE> m_candidates;
};
