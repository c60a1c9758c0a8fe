#pragma once

// Zip archives through an opaque handle: reading ('r'), appending ('a') and
// creating ('w'), plus whole-archive helpers. Functions report failure by -1
// or a null pointer and leave the handle usable.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct zip_t;

// Receives the inflated bytes of an entry piece by piece; returning less than
// `size` stops the extraction.
typedef size_t (*zip_write_fn)(void* context, uint64_t offset, const void* data, size_t size);
// Called after each file zip_extract has written; a negative answer stops the run.
typedef int (*zip_entry_done_fn)(const char* path, void* context);

// Bounds on what reading inflates: one entry may not declare or yield more
// than kZipEntryLimit bytes, and one handle (one archive) not more than
// kZipTotalLimit in all. An entry past a bound fails like a damaged one, and
// an entry never yields more than it declares.
const uint64_t kZipEntryLimit = 128ull * 1024 * 1024;
const uint64_t kZipTotalLimit = 256ull * 1024 * 1024;

// Writing keeps every size and offset within 32 bits, so that no archive it
// makes needs zip64 records: an entry that would start beyond kZip32Limit is
// not begun, and one whose size, compressed size or end lies beyond it is
// refused when closed and leaves nothing of itself in the archive. (The
// 32-bit fields hold at most 0xFFFFFFFE: 0xFFFFFFFF means "see zip64".)
const uint64_t kZip32Limit = 0xFFFFFFFEull;
// For tests: the writer takes `limit` in place of kZip32Limit, so that it
// can be met without writing gigabytes; 0 restores kZip32Limit.
void zip_set_32bit_limit_for_testing(uint64_t limit);

// level: 0 (stored) to 10 in the low four bits, negative for the default (6).
zip_t* zip_open(const char* zipname, int level, char mode);
void zip_close(zip_t* zip);
int zip_is64(zip_t* zip);
int zip_total_entries(zip_t* zip);

int zip_entry_open(zip_t* zip, const char* entryname);
int zip_entry_openbyindex(zip_t* zip, int index);
int zip_entry_close(zip_t* zip);
const char* zip_entry_name(zip_t* zip);
int zip_entry_index(zip_t* zip);
int zip_entry_isdir(zip_t* zip);
uint64_t zip_entry_size(zip_t* zip);
uint32_t zip_entry_crc32(zip_t* zip);

// Reading. zip_entry_read allocates *buf with malloc(); the caller frees it.
ssize_t zip_entry_read(zip_t* zip, void** buf, size_t* bufsize);
ssize_t zip_entry_noallocread(zip_t* zip, void* buf, size_t bufsize);
int zip_entry_fread(zip_t* zip, const char* filename);
int zip_entry_extract(zip_t* zip, zip_write_fn on_extract, void* context);

// Writing. An entry's bytes wait beside the archive until it is closed;
// bytes that take the entry past the 32-bit limit are refused.
int zip_entry_write(zip_t* zip, const void* buf, size_t bufsize);
int zip_entry_fwrite(zip_t* zip, const char* filename);

// Creates `zipname` holding each file under its base name.
int zip_create(const char* zipname, const char* filenames[], size_t len);
// Extracts every entry below `dir`, creating sub-directories as needed.
int zip_extract(const char* zipname, const char* dir, zip_entry_done_fn on_extract_entry, void* context);

// Unpacks every file entry of an archive into an existing directory. Entries
// with an empty or absolute name, or a ".." component, are skipped, as are
// entries whose sub-directory is missing under destDir; nothing is written
// through a symbolic link and no directory is created. An entry that is
// damaged or past the bounds above leaves its file empty. False only when the
// archive cannot be opened.
bool zip_unpack_into(const QString& archivePath, const QString& destDir);
