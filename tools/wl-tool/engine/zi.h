#pragma once

#include "wordlibformat.h"

namespace wl {

// Characters as a library may hold them.
class Zi {
public:
    // True when count is 0 or less or every character lies in
    // U+0080..U+D7FF or U+E000..U+FFEF.
    static int IsAllCanInLibrary(const HZ* hz, int count);
};

}  // namespace wl
