// libFuzzer entry: any bytes either are refused as a library or can be
// walked, looked up and extended without leaving the buffer.
#include "ci.h"
#include "wordlibbuffer.h"
#include "wordlibhandler.h"
#include "wordlibplacement.h"
#include "wordlibvalidator.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace wl;
    // Inputs over 4194304 bytes are skipped.
    if (size > (1u << 22))
        return 0;
    WordLibBuffer buffer;
    // Four spare pages past the input give AddItem room to take new pages when it extends the
    // library.
    const int64_t room = 4 * WORDLIB_PAGE_SIZE;
    if (!buffer.allocate(static_cast<int64_t>(size) + room))
        return 0;
    std::memcpy(buffer.data(), data, size);
    // Only the input's length is checked, so validation covers exactly the fuzzed bytes and not
    // the spare room.
    if (!WordLibValidator::Check(buffer.data(), static_cast<int64_t>(size)))
        return 0;
    tagWORDLIB* lib = buffer.lib();
    std::vector<tagCANDIDATE> candidates(WordLibHandler::MAX_CANDIDATES);
    for (int n = 0; n < lib->page_count; ++n) {
        Ci::ForEachItem(lib->page(n), [&](tagWORDITEM* item) {
            (void)WordLibHandler::ItemPinyin(item);
            // Lookups are asked only for syllable counts from 2 to 32.
            if (item->syllable_count() >= 2 && item->syllable_count() <= 32)
                Ci::GetCiCandidates(lib, item->syllables(), item->syllable_count(), candidates.data(),
                                    static_cast<int>(candidates.size()), Ci::ANY_HZ_COUNT);
            return true;
        });
    }
    const HZ hz[2] = {0x4E2D, 0x56FD};
    const tagSYLLABLE syllables[2] = {tagSYLLABLE{0x02d7}, tagSYLLABLE{0x03c6}};
    // A fixed two-character, two-syllable word must be placed within buffer.size().
    WordLibPlacement::AddItem(lib, buffer.size(), hz, 2, syllables, 2, 1);
    return 0;
}
