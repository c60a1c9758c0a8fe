#pragma once

#include "wordlibformat.h"

#include <cstdint>

namespace wl {

// Decides whether bytes read from a file may be used as a library: every
// offset the engine follows (page count, chains, page index, data lengths,
// item lengths) must stay inside the file, and no chain may loop. Files
// written by this system always pass.
class WordLibValidator {
public:
    enum class Problem {
        None,
        Short,      // shorter than the signature, the header or the pages it counts
        Signature,  // not a library at all
        Damaged,    // a cell, chain, data length or item out of range, or a chain that loops
    };

    // The first problem in this order: a file too short for its signature,
    // a wrong signature, a file too short for its header or pages, damage.
    static Problem Find(const uint8_t* data, int64_t length);
    static bool Check(const uint8_t* data, int64_t length) { return Find(data, length) == Problem::None; }

    // The part of Find that needs only the header: `header` holds the first
    // `headerLength` bytes of a file of `fileLength` bytes. A file that
    // passes may still hold damaged pages; one that fails is refused by Find
    // with the same problem.
    static Problem FindInHeader(const uint8_t* header, int64_t headerLength, int64_t fileLength);
};

}  // namespace wl
