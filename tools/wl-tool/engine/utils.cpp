/*
 * Helpers for paths held as raw bytes, whole-file reads and writes, and text conversion between
 * UTF-8, UTF-16 and GB2312. SaveToFile writes through ReplaceFile, which writes an AtomicFile and
 * checks the temporary copy's size and leading bytes before that copy replaces the target; on
 * failure it builds the missing parent directories and tries once more. The hand-written UTF
 * converters store UTF-16 as little-endian byte pairs through PutUnit and GetUnit, whatever the
 * host order; the lowercase converters hand the work to iconv. No state is kept between calls.
 */
#include "utils.h"

#include "atomicfile.h"
#include "writefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wl {

namespace {

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void PutUnit(char* dst, int index, uint16_t unit)
{
    dst[2 * index] = static_cast<char>(unit & 0xFF);
    dst[2 * index + 1] = static_cast<char>(unit >> 8);
}

uint16_t GetUnit(const char* src, int index)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(src[2 * index]) |
                                 (static_cast<unsigned char>(src[2 * index + 1]) << 8));
}

// Callers pass a code point of at most 0x10FFFF, so four bytes are the most written.
int EncodeUTF8(uint32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace

QString Utils::PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string Utils::PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

int64_t Utils::GetFileLength(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so the length is that of the target; -1 when stat fails.
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

std::string Utils::GetFileName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Utils::GetDirName(const std::string& path)
{
    const auto slash = path.rfind('/');
    // A path without "/" comes back whole, and "/x" gives an empty string.
    return slash == std::string::npos ? path : path.substr(0, slash);
}

int64_t Utils::LoadFromFile(const std::string& path, void* buf, int64_t len)
{
    return LoadFromFile(RegularFile(QByteArray::fromStdString(path)), buf, len);
}

int64_t Utils::LoadFromFile(const RegularFile& file, void* buf, int64_t len)
{
    if (!buf || len <= 0)
        return 0;
    // One fread, after which the stream is closed; a shorter file gives the smaller count.
    FILE* f = file.stream();
    if (!f)
        return 0;
    const size_t got = std::fread(buf, 1, static_cast<size_t>(len), f);
    std::fclose(f);
    return static_cast<int64_t>(got);
}

int Utils::SaveToFile(const std::string& path, const void* data, int64_t len)
{
    if (ReplaceFile(path, data, len))
        return 1;
    ForceCreateDirectory(path);
    return ReplaceFile(path, data, len) ? 1 : 0;
}

bool Utils::ReplaceFile(const std::string& path, const void* data, int64_t len)
{
    // An empty save (len 0) is allowed with a null data pointer.
    if (path.empty() || len < 0 || (len > 0 && !data))
        return false;
    // At most the first four bytes; for len 2 the check compares two bytes.
    const QByteArray lead(static_cast<const char*>(data), static_cast<int>(std::min<int64_t>(len, 4)));
    AtomicFile out(QByteArray::fromStdString(path));
    // Run by commit on the temporary file: it must still hold exactly len bytes starting with
    // lead, or the target is left unchanged.
    out.setCheck([len, &lead, &out](const QString&) {
        const QByteArray temp = out.nativeTempPath();
        char head[4] = {};
        const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        const bool ok = ::fstat(fd, &st) == 0 && st.st_size == len &&
                        ::read(fd, head, static_cast<size_t>(lead.size())) == lead.size() &&
                        QByteArray(head, lead.size()) == lead;
        ::close(fd);
        return ok;
    });
    // A write the file did not take in full makes the commit fail, with
    // the reason.
    if (out.open())
        out.device()->write(static_cast<const char*>(data), len);
    const bool written = out.commit();
    WriteFailure::Note(out, written);
    return written;
}

void Utils::ForceCreateDirectory(const std::string& path)
{
    // The parent of the path as the process sees it, so a relative path
    // gets its directories where the file will be written.
    // Bytes throughout: a name need not be valid in any encoding.
    std::string absolute = path;
    // If getcwd fails, the prefix is empty and the path is taken as starting at "/".
    if (absolute.empty() || absolute[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        absolute = std::string(cwd ? cwd : "") + "/" + absolute;
        std::free(cwd);
    }
    std::vector<std::string> pieces;
    // The last component is the file name and is dropped; "." and ".." are resolved by text alone.
    // Example: cwd /tmp with "a/../b/c.txt" gives the pieces tmp and b, so /tmp and /tmp/b are
    // checked.
    for (const std::string& piece : split(absolute.substr(0, absolute.rfind('/')), "/")) {
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..") {
            if (!pieces.empty())
                pieces.pop_back();
            continue;
        }
        pieces.push_back(piece);
    }
    std::string prefix;
    for (const std::string& piece : pieces) {
        prefix += "/" + piece;
        // /home itself is never checked or created.
        if (prefix == "/home")
            continue;
        struct stat st;
        // Each missing level is created with mode 0755; mkdir's result is not checked, so a
        // failure shows when the retried write fails.
        if (::stat(prefix.c_str(), &st) != 0)
            ::mkdir(prefix.c_str(), 0755);
    }
}

int Utils::FileExists(const std::string& path)
{
    struct stat st;
    // Any kind of entry counts, and symbolic links are followed.
    return ::stat(path.c_str(), &st) == 0 ? 1 : 0;
}

int Utils::DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -1; }

int Utils::CopyFile(const std::string& src, const std::string& dst)
{
    // The source must be a regular file; the copy returns 1 only when every block was written and
    // the destination closed cleanly.
    FILE* in = RegularFile(QByteArray::fromStdString(src)).stream();
    if (!in)
        return 0;
    // Truncated, so a longer old destination keeps no stale tail.
    FILE* out = std::fopen(dst.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return 0;
    }
    char block[1024];
    bool ok = true;
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
        if (std::fwrite(block, 1, n, out) != n) {
            ok = false;
            break;
        }
    }
    std::fclose(in);
    if (std::fclose(out) != 0)
        ok = false;
    return ok ? 1 : 0;
}

std::vector<std::string> Utils::split(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        // Each delimiter byte ends a piece, so neighbouring delimiters give empty pieces:
        // split("a//b", "/") gives "a", "", "b", and an empty text gives one empty piece.
        const size_t pos = text.find_first_of(delimiters, start);
        if (pos == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

int Utils::UTF8ToUTF16(const char* src, int src_len, char* dst, int dst_len)
{
    // A null source writes only the two-byte byte order mark FF FE and reports its length.
    if (!src) {
        if (dst && dst_len >= 2) {
            dst[0] = static_cast<char>(0xFF);
            dst[1] = static_cast<char>(0xFE);
        }
        return 2;
    }
    if (!dst || dst_len < 2)
        return 0;
    // Room is counted in 16-bit units; the loop needs two free units, since one is kept for the
    // terminating zero.
    const int room = dst_len / 2;
    const auto* in = reinterpret_cast<const unsigned char*>(src);
    int i = 0;
    int out = 0;
    while (i < src_len && room - out > 1) {
        const unsigned char lead = in[i];
        // A continuation byte where a lead byte belongs, or a byte above 0xF7, rejects the input
        // at once; whatever was converted so far is left unterminated.
        if ((lead >= 0x80 && lead <= 0xBF) || lead > 0xF7)
            return -2;
        const int len = UTF8CharLength(lead);
        // A character cut off by src_len, a bad continuation byte or a value above 0x10FFFF ends
        // the conversion quietly, with what came before it kept and terminated, and 0 returned.
        if (i + len > src_len)
            break;
        uint32_t cp = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool complete = true;
        for (int k = 1; k < len; ++k) {
            if ((in[i + k] & 0xC0) != 0x80) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (in[i + k] & 0x3F);
        }
        if (!complete || cp > 0x10FFFF)
            break;
        if (cp >= 0x10000) {
            if (room - out < 3)
                break;
            // Example: U+1F600 gives 0xF600, so the units are 0xD83D (0xD800 | 0x3D) and 0xDE00
            // (0xDC00 | 0x200).
            cp -= 0x10000;
            PutUnit(dst, out++, static_cast<uint16_t>(0xD800 | (cp >> 10)));
            PutUnit(dst, out++, static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            PutUnit(dst, out++, static_cast<uint16_t>(cp));
        }
        i += len;
    }
    PutUnit(dst, out, 0);
    return 0;
}

int Utils::UTF16ToUTF8(const char* src, int src_len, char* dst, int dst_len)
{
    if (!dst || dst_len <= 0)
        return 0;
    dst[0] = '\0';
    const int units = src ? src_len / 2 : 0;
    // Fewer than six bytes of room gives an empty string and 0.
    if (dst_len <= 5 || units <= 0)
        return 0;
    int written = 0;
    for (int i = 0; i < units; ++i) {
        uint32_t cp = GetUnit(src, i);
        if (cp == 0)
            break;
        if (IsHighSurrogate(cp)) {
            // A high surrogate as the last unit ends the text before it.
            if (i + 1 >= units)
                break;
            const uint32_t low = GetUnit(src, i + 1);
            if (!IsLowSurrogate(low)) {
                dst[written] = '\0';
                return -2;
            }
            // Example: 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        written += EncodeUTF8(cp, dst + written);
        // Stops while six bytes remain, enough for a four-byte character and the terminator.
        if (dst_len - written < 6)
            break;
    }
    dst[written] = '\0';
    return 0;
}

HZ* Utils::MakeStringFitLength(HZ* text, int count)
{
    if (!text || count <= 0)
        return text;
    int i = 0;
    // Keeps at most count - 1 units and returns the slot after the terminator. Example: "abcd"
    // with count 3 becomes "ab" and text + 3 is returned.
    while (i < count - 1 && text[i] != 0)
        ++i;
    text[i] = 0;
    return text + i + 1;
}

int Utils::UTF8CharLength(unsigned char lead)
{
    if ((lead & 0xF8) == 0xF0)
        return 4;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    return 1;
}

int Utils::GETNumOfUTF8Words(const char* text)
{
    if (!text)
        return 0;
    int count = 0;
    size_t i = 0;
    // Counts lead bytes; a sequence cut off by the terminator still counts once and ends the
    // count.
    while (text[i] != '\0') {
        const int len = UTF8CharLength(static_cast<unsigned char>(text[i]));
        ++count;
        for (int k = 1; k < len; ++k) {
            if (text[i + k] == '\0')
                return count;
        }
        i += len;
    }
    return count;
}

std::string Utils::UTF16ToUTF8String(const HZ* units, int count)
{
    if (!units || count <= 0)
        return std::string();
    std::vector<char> src(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i)
        PutUnit(src.data(), i, units[i]);
    // Four bytes per unit plus slack, so UTF16ToUTF8's six-byte stop never drops a character.
    std::vector<char> out(static_cast<size_t>(count) * 4 + 8);
    UTF16ToUTF8(src.data(), static_cast<int>(src.size()), out.data(), static_cast<int>(out.size()));
    return std::string(out.data());
}

namespace {

int Iconv(const char* from, const char* to, const char* src, int src_len, char* dst, int dst_len)
{
    if (!src || !dst || src_len < 0 || dst_len <= 0)
        return -1;
    // Zero-filled, so output that fits is terminated when at least one byte is left.
    std::memset(dst, 0, static_cast<size_t>(dst_len));
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return -1;
    char* in = const_cast<char*>(src);
    size_t inLeft = static_cast<size_t>(src_len);
    char* out = dst;
    size_t outLeft = static_cast<size_t>(dst_len);
    bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
    // Ends the output of a stateful encoding.
    ok = ok && iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    return ok ? 0 : -1;
}

int Lower(unsigned char c)
{
    // Only ASCII letters are lowered; bytes of multibyte characters must match exactly.
    return c < 0x80 ? std::tolower(c) : c;
}

}  // namespace

int Utils::utf16toutf8(const char* src, int src_len, char* dst, int dst_len)
{
    return Iconv("utf-16", "utf-8", src, src_len, dst, dst_len);
}

int Utils::utf8toutf16(const char* src, int src_len, char* dst, int dst_len)
{
    return Iconv("utf-8", "utf-16", src, src_len, dst, dst_len);
}

int Utils::utf32toutf8(const char* src, int src_len, char* dst, int dst_len)
{
    return Iconv("utf-32", "utf-8", src, src_len, dst, dst_len);
}

int Utils::utf16togb2312(const char* src, int src_len, char* dst, int dst_len)
{
    return Iconv("utf-16", "gb2312", src, src_len, dst, dst_len);
}

int Utils::gb2312toutf8(const char* src, int src_len, char* dst, int dst_len)
{
    return Iconv("gb2312", "utf-8", src, src_len, dst, dst_len);
}

int Utils::utf8togb2312(const char* src, int src_len, char* dst, int dst_len)
{
    return Iconv("utf-8", "gb2312", src, src_len, dst, dst_len);
}

int Utils::AnsiToUtf16(const char* src, wchar_t* dst, int max)
{
    if (!src || !dst || max <= 0)
        return 0;
    // When max characters are written, mbstowcs adds no terminator.
    const size_t count = std::mbstowcs(dst, src, static_cast<size_t>(max));
    return count == static_cast<size_t>(-1) ? -1 : static_cast<int>(count);
}

void Utils::GetTimeValue(int* year, int* month, int* day, int* hour, int* minute, int* second, int* milliseconds)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections below.
    localtime_r(&now, &local);
    *year = local.tm_year + 1900;
    *month = local.tm_mon + 1;
    *day = local.tm_mday;
    *hour = local.tm_hour;
    *minute = local.tm_min;
    *second = local.tm_sec;
    *milliseconds = 0;
}

bool Utils::StrMatch(const char* text, const char* pattern)
{
    if (!text || !pattern)
        return false;
    // Greedy with one step back to the last "*": linear in practice, never
    // recursive.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        // Example: "abcd" against "a*d": after "a" the star is saved; "d" fails on "b" and "c", so
        // the text resumes one byte later each time until "d" matches, then both ends are reached.
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*text))) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab*" matches "ab".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

int Utils::GetLineFromFile(FILE* file, char* buf, int len)
{
    if (!buf || len <= 0)
        return 1;
    int n = 0;
    int c = 0;
    // A longer line leaves its rest in the stream for the next call; a null file gives an empty
    // string. The end of file shows only in the stream's state, since 1 is returned either way.
    while (file && n < len - 1 && (c = std::fgetc(file)) != EOF && c != '\n')
        buf[n++] = static_cast<char>(c);
    buf[n] = '\0';
    return 1;
}

int Utils::BinWrite(FILE* file, const char* data, int len)
{
    if (!file || !data || len <= 0)
        return 0;
    // A short write returns the smaller count, and nothing here checks that count.
    return static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(len), file));
}

}  // namespace wl
