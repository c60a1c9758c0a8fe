#include "zip.h"

#include "regularfile.h"
#include "uniquefd.h"

#include <QFile>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kDefaultLevel = 6;
const int kMaxLevel = 10;
const int kMaxEntries = 65535;
const size_t kMaxExtractPath = 32767;
const size_t kChunk = 64 * 1024;
const uint32_t kDefaultFileAttributes = (S_IFREG | 0644u) << 16;
// Version made by: Unix (3) in the high byte, so that readers take the upper
// 16 bits of the external attributes as a Unix mode; format version 2.0.
const uLong kVersionMadeBy = (3u << 8) | 20u;
const uint32_t kDosDirectoryBit = 0x10;
const uint32_t kDosReadOnlyBit = 0x01;
// A local header is 30 bytes and the name; this writer adds no extra field.
const uint64_t kLocalHeaderSize = 30;

std::atomic<uint64_t> g_zip32Limit{kZip32Limit};

struct DeflateEnd
{
    void operator()(z_stream* stream) const
    {
        deflateEnd(stream);
        delete stream;
    }
};
using Deflater = std::unique_ptr<z_stream, DeflateEnd>;

// Raw deflate (no zlib header), as zip entries hold it; null on failure.
Deflater makeDeflater(int level)
{
    Deflater stream(new z_stream());
    if (deflateInit2(stream.get(), std::min(level, 9), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete stream.release();
        return Deflater();
    }
    return stream;
}

std::string directoryOf(const char* path)
{
    const std::string text(path);
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : text.substr(0, slash);
}

// Where an entry's bytes wait until it is closed: an unnamed file beside the
// archive, which needs the room anyway, else in the temporary directory;
// where the file system has no unnamed files, a named one unlinked at once.
UniqueFd openStagingFile(const std::string& archiveDir)
{
    const char* tmp = std::getenv("TMPDIR");
    for (const std::string& dir : {archiveDir, std::string(tmp && *tmp ? tmp : "/tmp")}) {
        UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            std::string name = dir + "/.zip-entry-XXXXXX";
            fd = UniqueFd(::mkostemp(&name[0], O_CLOEXEC));
            if (fd.valid())
                ::unlink(name.c_str());
        }
        if (fd.valid())
            return fd;
    }
    return UniqueFd();
}

// Entry names use "/" whatever the archive's writer used.
std::string strrpl(const char* name)
{
    std::string out(name ? name : "");
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool endsWith(const std::string& text, char c)
{
    return !text.empty() && text.back() == c;
}

std::vector<std::string> splitPath(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// Names that would leave the target directory: empty, absolute, or with a
// ".." component.
bool isUnsafeName(const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return true;
    for (const std::string& part : splitPath(name)) {
        if (part == "..")
            return true;
    }
    return false;
}

// Walks from `root` through the directory components of `parts` (all but the
// last), never following a symbolic link; with `create`, missing directories
// are made with 0755. Empty and "." components are passed over as the file
// system would.
UniqueFd openParentDirectory(int root, const std::vector<std::string>& parts, bool create)
{
    UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i + 1 < parts.size() && current.valid(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".")
            continue;
        if (create && ::mkdirat(current.get(), part.c_str(), 0755) != 0 && errno != EEXIST)
            return UniqueFd();
        current = UniqueFd(::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

// Creates or empties a regular file below `parent` (AT_FDCWD for a path)
// without following a link and without blocking on a FIFO someone left there.
UniqueFd openOutputFile(int parent, const std::string& leaf)
{
    if (leaf.empty() || leaf == "." || leaf == "..")
        return UniqueFd();
    UniqueFd fd(::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.valid())
        return UniqueFd();
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return fd;
}

// An archive of no entries: the end record alone, at the file's start, and
// its comment. minizip opens no such archive: its search for the end record
// never looks at the first byte.
bool isEmptyArchive(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char record[22];
    const bool read = std::fread(record, 1, sizeof record, f) == sizeof record;
    const bool sized = std::fseek(f, 0, SEEK_END) == 0;
    const long size = std::ftell(f);
    std::fclose(f);
    if (!read || !sized || std::memcmp(record, "PK\x05\x06", 4) != 0)
        return false;
    // Disk numbers, entry counts, size and offset of the central directory.
    for (int i = 4; i < 20; ++i) {
        if (record[i] != 0)
            return false;
    }
    return size == 22 + (record[20] | (record[21] << 8));
}

bool isZip64(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool found = false;
    const long maxTail = 0xFFFF + 22 + 20;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        const long tail = std::min(size, maxTail);
        std::vector<unsigned char> buf(static_cast<size_t>(tail));
        if (tail >= 22 && std::fseek(f, size - tail, SEEK_SET) == 0
            && std::fread(buf.data(), 1, buf.size(), f) == buf.size()) {
            auto sigAt = [&](long i, uint32_t sig) {
                return i >= 0 && buf[i] == (sig & 0xFF) && buf[i + 1] == ((sig >> 8) & 0xFF)
                    && buf[i + 2] == ((sig >> 16) & 0xFF) && buf[i + 3] == (sig >> 24);
            };
            for (long i = tail - 22; i >= 0; --i) {
                if (sigAt(i, 0x06054b50u)) {
                    found = sigAt(i - 20, 0x07064b50u);
                    break;
                }
            }
        }
    }
    std::fclose(f);
    return found;
}

} // namespace

struct zip_t
{
    enum class Mode { Read, Write };

    struct Entry
    {
        int index = -1;
        std::string name;
        uint64_t size = 0;
        uint64_t compressedSize = 0;
        uint32_t crc = 0;
        int method = 0;
        uint32_t externalAttributes = 0;
        uLong versionMadeBy = 0;
        time_t mtime = 0;
        // Writing: time and mode are fixed once bytes were written, so that
        // zip_entry_fwrite can still set them before.
        bool started = false;
        // Writing: the entry goes into the archive only when it is closed
        // and fits; until then its bytes, deflated when the level asks for
        // it, wait in the staging file.
        uint64_t offset = 0;
        UniqueFd staging;
        Deflater deflater;
        bool refused = false;
    };

    Mode mode = Mode::Read;
    int level = kDefaultLevel;
    bool is64 = false;
    unzFile reader = nullptr;
    zipFile writer = nullptr;
    // Writing: minizip writes through `io` (see trackingIo), so that the
    // offset of the next entry can be asked of its file.
    zlib_filefunc64_def io{};
    voidpf stream = nullptr;
    std::string directory;
    // Reading: every entry's position and name, in archive order.
    std::vector<unz64_file_pos> positions;
    std::vector<std::string> names;
    int writtenEntries = 0;
    // Reading: bytes inflated through this handle so far.
    uint64_t inflated = 0;
    Entry entry;
};

namespace {

bool hasEntry(const zip_t* zip)
{
    return zip && zip->entry.index >= 0;
}

bool readingEntry(const zip_t* zip)
{
    return hasEntry(zip) && zip->mode == zip_t::Mode::Read;
}

bool writingEntry(const zip_t* zip)
{
    return hasEntry(zip) && zip->mode == zip_t::Mode::Write;
}

bool isDirectoryEntry(const zip_t::Entry& entry)
{
    if (endsWith(entry.name, '/'))
        return true;
    if ((entry.versionMadeBy >> 8) == 3 && S_ISDIR(entry.externalAttributes >> 16))
        return true;
    return (entry.externalAttributes & kDosDirectoryBit) != 0;
}

bool isSymlinkEntry(const zip_t::Entry& entry)
{
    return (entry.versionMadeBy >> 8) == 3 && S_ISLNK(entry.externalAttributes >> 16);
}

// Permission bits recorded for the entry, without set-id and sticky bits.
mode_t recordedPermissions(const zip_t::Entry& entry)
{
    return static_cast<mode_t>((entry.externalAttributes >> 16) & 0777);
}

bool scanReader(zip_t* zip)
{
    // minizip finds no first entry in an archive that has none.
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip->reader, &global) != UNZ_OK)
        return false;
    if (global.number_entry == 0)
        return true;
    int err = unzGoToFirstFile(zip->reader);
    while (err == UNZ_OK) {
        unz64_file_pos pos;
        unz_file_info64 info;
        if (unzGetFilePos64(zip->reader, &pos) != UNZ_OK
            || unzGetCurrentFileInfo64(zip->reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        std::vector<char> name(info.size_filename + 1, '\0');
        if (unzGetCurrentFileInfo64(zip->reader, &info, name.data(), static_cast<uLong>(name.size()),
                                    nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        zip->positions.push_back(pos);
        zip->names.push_back(strrpl(name.data()));
        err = unzGoToNextFile(zip->reader);
    }
    return err == UNZ_END_OF_LIST_OF_FILE;
}

// Hands the entry's inflated bytes to `sink` chunk by chunk; false when the
// entry cannot be inflated, is damaged, or is not the size it claims.
bool inflateEntry(zip_t* zip, const std::function<bool(const char*, size_t)>& sink)
{
    // The declared size is checked before anything is inflated, the actual
    // one piece by piece below: a small archive cannot unfold into gigabytes.
    if (zip->entry.size > kZipEntryLimit || zip->inflated + zip->entry.size > kZipTotalLimit)
        return false;
    if (unzOpenCurrentFile(zip->reader) != UNZ_OK)
        return false;
    std::vector<char> buf(kChunk);
    uint64_t total = 0;
    bool ok = true;
    while (true) {
        const int n = unzReadCurrentFile(zip->reader, buf.data(), static_cast<unsigned>(buf.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += static_cast<uint64_t>(n);
        zip->inflated += static_cast<uint64_t>(n);
        if (total > zip->entry.size || !sink(buf.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    // Closing checks the CRC once the whole entry was read.
    if (unzCloseCurrentFile(zip->reader) != UNZ_OK)
        ok = false;
    return ok && total == zip->entry.size;
}

// minizip's file functions, forwarded so that the writer's file is known:
// minizip itself does not tell where it writes.
voidpf ioOpen(voidpf opaque, const void* name, int mode)
{
    auto* zip = static_cast<zip_t*>(opaque);
    zip->stream = zip->io.zopen64_file(zip->io.opaque, name, mode);
    return zip->stream;
}

uLong ioRead(voidpf opaque, voidpf stream, void* buf, uLong size)
{
    const zlib_filefunc64_def& io = static_cast<zip_t*>(opaque)->io;
    return io.zread_file(io.opaque, stream, buf, size);
}

uLong ioWrite(voidpf opaque, voidpf stream, const void* buf, uLong size)
{
    const zlib_filefunc64_def& io = static_cast<zip_t*>(opaque)->io;
    return io.zwrite_file(io.opaque, stream, buf, size);
}

ZPOS64_T ioTell(voidpf opaque, voidpf stream)
{
    const zlib_filefunc64_def& io = static_cast<zip_t*>(opaque)->io;
    return io.ztell64_file(io.opaque, stream);
}

long ioSeek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin)
{
    const zlib_filefunc64_def& io = static_cast<zip_t*>(opaque)->io;
    return io.zseek64_file(io.opaque, stream, offset, origin);
}

int ioClose(voidpf opaque, voidpf stream)
{
    auto* zip = static_cast<zip_t*>(opaque);
    if (stream == zip->stream)
        zip->stream = nullptr;
    return zip->io.zclose_file(zip->io.opaque, stream);
}

int ioError(voidpf opaque, voidpf stream)
{
    const zlib_filefunc64_def& io = static_cast<zip_t*>(opaque)->io;
    return io.zerror_file(io.opaque, stream);
}

zlib_filefunc64_def trackingIo(zip_t* zip)
{
    fill_fopen64_filefunc(&zip->io);
    zlib_filefunc64_def io;
    io.zopen64_file = ioOpen;
    io.zread_file = ioRead;
    io.zwrite_file = ioWrite;
    io.ztell64_file = ioTell;
    io.zseek64_file = ioSeek;
    io.zclose_file = ioClose;
    io.zerror_file = ioError;
    io.opaque = zip;
    return io;
}

bool openWriter(zip_t* zip, const char* zipname, int append)
{
    zip->mode = zip_t::Mode::Write;
    zip->directory = directoryOf(zipname);
    zlib_filefunc64_def io = trackingIo(zip);
    zip->writer = zipOpen2_64(zipname, append, nullptr, &io);
    return zip->writer != nullptr;
}

// Where the writer's next entry starts; beyond every limit when unknown.
uint64_t writerOffset(zip_t* zip)
{
    if (!zip->stream)
        return UINT64_MAX;
    return zip->io.ztell64_file(zip->io.opaque, zip->stream);
}

// Whether the entry, placed at its offset, keeps its sizes, its end and so
// the central directory after it within 32 bits.
bool fitsIn32Bits(const zip_t::Entry& e)
{
    const uint64_t limit = g_zip32Limit;
    const uint64_t end = e.offset + kLocalHeaderSize + e.name.size() + e.compressedSize;
    return e.size <= limit && e.compressedSize <= limit && end <= limit;
}

// Adds `size` bytes, deflated or as they are, to the staging file; `finish`
// ends the deflate stream.
bool stageBytes(zip_t::Entry& e, const char* data, size_t size, bool finish)
{
    if (!e.deflater) {
        if (!UniqueFd::writeAll(e.staging.get(), data, size))
            return false;
        e.compressedSize += size;
        return true;
    }
    z_stream& z = *e.deflater;
    std::vector<char> out(kChunk);
    do {
        const uInt n = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = n;
        data += n;
        size -= n;
        const int flush = finish && size == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            if (deflate(&z, flush) == Z_STREAM_ERROR)
                return false;
            const size_t produced = out.size() - z.avail_out;
            if (!UniqueFd::writeAll(e.staging.get(), out.data(), produced))
                return false;
            e.compressedSize += produced;
        } while (z.avail_out == 0);
    } while (size > 0);
    return true;
}

bool writeEntryBytes(zip_t* zip, const void* data, size_t size)
{
    zip_t::Entry& e = zip->entry;
    if (e.refused)
        return false;
    e.started = true;
    const char* p = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const uInt n = static_cast<uInt>(std::min<size_t>(size - done, 1u << 30));
        e.crc = static_cast<uint32_t>(crc32(e.crc, reinterpret_cast<const Bytef*>(p + done), n));
        done += n;
    }
    e.size += size;
    // An entry that cannot be stored whole, or not within 32 bits, takes no
    // further bytes and is refused when closed.
    if (!stageBytes(e, p, size, false) || !fitsIn32Bits(e)) {
        e.refused = true;
        return false;
    }
    return true;
}

// Puts the closed entry into the archive when it fits: local header, the
// staged bytes as they are, and its central-directory record.
bool commitEntry(zip_t* zip)
{
    zip_t::Entry& e = zip->entry;
    if (e.refused || !stageBytes(e, nullptr, 0, true) || !fitsIn32Bits(e))
        return false;
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    struct tm local;
    localtime_r(&e.mtime, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    info.external_fa = e.externalAttributes;
    if (zipOpenNewFileInZip4_64(zip->writer, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                                std::min(zip->level, 9), 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                kVersionMadeBy, 0, 0)
        != ZIP_OK)
        return false;
    bool copied = ::lseek(e.staging.get(), 0, SEEK_SET) == 0;
    std::vector<char> buf(kChunk);
    for (uint64_t left = e.compressedSize; copied && left > 0;) {
        const ssize_t n = ::read(e.staging.get(), buf.data(), static_cast<size_t>(std::min<uint64_t>(left, buf.size())));
        if (n < 0 && errno == EINTR)
            continue;
        copied = n > 0 && zipWriteInFileInZip(zip->writer, buf.data(), static_cast<unsigned>(n)) == ZIP_OK;
        left -= copied ? static_cast<uint64_t>(n) : 0;
    }
    // Closed in any case, so that the writer can take the next entry.
    const bool closed = zipCloseFileInZipRaw64(zip->writer, e.size, e.crc) == ZIP_OK;
    return copied && closed;
}

// Inflates the selected entry into `fd`.
bool inflateToFd(zip_t* zip, int fd)
{
    return inflateEntry(zip, [fd](const char* data, size_t size) { return UniqueFd::writeAll(fd, data, size); });
}

} // namespace

void zip_set_32bit_limit_for_testing(uint64_t limit)
{
    g_zip32Limit = limit ? std::min(limit, kZip32Limit) : kZip32Limit;
}

zip_t* zip_open(const char* zipname, int level, char mode)
{
    if (!zipname || !*zipname)
        return nullptr;
    if (level < 0)
        level = kDefaultLevel;
    if ((level & 0xF) > kMaxLevel)
        return nullptr;

    auto* zip = new zip_t;
    zip->level = level & 0xF;
    switch (mode) {
    case 'r': {
        // Read through the regular file opened here: minizip's own open()
        // of a FIFO or a device in the archive's place would wait for good.
        const RegularFile archive{QByteArray(zipname)};
        const QByteArray held = QFile::encodeName(archive.heldPath());
        if (held.isEmpty())
            break;
        zip->mode = zip_t::Mode::Read;
        zip->reader = unzOpen64(held.constData());
        if (zip->reader && scanReader(zip)) {
            zip->is64 = isZip64(held.constData());
            return zip;
        }
        // Read without minizip, as the archive of no entries it is.
        if (!zip->reader && isEmptyArchive(held.constData()))
            return zip;
        break;
    }
    case 'a': {
        const RegularFile archive{QByteArray(zipname)};
        const QByteArray held = QFile::encodeName(archive.heldPath());
        if (held.isEmpty())
            break;
        unz_global_info64 info;
        std::memset(&info, 0, sizeof info);
        if (unzFile probe = unzOpen64(held.constData())) {
            const bool counted = unzGetGlobalInfo64(probe, &info) == UNZ_OK;
            unzClose(probe);
            if (!counted)
                break;
        } else if (!isEmptyArchive(held.constData())) {
            break;
        }
        zip->writtenEntries = static_cast<int>(std::min<ZPOS64_T>(info.number_entry, kMaxEntries));
        zip->is64 = isZip64(held.constData());
        if (openWriter(zip, zipname, APPEND_STATUS_ADDINZIP))
            return zip;
        break;
    }
    case 'w':
        if (openWriter(zip, zipname, APPEND_STATUS_CREATE))
            return zip;
        break;
    default:
        break;
    }
    if (zip->reader)
        unzClose(zip->reader);
    delete zip;
    return nullptr;
}

void zip_close(zip_t* zip)
{
    if (!zip)
        return;
    if (zip->writer) {
        if (writingEntry(zip))
            zip_entry_close(zip);
        zipClose(zip->writer, nullptr);
    }
    if (zip->reader)
        unzClose(zip->reader);
    delete zip;
}

int zip_is64(zip_t* zip)
{
    if (!zip)
        return -1;
    return zip->is64 ? 1 : 0;
}

int zip_total_entries(zip_t* zip)
{
    if (!zip)
        return -1;
    if (zip->mode == zip_t::Mode::Read)
        return static_cast<int>(zip->positions.size());
    return zip->writtenEntries;
}

int zip_entry_openbyindex(zip_t* zip, int index)
{
    if (!zip || zip->mode != zip_t::Mode::Read || index < 0
        || static_cast<size_t>(index) >= zip->positions.size())
        return -1;
    zip->entry = zip_t::Entry();
    if (unzGoToFilePos64(zip->reader, &zip->positions[static_cast<size_t>(index)]) != UNZ_OK)
        return -1;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip->reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return -1;
    zip_t::Entry& e = zip->entry;
    e.name = zip->names[static_cast<size_t>(index)];
    e.size = info.uncompressed_size;
    e.compressedSize = info.compressed_size;
    e.crc = static_cast<uint32_t>(info.crc);
    e.method = static_cast<int>(info.compression_method);
    e.externalAttributes = static_cast<uint32_t>(info.external_fa);
    e.versionMadeBy = info.version;
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
    t.tm_min = static_cast<int>(info.tmu_date.tm_min);
    t.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
    t.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
    t.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
    t.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
    t.tm_isdst = -1;
    e.mtime = mktime(&t);
    e.index = index;
    return 0;
}

int zip_entry_open(zip_t* zip, const char* entryname)
{
    if (!zip || !entryname || !*entryname)
        return -1;
    const std::string name = strrpl(entryname);
    if (zip->mode == zip_t::Mode::Read) {
        for (size_t i = 0; i < zip->names.size(); ++i) {
            if (strcasecmp(zip->names[i].c_str(), name.c_str()) == 0)
                return zip_entry_openbyindex(zip, static_cast<int>(i));
        }
        return -1;
    }
    // One entry at a time is written.
    if (hasEntry(zip) || zip->writtenEntries >= kMaxEntries)
        return -1;
    // An entry that starts beyond 32 bits would need zip64 records.
    zip_t::Entry e;
    e.offset = writerOffset(zip);
    if (e.offset > g_zip32Limit)
        return -1;
    e.name = name;
    e.mtime = std::time(nullptr);
    e.externalAttributes = kDefaultFileAttributes;
    e.method = zip->level == 0 ? 0 : Z_DEFLATED;
    e.versionMadeBy = kVersionMadeBy;
    e.staging = openStagingFile(zip->directory);
    if (!e.staging.valid())
        return -1;
    if (e.method == Z_DEFLATED && !(e.deflater = makeDeflater(zip->level)))
        return -1;
    e.index = zip->writtenEntries;
    zip->entry = std::move(e);
    return 0;
}

int zip_entry_close(zip_t* zip)
{
    if (!hasEntry(zip))
        return -1;
    int result = 0;
    if (zip->mode == zip_t::Mode::Write) {
        if (commitEntry(zip))
            ++zip->writtenEntries;
        else
            result = -1;
    }
    zip->entry = zip_t::Entry();
    return result;
}

const char* zip_entry_name(zip_t* zip)
{
    if (!hasEntry(zip))
        return nullptr;
    return zip->entry.name.c_str();
}

int zip_entry_index(zip_t* zip)
{
    if (!zip)
        return -1;
    return zip->entry.index;
}

int zip_entry_isdir(zip_t* zip)
{
    if (!hasEntry(zip))
        return -1;
    return isDirectoryEntry(zip->entry) ? 1 : 0;
}

uint64_t zip_entry_size(zip_t* zip)
{
    return hasEntry(zip) ? zip->entry.size : 0;
}

uint32_t zip_entry_crc32(zip_t* zip)
{
    return hasEntry(zip) ? zip->entry.crc : 0;
}

ssize_t zip_entry_read(zip_t* zip, void** buf, size_t* bufsize)
{
    if (!readingEntry(zip) || !buf || isDirectoryEntry(zip->entry))
        return -1;
    *buf = nullptr;
    const uint64_t size = zip->entry.size;
    if (size > static_cast<uint64_t>(SSIZE_MAX))
        return 0;
    char* data = static_cast<char*>(std::malloc(size ? static_cast<size_t>(size) : 1));
    if (!data)
        return 0;
    size_t filled = 0;
    const bool ok = inflateEntry(zip, [&](const char* chunk, size_t n) {
        std::memcpy(data + filled, chunk, n);
        filled += n;
        return true;
    });
    if (!ok) {
        std::free(data);
        return 0;
    }
    *buf = data;
    if (bufsize)
        *bufsize = static_cast<size_t>(size);
    return static_cast<ssize_t>(size);
}

ssize_t zip_entry_noallocread(zip_t* zip, void* buf, size_t bufsize)
{
    if (!readingEntry(zip) || !buf || isDirectoryEntry(zip->entry) || zip->entry.size > bufsize)
        return -1;
    char* out = static_cast<char*>(buf);
    size_t filled = 0;
    const bool ok = inflateEntry(zip, [&](const char* chunk, size_t n) {
        std::memcpy(out + filled, chunk, n);
        filled += n;
        return true;
    });
    return ok ? static_cast<ssize_t>(zip->entry.size) : -1;
}

int zip_entry_fread(zip_t* zip, const char* filename)
{
    if (!readingEntry(zip) || !filename || isDirectoryEntry(zip->entry))
        return -1;
    UniqueFd fd = openOutputFile(AT_FDCWD, filename);
    if (!fd.valid() || !inflateToFd(zip, fd.get()))
        return -1;
    const mode_t permissions = recordedPermissions(zip->entry);
    if (permissions != 0 && ::fchmod(fd.get(), permissions) != 0)
        return -1;
    return 0;
}

int zip_entry_extract(zip_t* zip, zip_write_fn on_extract, void* context)
{
    if (!readingEntry(zip) || !on_extract || isDirectoryEntry(zip->entry))
        return -1;
    uint64_t offset = 0;
    const bool ok = inflateEntry(zip, [&](const char* chunk, size_t n) {
        if (on_extract(context, offset, chunk, n) != n)
            return false;
        offset += n;
        return true;
    });
    return ok ? 0 : -1;
}

int zip_entry_write(zip_t* zip, const void* buf, size_t bufsize)
{
    if (!writingEntry(zip) || (!buf && bufsize > 0))
        return -1;
    return writeEntryBytes(zip, buf, bufsize) ? 0 : -1;
}

int zip_entry_fwrite(zip_t* zip, const char* filename)
{
    if (!writingEntry(zip) || !filename)
        return -1;
    // Never waiting on a FIFO or a device named as the entry's file.
    const RegularFile source{QByteArray(filename)};
    const int fd = source.fd();
    struct stat st;
    if (source.found() != RegularFile::Found::File || ::fstat(fd, &st) != 0)
        return -1;
    if (!zip->entry.started) {
        zip->entry.mtime = st.st_mtime;
        zip->entry.externalAttributes =
            (static_cast<uint32_t>(st.st_mode) << 16) | ((st.st_mode & S_IWUSR) ? 0 : kDosReadOnlyBit);
        zip->entry.started = true;
    }
    std::vector<char> buf(kChunk);
    while (true) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            return 0;
        if (!writeEntryBytes(zip, buf.data(), static_cast<size_t>(n)))
            return -1;
    }
}

int zip_create(const char* zipname, const char* filenames[], size_t len)
{
    zip_t* zip = zip_open(zipname, kDefaultLevel, 'w');
    if (!zip)
        return -1;
    int result = 0;
    for (size_t i = 0; i < len && result == 0; ++i) {
        const char* path = filenames[i];
        if (!path) {
            result = -1;
            break;
        }
        const char* slash = std::strrchr(path, '/');
        const char* backslash = std::strrchr(path, '\\');
        const char* base = std::max(slash, backslash);
        base = base ? base + 1 : path;
        struct stat st;
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || zip_entry_open(zip, base) != 0) {
            result = -1;
            break;
        }
        if (zip_entry_fwrite(zip, path) != 0) {
            // Nothing of a file that could not be read whole goes in.
            zip->entry = zip_t::Entry();
            result = -1;
            break;
        }
        if (zip_entry_close(zip) != 0)
            result = -1;
    }
    zip_close(zip);
    return result;
}

int zip_extract(const char* zipname, const char* dir, zip_entry_done_fn on_extract_entry, void* context)
{
    if (!dir)
        return -1;
    zip_t* zip = zip_open(zipname, 0, 'r');
    if (!zip)
        return -1;
    std::string base(dir);
    if (!endsWith(base, '/') && !endsWith(base, '\\'))
        base += '/';
    std::replace(base.begin(), base.end(), '\\', '/');

    int result = 0;
    UniqueFd root(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        result = -1;
    const int total = zip_total_entries(zip);
    for (int i = 0; i < total && result == 0; ++i) {
        if (zip_entry_openbyindex(zip, i) != 0) {
            result = -1;
            break;
        }
        const zip_t::Entry& e = zip->entry;
        const std::string path = base + e.name;
        if (isUnsafeName(e.name) || isSymlinkEntry(e)) {
            zip_entry_close(zip);
            continue;
        }
        if (path.size() > kMaxExtractPath) {
            result = -1;
            break;
        }
        std::vector<std::string> parts = splitPath(e.name);
        const bool directory = isDirectoryEntry(e);
        if (directory)
            parts.push_back(std::string());
        UniqueFd parent = openParentDirectory(root.get(), parts, true);
        if (!parent.valid()) {
            result = -1;
            break;
        }
        if (!directory) {
            UniqueFd out = openOutputFile(parent.get(), parts.back());
            if (!out.valid() || !inflateToFd(zip, out.get())) {
                result = -1;
                break;
            }
            const mode_t permissions = recordedPermissions(e);
            if (permissions != 0)
                ::fchmod(out.get(), permissions);
        }
        zip_entry_close(zip);
        if (on_extract_entry && on_extract_entry(path.c_str(), context) < 0)
            result = -1;
    }
    zip_close(zip);
    return result;
}

bool zip_unpack_into(const QString& archivePath, const QString& destDir)
{
    zip_t* zip = zip_open(archivePath.toUtf8().constData(), 0, 'r');
    if (!zip)
        return false;
    // When the directory itself cannot be opened every entry is passed over,
    // as when a single output file cannot be created.
    UniqueFd root(::open(destDir.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int total = zip_total_entries(zip);
    for (int i = 0; i < total && root.valid(); ++i) {
        if (zip_entry_openbyindex(zip, i) != 0)
            continue;
        const std::string name = zip->entry.name;
        if (!isUnsafeName(name)) {
            const std::vector<std::string> parts = splitPath(name);
            UniqueFd parent = openParentDirectory(root.get(), parts, false);
            UniqueFd out = parent.valid() ? openOutputFile(parent.get(), parts.back()) : UniqueFd();
            // Inflated straight into the file; a damaged entry, or one past
            // the bounds, leaves it empty.
            if (out.valid() && !inflateToFd(zip, out.get()))
                (void)::ftruncate(out.get(), 0);
        }
        zip_entry_close(zip);
    }
    zip_close(zip);
    return true;
}
