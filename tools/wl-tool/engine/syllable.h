#pragma once

#include "wordlibformat.h"

namespace wl {

// Syllable codes as the lookups compare them.
class Syllable {
public:
    // True when count is 0 or less; otherwise whether the first codes of a
    // and b have the same initial, final and tone bits. The flags are not
    // used.
    static int CompareSyllables(const tagSYLLABLE* a, const tagSYLLABLE* b, int count, int flags);
};

}  // namespace wl
