#pragma once

#include "wordlibformat.h"

#include <cstdint>
#include <string>

namespace wl {

// Decides whether bytes read from a file may be used as a library: every
// offset the engine follows (page count, chains, page index, data lengths,
// item lengths) must stay inside the file, and no chain may loop. Files
// written by this system always pass.
class WordLibValidator {
public:
    static bool Check(const uint8_t* data, int64_t length, std::string* error = nullptr);
};

}  // namespace wl
