#pragma once

#include "wordlibformat.h"

#include "regularfile.h"

#include <QString>

#include <cstdint>
#include <cstdio>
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
    // Reads up to len bytes; the number read, 0 when the file cannot be
    // opened. Only a regular file is read (never waited on).
    static int64_t LoadFromFile(const std::string& path, void* buf, int64_t len);
    // The same from a file already opened, from its start.
    static int64_t LoadFromFile(const RegularFile& file, void* buf, int64_t len);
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

    // Conversions between "utf-8", "utf-16" (written with a byte order
    // mark), "utf-32" and "gb2312" by iconv. dst is zero-filled first and
    // never written past dst_len; 0 on success, -1 when the conversion
    // cannot be opened or fails (also for a dst too small).
    static int utf16toutf8(const char* src, int src_len, char* dst, int dst_len);
    static int utf8toutf16(const char* src, int src_len, char* dst, int dst_len);
    static int utf32toutf8(const char* src, int src_len, char* dst, int dst_len);
    static int utf16togb2312(const char* src, int src_len, char* dst, int dst_len);
    static int gb2312toutf8(const char* src, int src_len, char* dst, int dst_len);
    static int utf8togb2312(const char* src, int src_len, char* dst, int dst_len);
    // The locale's multibyte text as wide characters, at most max of them;
    // their count, -1 for text the locale cannot read.
    static int AnsiToUtf16(const char* src, wchar_t* dst, int max);
    // The local time now; milliseconds is always 0.
    static void GetTimeValue(int* year, int* month, int* day, int* hour, int* minute, int* second,
                             int* milliseconds);
    // Wildcard comparison: "?" matches any one character, "*" any run;
    // letters compare without case.
    static bool StrMatch(const char* text, const char* pattern);
    // Reads one line into buf without its line feed, always terminated:
    // at most len - 1 bytes. Returns 1.
    static int GetLineFromFile(FILE* file, char* buf, int len);
    // Writes len bytes; the count written.
    static int BinWrite(FILE* file, const char* data, int len);
};

}  // namespace wl
