#include "zip.h"

#include "uniquefd.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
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
        // Writing: the archive's entry is started on the first byte (or at
        // close), so that zip_entry_fwrite can still set time and mode.
        bool started = false;
    };

    Mode mode = Mode::Read;
    int level = kDefaultLevel;
    bool is64 = false;
    unzFile reader = nullptr;
    zipFile writer = nullptr;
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

bool startWriterEntry(zip_t* zip)
{
    zip_t::Entry& e = zip->entry;
    if (e.started)
        return true;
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
    const int method = zip->level == 0 ? 0 : Z_DEFLATED;
    const int level = std::min(zip->level, 9);
    if (zipOpenNewFileInZip4_64(zip->writer, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                level, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy, 0, 0)
        != ZIP_OK)
        return false;
    e.method = method;
    e.versionMadeBy = kVersionMadeBy;
    e.started = true;
    return true;
}

bool writeEntryBytes(zip_t* zip, const void* data, size_t size)
{
    if (!startWriterEntry(zip))
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const unsigned n = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
        if (zipWriteInFileInZip(zip->writer, p, n) != ZIP_OK)
            return false;
        zip->entry.crc = static_cast<uint32_t>(crc32(zip->entry.crc, reinterpret_cast<const Bytef*>(p), n));
        zip->entry.size += n;
        p += n;
        size -= n;
    }
    return true;
}

// Inflates the selected entry into `fd`.
bool inflateToFd(zip_t* zip, int fd)
{
    return inflateEntry(zip, [fd](const char* data, size_t size) { return UniqueFd::writeAll(fd, data, size); });
}

} // namespace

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
    case 'r':
        zip->mode = zip_t::Mode::Read;
        zip->reader = unzOpen64(zipname);
        if (zip->reader && scanReader(zip)) {
            zip->is64 = isZip64(zipname);
            return zip;
        }
        break;
    case 'a': {
        unzFile probe = unzOpen64(zipname);
        if (!probe)
            break;
        unz_global_info64 info;
        const bool counted = unzGetGlobalInfo64(probe, &info) == UNZ_OK;
        unzClose(probe);
        if (!counted)
            break;
        zip->mode = zip_t::Mode::Write;
        zip->writtenEntries = static_cast<int>(std::min<ZPOS64_T>(info.number_entry, kMaxEntries));
        zip->is64 = isZip64(zipname);
        zip->writer = zipOpen64(zipname, APPEND_STATUS_ADDINZIP);
        if (zip->writer)
            return zip;
        break;
    }
    case 'w':
        zip->mode = zip_t::Mode::Write;
        zip->writer = zipOpen64(zipname, APPEND_STATUS_CREATE);
        if (zip->writer)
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
    zip->entry = zip_t::Entry();
    zip->entry.name = name;
    zip->entry.mtime = std::time(nullptr);
    zip->entry.externalAttributes = kDefaultFileAttributes;
    zip->entry.index = zip->writtenEntries;
    return 0;
}

int zip_entry_close(zip_t* zip)
{
    if (!hasEntry(zip))
        return -1;
    int result = 0;
    if (zip->mode == zip_t::Mode::Write) {
        if (!startWriterEntry(zip) || zipCloseFileInZip(zip->writer) != ZIP_OK)
            result = -1;
        else
            ++zip->writtenEntries;
        // Without zip64 records sizes and offsets must fit in 32 bits.
        if (zip->entry.size > 0xFFFFFFFFu)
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
    UniqueFd fd(::open(filename, O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    if (!zip->entry.started) {
        zip->entry.mtime = st.st_mtime;
        zip->entry.externalAttributes =
            (static_cast<uint32_t>(st.st_mode) << 16) | ((st.st_mode & S_IWUSR) ? 0 : kDosReadOnlyBit);
    }
    if (!startWriterEntry(zip))
        return -1;
    std::vector<char> buf(kChunk);
    while (true) {
        const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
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
            // Nothing of this entry is in the archive unless bytes went out.
            if (zip->entry.started)
                zip_entry_close(zip);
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
