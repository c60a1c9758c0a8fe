/*
 * Passes the comparison straight through to SyllableHandler::CompareSyllables, flags included.
 */
#include "syllable.h"

#include "syllablehandler.h"

namespace wl {

int Syllable::CompareSyllables(const tagSYLLABLE* a, const tagSYLLABLE* b, int count, int flags)
{
    return SyllableHandler::CompareSyllables(a, b, count, flags);
}

}  // namespace wl
