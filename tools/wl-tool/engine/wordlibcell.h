#pragma once

#include "chaintails.h"
#include "wordlibbuffer.h"

#include <string>

namespace wl {

// One library loaded into a slot of WordLibHandler.
struct WordLibCell {
    WordLibBuffer buffer;
    bool closed = false;
    std::string path;
    bool loaded = false;
    ChainTails tails;  // of this buffer's library; a new cell starts afresh

    tagWORDLIB* lib() { return buffer.lib(); }
    int64_t size() const { return buffer.size(); }
};

}  // namespace wl
