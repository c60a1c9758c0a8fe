#pragma once

#include "wordlibformat.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace wl {

// File and text-encoding helpers of the word-library tool. Paths are byte
// strings used unchanged.
class Utils {
public:
    static int64_t GetFileLength(const std::string& path);
    static std::string GetFileName(const std::string& path);
    static std::string GetDirName(const std::string& path);
    // Reads up to len bytes; the number read, 0 when the file cannot be opened.
    static int64_t LoadFromFile(const std::string& path, void* buf, int64_t len);
    // Replaces the file with the len bytes (atomically: a reader never sees
    // a half-written file); creates missing directories when the first
    // attempt fails. 1 when all bytes were written.
    static int SaveToFile(const std::string& path, const void* data, int64_t len);
    // One attempt of the replacement: the bytes go to a file beside the
    // target, which must read back with their size and leading bytes (a
    // library's signature) before it is renamed over the target.
    static bool ReplaceFile(const std::string& path, const void* data, int64_t len);
    static void ForceCreateDirectory(const std::string& path);
    static int FileExists(const std::string& path);
    static int DeleteFile(const std::string& path);
    static int CopyFile(const std::string& src, const std::string& dst);
    static std::vector<std::string> split(const std::string& text, const std::string& delimiters);

    // Lengths are in bytes. 0 on success, -2 on an invalid lead byte.
    static int UTF8ToUTF16(const char* src, int src_len, char* dst, int dst_len);
    static int UTF16ToUTF8(const char* src, int src_len, char* dst, int dst_len);
    static HZ* MakeStringFitLength(HZ* text, int count);
    static int UTF8CharLength(unsigned char lead);
    static int GETNumOfUTF8Words(const char* text);

    // A path's bytes as the file system names them, and back.
    static QString PathText(const std::string& path);
    static std::string PathBytes(const QString& path);

    // Appends one UTF-16 unit that is no surrogate half as UTF-8.
    static void AppendUTF8Unit(HZ unit, std::string& out)
    {
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xC0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }

    // Convenience forms over the functions above.
    static std::string UTF16ToUTF8String(const HZ* units, int count);
};

}  // namespace wl
