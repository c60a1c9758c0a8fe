#pragma once

#include "wordlibcell.h"
#include "wordlibformat.h"

#include <QMap>
#include <QString>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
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

    int ExportWordLibrary(const std::string& uwl, const std::string& txt, int* count);
    int ExportWordLibraryWithoutHeader(const std::string& uwl, const std::string& txt, int* count);
    int DoExport(const std::string& uwl, const std::string& txt);
    int DoExportWithoutHeader(const std::string& uwl, const std::string& txt);
    int ExportWordlibOnlyWord(const std::string& uwl, QMap<QString, QString>& words);

    // Characters that a library can hold: no ASCII, no surrogate halves,
    // nothing above U+FFEF.
    static int IsAllCanInLibrary(const unsigned short* hz, int count);
    // The pinyin of an item as the text exports write it: the plain text of
    // each syllable, joined by "'".
    static std::string ItemPinyin(const tagWORDITEM* item);

private:
    struct ImportHeader;
    enum class LineResult { Ok, Failed, Skipped };

    int FirstFreeSlot() const;
    bool IsLoaded(const std::string& path) const;
    int OpenNewLibrary(const std::string& uwl, const ImportHeader& header);
    LineResult ImportWordLine(int slot, const std::string& line);
    bool GrowForOneMorePage(int slot);
    int RecreateEmpty(const std::string& uwl);
    int Export(const std::string& uwl, const std::string& txt, int* count, bool header);

    std::array<std::unique_ptr<WordLibCell>, SLOT_COUNT> m_slots;
    std::array<std::string, SLOT_COUNT> m_paths;
    std::vector<tagCANDIDATE> m_candidates;
};

}  // namespace wl
