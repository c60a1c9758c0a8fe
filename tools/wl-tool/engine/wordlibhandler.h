#pragma once

#include "candidateindex.h"
#include "chaintails.h"
#include "ci.h"
#include "recordedwords.h"
#include "wordlibcell.h"
#include "wordlibformat.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QString>

#include <array>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wl {

// Loads .uwl libraries into slots with room to grow, looks words up, adds
// words, writes libraries back, builds a library from a text word list and
// exports a library as text.
class WordLibHandler {
public:
    static constexpr int SLOT_COUNT = 64;
    static constexpr int LOAD_SLOT_COUNT = 32;
    static constexpr int MAX_CANDIDATES = 3000;
    static constexpr int64_t USER_WORDLIB_ROOM = 0x200000;
    static constexpr int64_t IMPORT_ROOM = 0x100000;
    static const char* const USER_WORDLIB_NAME;

    WordLibHandler();
    ~WordLibHandler();
    WordLibHandler(const WordLibHandler&) = delete;
    WordLibHandler& operator=(const WordLibHandler&) = delete;

    // ---- slots ----
    int LoadWordLibraryWithExtraLength(const std::string& path, int extra, int load);
    WordLibCell* GetWordLibCellById(int slot);
    const WordLibCell* GetWordLibCellById(int slot) const;
    void CloseWordLibrary(int slot);
    int SaveWordLibrary(int slot);
    int NewWordLibPage(int slot);

    // ---- files ----
    static int GetWordLibInformation(const std::string& path, int* version, HZ* name, HZ* author, int* editable,
                                     int* word_count);
    static int CreateEmptyWordLibFile(const std::string& path, const HZ* name, const HZ* author, int editable);

    // ---- words ----
    int AddCiToWordLibrary(int slot, const HZ* hz, int hz_count, const SYLLABLE* syllables, int syllable_count,
                           int frequency);
    tagWORDITEM* GetCiInWordLibrary(tagWORDLIB* lib, const HZ* hz, int hz_count, const tagSYLLABLE* syllables,
                                    int syllable_count);

    static int64_t GetWordLibSize(const tagWORDLIB* lib);
    static HZ* GetItemHZPtr(tagWORDITEM* item);
    static tagWORDITEM* GetNextCiItem(tagWORDITEM* item);
    static int GetItemLength(int hz_count, int syllable_count);

    // ---- text word lists ----
    int CreateWordLibrary(const std::string& uwl, const std::string& txt, int* ok, int* failed,
                          std::string& log_name);
    int DoImport(const std::string& txt, const std::string& uwl);

    // The import without its text file: a new library for `uwl` in a slot,
    // its header as the import reads it from the lines "名称=", "作者=" and
    // "编辑=" with these UTF-8 values; -1 when such lines would not read back
    // as this header (a value holding a line feed) or there is no room.
    int OpenImport(const std::string& uwl, const std::string& name, const std::string& author, int editable);
    // Lines of a text word list into the library of `slot`, read as the
    // import reads its file; returns how many were refused.
    int ImportText(int slot, std::string_view text);
    // The valid items of `lib`, in walking order, into the library of `slot`
    // as the import reads them from the export of `lib`; returns how many
    // were refused. Only an item that would not read back unchanged is
    // turned into text.
    int ImportItems(int slot, const tagWORDLIB* lib);
    // Makes `previous` itself the library of `slot` (opened by OpenImport
    // with its header) when ImportItems of it would build the same bytes;
    // false, leaving both as they are, otherwise.
    bool AdoptAsImported(int slot, WordLibBuffer& previous);
    // Whether the export line of the item reads back as the item itself; its
    // syllables without tones go to `syllables`.
    static bool ItemReadsBackUnchanged(const tagWORDITEM* item, tagSYLLABLE* syllables);
    // A header value as the import stores it: UTF-16, cut to fit the field.
    static std::vector<HZ> ImportedHeaderText(const std::string& utf8);
    // Prints the import's outcome; `txt` names the text beside whose
    // directory the error log is said to lie.
    static int ReportImport(int result, int ok, int failed, const std::string& txt);
    static int ReportExport(int result, int count);

    int ExportWordLibrary(const std::string& uwl, const std::string& txt, int* count);
    int ExportWordLibraryWithoutHeader(const std::string& uwl, const std::string& txt, int* count);
    int DoExport(const std::string& uwl, const std::string& txt);
    int DoExportWithoutHeader(const std::string& uwl, const std::string& txt);
    int ExportWordlibOnlyWord(const std::string& uwl, QMap<QString, QString>& words);

    // The entries of ExportWordlibOnlyWord's map without building it: each
    // valid item of the library, in the order of its key, with the number
    // of "_" its key carries. The library stays loaded in a slot (and the
    // entries valid) until the handler goes. 0 when it cannot be loaded.
    struct OnlyWordEntry {
        const tagWORDITEM* item;
        uint32_t suffix;
    };
    int ListWordlibOnlyWord(const std::string& uwl, std::vector<OnlyWordEntry>& entries);
    // Calls fn for each valid item of the library in walking order; 0 when
    // it cannot be loaded.
    int ForEachValidItem(const std::string& uwl, const std::function<void(const tagWORDITEM*)>& fn);
    template <typename Fn>
    static void ForEachValidItem(const tagWORDLIB* lib, Fn&& fn)
    {
        // Walking never changes the library.
        auto* walked = const_cast<tagWORDLIB*>(lib);
        for (int n = 0; lib && n < lib->page_count; ++n) {
            Ci::ForEachItem(walked->page(n), [&fn](tagWORDITEM* item) {
                if (item->valid())
                    fn(static_cast<const tagWORDITEM*>(item));
                return true;
            });
        }
    }
    // A name or author field as the export writes it: its units up to the
    // first zero, in UTF-8.
    static std::string HeaderValue(const HZ* field);

    // ---- rebuilds: merge and duplicate removal ----
    // Merges files[1..] into files[0] and writes the result to the last
    // file; nothing is written when any step fails.
    int MergeWordlib(std::vector<std::string>& files);
    // Rewrites the library without its duplicate words (in place).
    int RemoveDuplicateWordFromUwl(const std::string& uwl);

    int load_wordlib_for_remove_dumplicate(const std::string& path, int extra, int);
    int NewWordLibPageForDumplicated(int n);
    // Folds the word into an equal item of rebuild buffer n (valid again,
    // the higher frequency) or places it as a new item.
    int add_ci_to_wordlib_for_remove_dumplicate(int n, const HZ* hz, int hz_count, const SYLLABLE* syllables,
                                                int syllable_count, int frequency);
    // Every item of src, whatever its valid bit, into buffer n.
    int insert_one_word_to_anthor(int n, tagWORDLIB* src);
    // The same, skipping (and otherwise recording) the words HasExist knows.
    int InsertOneWordlibToAnother(int n, tagWORDLIB* src);
    // Same characters and, syllable by syllable, the same initial and final
    // (tones ignored) as a recorded word.
    int HasExist(const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count) const;
    // A new rebuild buffer holding src's words without duplicates; null when
    // src is unusable or a word could not be placed.
    tagWORDLIB* RemoveDuplicateWord(tagWORDLIB* src, int64_t size);
    // The same for the library in `slot`, as if it had been written and
    // read back for the removal: null also when those bytes would not load.
    tagWORDLIB* RemoveDuplicateWordOfSlot(int slot);
    static int SaveWordlibLibraryAfterRemoveDuplicate(tagWORDLIB* lib, const std::string& path);
    tagWORDLIB* GetRebuildLibrary(int n);
    // Rebuilds find equal words through an index of each buffer and a hash
    // of the recorded words (the default), or by walking chains and
    // scanning the records; both give the same bytes.
    void SetIndexedRebuilds(bool indexed);

    // Characters that a library can hold: no ASCII, no surrogate halves,
    // nothing above U+FFEF.
    static int IsAllCanInLibrary(const unsigned short* hz, int count);
    // The pinyin of an item as the text exports write it: the plain text of
    // each syllable, joined by "'".
    static std::string ItemPinyin(const tagWORDITEM* item);
    static void AppendItemPinyin(const tagWORDITEM* item, std::string& out);
    // The plain text of one syllable, its tone bits cleared.
    static const std::string& PlainSyllableText(tagSYLLABLE syllable);
    // The word's characters in UTF-8.
    static void AppendItemWord(const tagWORDITEM* item, std::string& out);
    // "word pinyin frequency", as the text exports write an item.
    static void AppendItemText(const tagWORDITEM* item, std::string& out);

private:
    struct ImportHeader;
    enum class LineResult { Ok, Failed, Skipped };

    int FirstFreeSlot() const;
    bool IsLoaded(const std::string& path) const;
    int SlotFor(const std::string& path) const;
    int OpenNewLibrary(const std::string& uwl, const ImportHeader& header);
    LineResult ImportWordLine(int slot, std::string_view line);
    LineResult PlaceImportedWord(int slot, const HZ* hz, int characters, const tagSYLLABLE* syllables,
                                 int syllable_count, int frequency);
    int ImportItem(int slot, const tagWORDITEM* item, std::string& scratch);
    bool GrowForOneMorePage(int slot);
    int RecreateEmpty(const std::string& uwl);
    int Export(const std::string& uwl, const std::string& txt, int* count, bool header);
    WordLibBuffer* RebuildBuffer(int n);
    void RecordWord(int from, const tagWORDITEM* item);

    // What makes rebuilds fast: per rebuild buffer its chain ends and its
    // lookup index.
    struct RebuildAid {
        ChainTails tails;
        std::unique_ptr<CandidateIndex> index;
        bool indexTried = false;
    };
    RebuildAid& RebuildAidOf(int n);
    CandidateIndex* RebuildIndex(int n);
    int RebuildNumberOf(const tagWORDLIB* lib) const;
    size_t PrepareRecording(int from);
    tagWORDITEM* FindForRebuild(int n, const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count,
                                CandidateIndex::Result* miss);
    int PlaceForRebuild(int n, const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count,
                        int frequency, const CandidateIndex::Result& miss);

    std::array<std::unique_ptr<WordLibCell>, SLOT_COUNT> m_slots;
    std::array<std::string, SLOT_COUNT> m_paths;
    std::vector<tagCANDIDATE> m_candidates;
    // The rebuild working set: buffers in load order (each knows its size)
    // and the words recorded by the current duplicate removal.
    std::vector<std::unique_ptr<WordLibBuffer>> m_rebuildBuffers;
    std::vector<std::unique_ptr<RebuildAid>> m_rebuildAids;  // parallel to the buffers, made on demand
    bool m_indexedRebuilds = true;
    RecordedWords m_recorded;
};

}  // namespace wl
