#pragma once

#include <iosfwd>
#include <string>

namespace wlconverter::utils {

// File helpers of the converters.
class File {
public:
    // Size in bytes by seeking to the end and back to the start; -1 when the
    // stream cannot seek.
    static long long fileSize(std::istream& stream);
    // The whole content of a regular file; false when it is not one or cannot
    // be read in full.
    static bool readRegularFile(const std::string& path, std::string& bytes);
    // The wide text as UTF-16LE bytes.
    static void writeWC(std::ostream& stream, const std::u16string& text);
    static std::string adaptPath(const std::string& path) { return path; }
};

}  // namespace wlconverter::utils
