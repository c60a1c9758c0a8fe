#pragma once

#include "wordlibformat.h"

namespace wl {

// Whether a library already is what importing its own export builds: every
// item valid and reading back unchanged, each where the placement rule puts
// it when the items come in walking order, and every other byte (header,
// page heads, the rest of each page) as a new library has it. Such a
// library can take added words as it is instead of being rebuilt first,
// with the same bytes as the result.
class ImportedLayout {
public:
    static bool Matches(const tagWORDLIB* lib);

private:
    static bool HeaderMatches(const tagWORDLIB* lib);
    static bool ItemMatches(const tagWORDITEM* item);
};

}  // namespace wl
