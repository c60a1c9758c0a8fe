#pragma once

#include "wordlibbuffer.h"

#include <string>

namespace wl {

// One library loaded into a slot of WordLibHandler.
struct WordLibCell {
    WordLibBuffer buffer;
    bool closed = false;
    std::string path;
    bool loaded = false;

    tagWORDLIB* lib() { return buffer.lib(); }
    int64_t size() const { return buffer.size(); }
};

}  // namespace wl
