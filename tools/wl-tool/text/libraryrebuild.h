#pragma once

#include "wordlibbuffer.h"
#include "wordlibhandler.h"

#include <string>
#include <string_view>

namespace wl {

// A library rebuilt as the import builds it from a text word list, without
// the text: first the header and words of the library already at the path
// (or a new header), then the added lines. It is made in memory and reaches
// the disk in one write, so a failed rebuild leaves the file as it was.
class LibraryRebuild {
public:
    explicit LibraryRebuild(std::string library);

    bool PreviousExists() const;
    // Reads the library at the path; false when it cannot be read.
    bool LoadPrevious();
    // Calls fn for each valid item of the library read by LoadPrevious.
    template <typename Fn>
    void ForEachPreviousWord(Fn&& fn) const
    {
        WordLibHandler::ForEachValidItem(m_previous.lib(), fn);
    }

    // Starts from the library read by LoadPrevious, else from the header of
    // a new user library. False when the header cannot be kept.
    bool StartFromPrevious();
    // Starts a library with this header (UTF-8 values).
    bool StartNew(const std::string& name, const std::string& author, int editable = 1);
    // Lines of a text word list, each ending in a line feed.
    void AddLines(std::string_view lines);
    // Lines (and previous words) the import refused.
    int Failed() const { return m_failed; }
    // Whether a library was made.
    bool Made() const { return m_slot >= 0; }
    // The words in the library made.
    int WordCount() const;
    // Folds duplicate words as the duplicate removal does; the library
    // stays as it was when that fails.
    void RemoveDuplicates();

    // Writes the library over the path in place.
    bool Write();
    // Puts it in the place of the path, keeping the previous file as path +
    // ".bak".
    bool ReplaceKeepingBackup();

private:
    const uint8_t* Data() const;
    int64_t Size() const;

    std::string m_library;
    WordLibHandler m_handler;
    WordLibBuffer m_previous;
    int m_slot = -1;
    int m_failed = 0;
    tagWORDLIB* m_folded = nullptr;  // the duplicate removal's result, when made
};

}  // namespace wl
