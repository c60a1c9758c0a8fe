/*
 * Exercises the project's zip layer in two parts: zip_unpack_into, which places a downloaded
 * archive's entries into an existing directory, and the zip_t handle API for writing, reading,
 * appending, creating and extracting. Test archives are written with minizip directly, and
 * sometimes patched byte by byte, so they can hold names, modes and sizes the layer itself would
 * never write; results are checked by listing trees without following links, by lstat modes, and
 * by reading back with minizip or the handle. init gives each test function and data row its own
 * directory under one temporary base, holding a "target" to unpack into and an "outside" that must
 * stay empty.
 */
#include "notafile.h"
#include "testenv.h"
#include "zip.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One entry as it is to stand in a test archive, written with minizip
// directly so that names and attributes can be anything a hostile archive holds.
struct RawEntry
{
    QByteArray name;
    QByteArray data;
    // false stores the bytes uncompressed, so they appear literally in the archive.
    bool deflate = true;
    quint32 unixMode = 0;   // 0: no Unix attributes
};

bool buildArchive(const QString& path, const QList<RawEntry>& entries)
{
    // APPEND_STATUS_CREATE starts a new file, replacing one already at the path.
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    bool ok = true;
    for (const RawEntry& e : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2024;
        info.tmz_date.tm_mday = 1;
        // The Unix mode goes in the high 16 bits of the external attributes; S_IFREG | 0644 (octal
        // 0100644, hex 0x81A4) becomes 0x81A40000.
        info.external_fa = static_cast<uLong>(e.unixMode) << 16;
        // Host byte 3 (Unix) with version 20 tells a reader the high attribute bits are Unix mode;
        // without a mode, host 0 is used with the same version.
        const uLong madeBy = e.unixMode ? (3u << 8) | 20u : 20u;
        // Raw deflate (-MAX_WBITS) at level 6, or method 0 at level 0 for a stored entry; once ok
        // is false, the && chain skips every later entry.
        ok = ok
            && zipOpenNewFileInZip4_64(zf, e.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       e.deflate ? Z_DEFLATED : 0, e.deflate ? 6 : 0, 0, -MAX_WBITS, 8,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0)
                == ZIP_OK
            && zipWriteInFileInZip(zf, e.data.constData(), static_cast<unsigned>(e.data.size())) == ZIP_OK
            && zipCloseFileInZip(zf) == ZIP_OK;
    }
    // zipClose runs even after a failure so the handle is always closed, and its result is checked
    // before ok.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

// Every path below `dir`, relative, sorted; links are listed, not followed.
QStringList listTree(const QString& dir)
{
    QStringList paths;
    // Hidden and System bring in dot files, FIFOs and dangling links, so nothing planted or left
    // behind escapes the listing.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QString rel = QDir(dir).relativeFilePath(it.filePath());
        // The link check comes before isDir, so a link to a directory shows as "name ->" and its
        // contents are not listed.
        if (it.fileInfo().isSymLink())
            rel += QStringLiteral(" ->");
        else if (it.fileInfo().isDir())
            rel += QLatin1Char('/');
        paths << rel;
    }
    paths.sort();
    return paths;
}

// Name and facts of an archive's first entry, as minizip itself reads them.
struct FirstEntry
{
    QByteArray name;
    unz_file_info64 info{};
};

bool readFirstEntry(const QString& archive, FirstEntry* entry)
{
    unzFile uf = unzOpen64(QFile::encodeName(archive).constData());
    if (!uf)
        return false;
    // 255 characters at most, with the last byte kept as terminator; longer names are cut.
    char name[256] = {};
    const bool ok = unzGoToFirstFile(uf) == UNZ_OK
        && unzGetCurrentFileInfo64(uf, &entry->info, name, sizeof name - 1, nullptr, 0, nullptr, 0) == UNZ_OK;
    unzClose(uf);
    // Set even on failure, when it stays empty.
    entry->name = name;
    return ok;
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    // lstat reports a link's own mode instead of its target's; 0 on failure makes every S_IS* test
    // false.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

QByteArray bytes(const QString& path)
{
    return TestEnv::readFile(path);
}

QByteArray sample(int size, char seed)
{
    QByteArray data;
    data.reserve(size);
    for (int i = 0; i < size; ++i)
        data.append(static_cast<char>(seed + (i * 7) % 23));
    return data;
}

size_t collect(void* context, uint64_t offset, const void* data, size_t size)
{
    auto* out = static_cast<QByteArray*>(context);
    // Accepts only a chunk that starts exactly where the collected bytes end, and returns 0 for
    // any other.
    if (offset != static_cast<uint64_t>(out->size()))
        return 0;
    out->append(static_cast<const char*>(data), static_cast<int>(size));
    return size;
}

// An archive of entries holding zero bytes, written piece by piece; an entry
// whose `declared` size differs says so in both of its headers.
struct ZeroEntry
{
    QByteArray name;
    // The bytes actually written, all zeros.
    quint64 size = 0;
    // -1 leaves both headers with the true size.
    qint64 declared = -1;
};

bool buildZeroArchive(const QString& path, const QList<ZeroEntry>& entries)
{
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    // A 1 MiB block of zeros is reused, so a 3 MiB entry takes three writes and memory stays small
    // for any size.
    const QByteArray zeros(1 << 20, '\0');
    bool ok = true;
    for (const ZeroEntry& e : entries) {
        zip_fileinfo info{};
        ok = ok
            && zipOpenNewFileInZip64(zf, e.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0)
                == ZIP_OK;
        for (quint64 left = e.size; ok && left > 0;) {
            const unsigned n = unsigned(std::min<quint64>(left, quint64(zeros.size())));
            ok = zipWriteInFileInZip(zf, zeros.constData(), n) == ZIP_OK;
            left -= n;
        }
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    // zipClose comes first in the expression so it runs even when ok is already false.
    ok = zipClose(zf, nullptr) == ZIP_OK && ok;
    if (!ok)
        return false;
    // The size stands at offset 22 of the local header and 24 of the
    // central one; the name follows at 30 and 46.
    QByteArray archive = TestEnv::readFile(path);
    // Walks every header with the given signature and patches the uncompressed-size field of the
    // first whose name matches at the fixed offset; the CRC and compressed size are left as
    // written.
    auto patch = [&](const QByteArray& signature, int sizeAt, int nameAt, const ZeroEntry& e) {
        char le[4];
        qToLittleEndian<quint32>(quint32(e.declared), le);
        for (int at = archive.indexOf(signature); at >= 0; at = archive.indexOf(signature, at + 4)) {
            if (archive.mid(at + nameAt, e.name.size()) == e.name) {
                archive.replace(at + sizeAt, 4, QByteArray(le, 4));
                return;
            }
        }
    };
    for (const ZeroEntry& e : entries) {
        // Only entries with a declared size are touched, in both the local and the central header,
        // so the two agree with each other but not with the data.
        if (e.declared >= 0) {
            patch(QByteArray("PK\x03\x04"), 22, 30, e);
            patch(QByteArray("PK\x01\x02"), 24, 46, e);
        }
    }
    return TestEnv::writeFile(path, archive);
}

size_t countOnly(void* context, uint64_t, const void*, size_t size)
{
    *static_cast<quint64*>(context) += size;
    return size;
}

int recordPath(const char* path, void* context)
{
    // Returning 0 lets extraction continue.
    static_cast<QStringList*>(context)->append(QString::fromUtf8(path));
    return 0;
}

int stopAtOnce(const char*, void*)
{
    // A nonzero answer for the first entry stops extraction there.
    return -1;
}

// The writer's 32-bit limit, lowered for one test.
struct LoweredLimit
{
    // The destructor restores 0 however the test leaves, including a QVERIFY or QCOMPARE that
    // returns early.
    explicit LoweredLimit(uint64_t limit) { zip_set_32bit_limit_for_testing(limit); }
    ~LoweredLimit() { zip_set_32bit_limit_for_testing(0); }
};

bool hasZip64Records(const QByteArray& archive)
{
    // The zip64 end-of-central-directory record and its locator.
    return archive.contains(QByteArray("PK\x06\x06")) || archive.contains(QByteArray("PK\x06\x07"));
}

QString entryText(const QByteArray& name, const QByteArray& data)
{
    // "name=md5hex", so lists from readAll compare directly with what a test expected to keep.
    return QString::fromUtf8(name) + "="
        + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Every entry of an archive as entryText() gives it, read back through the
// handle, and "zip64" when the handle finds the archive in that form.
QStringList readAll(const QString& archive)
{
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), 0, 'r');
    if (!zip)
        return {QStringLiteral("unreadable")};
    QStringList seen;
    // A failed entry is recorded as "unreadable entry" and the loop goes on, so one bad entry does
    // not hide the rest.
    for (int i = 0; i < zip_total_entries(zip); ++i) {
        void* buf = nullptr;
        size_t size = 0;
        if (zip_entry_openbyindex(zip, i) != 0 || zip_entry_read(zip, &buf, &size) < 0 || !buf) {
            seen << QStringLiteral("unreadable entry");
            continue;
        }
        seen << entryText(zip_entry_name(zip), QByteArray(static_cast<const char*>(buf), int(size)));
        std::free(buf);
        zip_entry_close(zip);
    }
    // "zip64" comes last, after all the entries.
    if (zip_is64(zip) != 0)
        seen << QStringLiteral("zip64");
    zip_close(zip);
    return seen;
}

// Bytes deflate cannot shrink.
QByteArray noise(int size)
{
    QByteArray data;
    // Each step adds the 16-byte MD5 of a decimal counter; 990 bytes take 62 steps (992 bytes) and
    // are cut to 990.
    for (int i = 0; data.size() < size; ++i)
        data += QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5);
    return data.left(size);
}

} // namespace

class ZipTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Unpacking a downloaded archive.
    void unpacksTopLevelFiles();
    void subDirectoriesMustExist();
    void backslashesSeparateDirectories();
    void hostileNamesStayInside_data();
    void hostileNamesStayInside();
    void plantedLinksAreNotFollowed();
    void createsNoLinkAndNoSetIdBit();
    void damagedEntryLeavesAnEmptyFile();
    void entriesPastTheBoundsLeaveEmptyFiles_data();
    void entriesPastTheBoundsLeaveEmptyFiles();
    void archiveTotalIsBounded();
    void unreadableArchiveFails_data();
    void unreadableArchiveFails();

    // The archive handle.
    void writeThenRead_data();
    void writeThenRead();
    void argumentsAreChecked();
    void appendAddsAfterTheLastEntry();
    void createRecordsBaseNamesAndModes();
    void createStopsAtAMissingFile_data();
    void createStopsAtAMissingFile();
    void extractCreatesDirectoriesSafely();
    void extractStopsWhenTheCallbackSaysSo();
    void writerStaysWithin32Bits_data();
    void writerStaysWithin32Bits();
    void appendBeyond32BitsIsRefused();
    void archiveWithoutEntries();

private:
    // Paths are relative to the current test's own directory.
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Removed, with every per-test directory, when the test object is destroyed.
    QTemporaryDir m_base;
    QDir m_dir;
    // The directory archives are unpacked into.
    QString m_target;
    // Must stay empty: anything appearing here was written outside the target.
    QString m_outside;
};

void ZipTest::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(m_base.isValid());
}

void ZipTest::init()
{
    // Every test function gets its own directory, so files left by one cannot affect another.
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QStringLiteral("-%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
    QVERIFY(QDir(m_base.path()).mkpath(name));
    m_dir = QDir(m_base.filePath(name));
    m_target = path("target");
    m_outside = path("outside");
    QVERIFY(m_dir.mkpath("target"));
    QVERIFY(m_dir.mkpath("outside"));
}

void ZipTest::unpacksTopLevelFiles()
{
    const QByteArray big = sample(200000, 'a');
    // Entries are given as {name, data, deflate}: a stored short block, a deflated 200000-byte
    // block and a deflated empty one.
    QVERIFY(buildArchive(path("tmp.zip"), {{"1.blk", "one", false}, {"2.blk", big, true}, {"3.blk", "", true}}));
    QVERIFY(TestEnv::writeFile(m_target + "/keep.txt", "mine"));
    // An existing file longer than the new content checks that it is truncated, not partly
    // overwritten.
    QVERIFY(TestEnv::writeFile(m_target + "/1.blk", "an older and longer block"));

    QVERIFY(zip_unpack_into(path("tmp.zip"), m_target));
    // keep.txt shows that unpacking adds to the destination without clearing it.
    QCOMPARE(listTree(m_target), (QStringList{"1.blk", "2.blk", "3.blk", "keep.txt"}));
    QCOMPARE(bytes(m_target + "/1.blk"), QByteArray("one"));
    QCOMPARE(bytes(m_target + "/2.blk"), big);
    QCOMPARE(bytes(m_target + "/3.blk"), QByteArray());
    QCOMPARE(bytes(m_target + "/keep.txt"), QByteArray("mine"));

    // A destination given with a final "/" is the same directory.
    QVERIFY(QDir(m_target).removeRecursively());
    QVERIFY(m_dir.mkpath("target"));
    QVERIFY(zip_unpack_into(path("tmp.zip"), m_target + "/"));
    QCOMPARE(listTree(m_target), (QStringList{"1.blk", "2.blk", "3.blk"}));
}

void ZipTest::subDirectoriesMustExist()
{
    // With "dir" absent, both the directory entry and the file below it are skipped, and unpacking
    // still reports success.
    QVERIFY(buildArchive(path("tmp.zip"), {{"dir/", ""}, {"dir/a.uwl", "A"}, {"top", "T"}}));
    QVERIFY(zip_unpack_into(path("tmp.zip"), m_target));
    QCOMPARE(listTree(m_target), QStringList{"top"});

    // Once the directory exists, the same archive places the nested file.
    QVERIFY(QDir(m_target).mkdir("dir"));
    QVERIFY(zip_unpack_into(path("tmp.zip"), m_target));
    QCOMPARE(listTree(m_target), (QStringList{"dir/", "dir/a.uwl", "top"}));
    QCOMPARE(bytes(m_target + "/dir/a.uwl"), QByteArray("A"));
}

void ZipTest::backslashesSeparateDirectories()
{
    // A backslash separates directories like a slash, so the entry lands in the existing "dir".
    QVERIFY(buildArchive(path("tmp.zip"), {{"dir\\a.uwl", "A"}}));
    QVERIFY(QDir(m_target).mkdir("dir"));
    QVERIFY(zip_unpack_into(path("tmp.zip"), m_target));
    QCOMPARE(listTree(m_target), (QStringList{"dir/", "dir/a.uwl"}));
}

void ZipTest::hostileNamesStayInside_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("parent") << QByteArray("../x");
    QTest::newRow("parent with backslash") << QByteArray("..\\x");
    // @ABS@ is replaced by the outside path without its leading slash, so the name becomes an
    // absolute path into "outside".
    QTest::newRow("absolute") << QByteArray("/@ABS@/x");
    QTest::newRow("absolute with backslash") << QByteArray("\\@ABS@\\x");
    QTest::newRow("parent further in") << QByteArray("sub/../../x");
    // Even a name that would resolve inside the target is skipped: no "x" appears in target.
    QTest::newRow("parent that stays inside") << QByteArray("sub/../x");
    QTest::newRow("trailing parent") << QByteArray("sub/..");
    // An empty name must not turn into the target directory itself.
    QTest::newRow("empty") << QByteArray("");
}

void ZipTest::hostileNamesStayInside()
{
    QFETCH(QByteArray, name);
    // mid(1) drops the leading '/', which the row already supplies.
    name.replace("@ABS@", QFile::encodeName(m_outside).mid(1));
    QVERIFY(QDir(m_target).mkdir("sub"));
    QVERIFY(buildArchive(path("tmp.zip"), {{name, "evil"}, {"fine", "ok"}}));

    QVERIFY(zip_unpack_into(path("tmp.zip"), m_target));
    QCOMPARE(listTree(m_target), (QStringList{"fine", "sub/"}));
    QCOMPARE(listTree(m_outside), QStringList());
    // The whole per-test directory is checked as well, catching a write into its root from a name
    // like "../x".
    QCOMPARE(listTree(m_dir.path()), (QStringList{"outside/", "target/", "target/fine", "target/sub/", "tmp.zip"}));

    QVERIFY(QDir(m_target).removeRecursively());
    QVERIFY(m_dir.mkpath("target/sub"));
    // zip_extract without a callback must skip the same names and still return 0.
    QCOMPARE(zip_extract(QFile::encodeName(path("tmp.zip")).constData(), QFile::encodeName(m_target).constData(),
                         nullptr, nullptr),
             0);
    QCOMPARE(listTree(m_target), (QStringList{"fine", "sub/"}));
    QCOMPARE(listTree(m_outside), QStringList());
}

void ZipTest::plantedLinksAreNotFollowed()
{
    QVERIFY(TestEnv::writeFile(m_outside + "/victim", "keep"));
    QVERIFY(QDir(m_outside).mkdir("dir"));
    // Links and a FIFO are planted in the target under names the archive uses: to an existing
    // file, to a directory, and to a path that does not exist yet.
    QVERIFY(QFile::link(m_outside + "/victim", m_target + "/evil"));
    QVERIFY(QFile::link(m_outside + "/dir", m_target + "/linkdir"));
    QVERIFY(QFile::link(m_outside + "/new", m_target + "/dangling"));
    QVERIFY(::mkfifo(QFile::encodeName(m_target + "/fifo").constData(), 0600) == 0);
    QVERIFY(buildArchive(path("tmp.zip"), {{"evil", "x"}, {"linkdir/x", "x"}, {"dangling", "x"}, {"fifo", "x"},
                                           {"fine", "ok"}}));

    QVERIFY(zip_unpack_into(path("tmp.zip"), m_target));
    QCOMPARE(listTree(m_outside), (QStringList{"dir/", "victim"}));
    QCOMPARE(bytes(m_outside + "/victim"), QByteArray("keep"));
    // Every planted entry is still what it was, so the archive entries with those names were
    // skipped, not written through or over them.
    QCOMPARE(listTree(m_target), (QStringList{"dangling ->", "evil ->", "fifo", "fine", "linkdir ->"}));
    QVERIFY(S_ISFIFO(modeOf(m_target + "/fifo")));
    QCOMPARE(bytes(m_target + "/fine"), QByteArray("ok"));

    // Reading one entry into a named file does not follow a link either.
    zip_t* zip = zip_open(QFile::encodeName(path("tmp.zip")).constData(), 0, 'r');
    QVERIFY(zip);
    QCOMPARE(zip_entry_open(zip, "evil"), 0);
    // Writing a single entry to a path that is a link or a FIFO is refused with -1.
    QCOMPARE(zip_entry_fread(zip, QFile::encodeName(m_target + "/evil").constData()), -1);
    QCOMPARE(zip_entry_fread(zip, QFile::encodeName(m_target + "/fifo").constData()), -1);
    zip_entry_close(zip);
    zip_close(zip);
    QCOMPARE(bytes(m_outside + "/victim"), QByteArray("keep"));
}

void ZipTest::createsNoLinkAndNoSetIdBit()
{
    // A symbolic-link entry whose data is a target path, and an executable with set-user-ID and
    // set-group-ID bits.
    QVERIFY(buildArchive(path("tmp.zip"), {{"link", "/etc/passwd", true, S_IFLNK | 0777},
                                           {"tool", "#!/bin/sh\n", true, S_IFREG | 06755}}));
    QVERIFY(zip_unpack_into(path("tmp.zip"), m_target));
    // The link entry arrives as a regular file holding its data, never as a link.
    QVERIFY(S_ISREG(modeOf(m_target + "/link")));
    QVERIFY(S_ISREG(modeOf(m_target + "/tool")));
    // The set-ID bits are dropped.
    QCOMPARE(modeOf(m_target + "/tool") & 07000, mode_t(0));

    const QString extracted = path("extracted");
    QVERIFY(m_dir.mkdir("extracted"));
    QCOMPARE(zip_extract(QFile::encodeName(path("tmp.zip")).constData(), QFile::encodeName(extracted).constData(),
                         nullptr, nullptr),
             0);
    // zip_extract leaves the link entry out entirely instead of writing it as a file.
    QCOMPARE(listTree(extracted), QStringList{"tool"});
    // 06755 becomes 0755.
    QCOMPARE(modeOf(extracted + "/tool") & 07777, mode_t(0755));

    zip_t* zip = zip_open(QFile::encodeName(path("tmp.zip")).constData(), 0, 'r');
    QVERIFY(zip);
    // Looked up as "TOOL", since names are compared without letter case.
    QCOMPARE(zip_entry_open(zip, "TOOL"), 0);
    QCOMPARE(zip_entry_fread(zip, QFile::encodeName(path("tool-copy")).constData()), 0);
    QCOMPARE(modeOf(path("tool-copy")) & 07777, mode_t(0755));
    zip_entry_close(zip);
    zip_close(zip);
}

void ZipTest::damagedEntryLeavesAnEmptyFile()
{
    const QByteArray marker = "DAMAGE-ME-PLEASE";
    // The marker is stored, so its bytes appear literally in the archive, and changing one of them
    // breaks the entry's CRC without touching any header.
    QVERIFY(buildArchive(path("tmp.zip"), {{"bad", marker, false}, {"good", "fine"}}));
    QByteArray archive = bytes(path("tmp.zip"));
    const int at = archive.indexOf(marker);
    QVERIFY(at > 0);
    archive[at] = 'X';
    QVERIFY(TestEnv::writeFile(path("tmp.zip"), archive));
    // An older "bad" must be replaced by an empty file, not left in place.
    QVERIFY(TestEnv::writeFile(m_target + "/bad", "old"));

    QVERIFY(zip_unpack_into(path("tmp.zip"), m_target));
    QCOMPARE(bytes(m_target + "/bad"), QByteArray());
    QCOMPARE(bytes(m_target + "/good"), QByteArray("fine"));
}

void ZipTest::entriesPastTheBoundsLeaveEmptyFiles_data()
{
    QTest::addColumn<quint64>("size");
    QTest::addColumn<qint64>("declared");
    // Rows: a true size past the entry limit with honest headers; headers declaring past the limit
    // over small data; and data far larger than the 1000 bytes declared.
    QTest::newRow("past the entry limit") << quint64(kZipEntryLimit + 1) << qint64(-1);
    QTest::newRow("declared past the entry limit") << quint64(1000) << qint64(kZipEntryLimit + 1);
    QTest::newRow("larger than declared") << quint64(3 << 20) << qint64(1000);
}

void ZipTest::entriesPastTheBoundsLeaveEmptyFiles()
{
    QFETCH(quint64, size);
    QFETCH(qint64, declared);
    // A small "good" entry follows, to show the remaining entries are still unpacked.
    QVERIFY(buildZeroArchive(path("tmp.zip"), {{"bomb", size, declared}, {"good", 10}}));
    QVERIFY(TestEnv::writeFile(m_target + "/bomb", "old"));

    QVERIFY(zip_unpack_into(path("tmp.zip"), m_target));
    // The oversized entry leaves an empty file, and the old content is gone.
    QCOMPARE(QFileInfo(m_target + "/bomb").size(), qint64(0));
    QCOMPARE(bytes(m_target + "/good"), QByteArray(10, '\0'));
}

void ZipTest::archiveTotalIsBounded()
{
    // Three entries each within the entry limit, together past the total.
    const quint64 each = kZipTotalLimit / 2 - 1;
    QVERIFY(buildZeroArchive(path("tmp.zip"), {{"a", each}, {"b", each}, {"c", each}}));
    zip_t* zip = zip_open(QFile::encodeName(path("tmp.zip")).constData(), 0, 'r');
    QVERIFY(zip);
    QList<int> results;
    for (int i = 0; i < 3; ++i) {
        quint64 count = 0;
        QCOMPARE(zip_entry_openbyindex(zip, i), 0);
        results << zip_entry_extract(zip, countOnly, &count);
        zip_entry_close(zip);
    }
    zip_close(zip);
    // The first two pass, and only the third is refused.
    QCOMPARE(results, (QList<int>{0, 0, -1}));
}

void ZipTest::unreadableArchiveFails_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    // Something that is no regular file in the archive's place (see
    // notafile.h), never waited on; empty for none.
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QByteArray() << false << QString();
    QTest::newRow("empty") << QByteArray() << true << QString();
    // The right signature followed by junk must still be refused.
    QTest::newRow("not an archive") << QByteArray("PK\x03\x04 but nothing after it") << true << QString();
    for (const char* kind : {"FIFO", "link to a FIFO", "device"})
        QTest::addRow("a %s", kind) << QByteArray() << false << QString::fromLatin1(kind);
}

void ZipTest::unreadableArchiveFails()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    QFETCH(QString, kind);
    if (create)
        QVERIFY(TestEnv::writeFile(path("tmp.zip"), content));
    if (!kind.isEmpty())
        QVERIFY(notafile::Make(path("tmp.zip"), kind));
    // Failure creates nothing in the target.
    QVERIFY(!zip_unpack_into(path("tmp.zip"), m_target));
    QCOMPARE(listTree(m_target), QStringList());
    const QByteArray name = QFile::encodeName(path("tmp.zip"));
    // The handle refuses the same path for reading, and for anything that is not a regular file
    // also for appending, which leaves it as it was.
    QVERIFY(!zip_open(name.constData(), 0, 'r'));
    if (!kind.isEmpty()) {
        QVERIFY(!zip_open(name.constData(), 0, 'a'));
        QCOMPARE(notafile::What(path("tmp.zip")), kind);
    }
}

void ZipTest::writeThenRead_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("method");
    // Level 0 stores, -1 means the default deflate level, and 10 is still accepted.
    QTest::newRow("stored") << 0 << 0;
    QTest::newRow("default level") << -1 << Z_DEFLATED;
    QTest::newRow("level 6") << 6 << Z_DEFLATED;
    QTest::newRow("level 10") << 10 << Z_DEFLATED;
}

void ZipTest::writeThenRead()
{
    QFETCH(int, level);
    QFETCH(int, method);
    const QByteArray archive = QFile::encodeName(path("w.zip"));
    const QByteArray big = sample(150000, 'A');
    {
        zip_t* zip = zip_open(archive.constData(), level, 'w');
        QVERIFY(zip);
        // The backslash in the name is stored as a slash.
        QCOMPARE(zip_entry_open(zip, "sub\\Big.bin"), 0);
        QCOMPARE(QByteArray(zip_entry_name(zip)), QByteArray("sub/Big.bin"));
        QCOMPARE(zip_entry_index(zip), 0);
        // Written in two pieces, whose sizes add up to the entry's size.
        QCOMPARE(zip_entry_write(zip, big.constData(), 100000), 0);
        QCOMPARE(zip_entry_write(zip, big.constData() + 100000, big.size() - 100000), 0);
        QCOMPARE(zip_entry_size(zip), uint64_t(big.size()));
        QCOMPARE(zip_entry_close(zip), 0);
        QCOMPARE(zip_entry_open(zip, "empty"), 0);
        QCOMPARE(zip_entry_close(zip), 0);
        QCOMPARE(zip_entry_open(zip, "dir/"), 0);
        QCOMPARE(zip_entry_close(zip), 0);
        // An empty name is refused and adds no entry, so the count stays 3.
        QCOMPARE(zip_entry_open(zip, ""), -1);
        QCOMPARE(zip_total_entries(zip), 3);
        zip_close(zip);
    }

    // minizip itself reads it back, with the method the level asks for.
    FirstEntry first;
    QVERIFY(readFirstEntry(path("w.zip"), &first));
    QCOMPARE(first.name, QByteArray("sub/Big.bin"));
    QCOMPARE(int(first.info.compression_method), method);
    // Files are recorded as regular with mode 0644 in the high attribute bits.
    QCOMPARE(first.info.external_fa >> 16, uLong(S_IFREG | 0644));

    zip_t* zip = zip_open(archive.constData(), 0, 'r');
    QVERIFY(zip);
    // A small archive is not in zip64 form.
    QCOMPARE(zip_is64(zip), 0);
    QCOMPARE(zip_total_entries(zip), 3);
    // With no entry open, index and isdir answer -1.
    QCOMPARE(zip_entry_index(zip), -1);
    QCOMPARE(zip_entry_isdir(zip), -1);

    QCOMPARE(zip_entry_open(zip, "SUB/big.BIN"), 0);   // names compared without letter case
    QCOMPARE(zip_entry_index(zip), 0);
    QCOMPARE(zip_entry_isdir(zip), 0);
    QCOMPARE(zip_entry_size(zip), uint64_t(big.size()));
    QCOMPARE(zip_entry_crc32(zip),
             uint32_t(crc32(0, reinterpret_cast<const Bytef*>(big.constData()), uInt(big.size()))));
    void* buf = nullptr;
    size_t size = 0;
    // zip_entry_read allocates the buffer, which the caller frees with free().
    QCOMPARE(zip_entry_read(zip, &buf, &size), ssize_t(big.size()));
    QCOMPARE(QByteArray(static_cast<const char*>(buf), int(size)), big);
    std::free(buf);
    QByteArray fixed(big.size(), '\0');
    QCOMPARE(zip_entry_noallocread(zip, fixed.data(), size_t(fixed.size())), ssize_t(big.size()));
    QCOMPARE(fixed, big);
    // A buffer one byte short is refused with -1.
    QCOMPARE(zip_entry_noallocread(zip, fixed.data(), size_t(fixed.size() - 1)), ssize_t(-1));
    QByteArray streamed;
    // The entry arrives in order, since collect rejects any gap.
    QCOMPARE(zip_entry_extract(zip, collect, &streamed), 0);
    QCOMPARE(streamed, big);
    QCOMPARE(zip_entry_open(zip, "dir/"), 0);   // reading may select another entry at once
    QCOMPARE(zip_entry_index(zip), 2);
    QCOMPARE(zip_entry_close(zip), 0);

    QCOMPARE(zip_entry_openbyindex(zip, 1), 0);
    QCOMPARE(QByteArray(zip_entry_name(zip)), QByteArray("empty"));
    QCOMPARE(zip_entry_size(zip), uint64_t(0));
    QCOMPARE(zip_entry_close(zip), 0);

    QCOMPARE(zip_entry_openbyindex(zip, 2), 0);
    QCOMPARE(zip_entry_isdir(zip), 1);
    // A directory entry has no data to read.
    QCOMPARE(zip_entry_read(zip, &buf, &size), ssize_t(-1));
    QCOMPARE(zip_entry_close(zip), 0);

    // Index 3 is one past the last entry, and a negative index is refused too.
    QCOMPARE(zip_entry_openbyindex(zip, 3), -1);
    QCOMPARE(zip_entry_openbyindex(zip, -1), -1);
    QCOMPARE(zip_entry_open(zip, "absent"), -1);
    // Closing with no entry open fails.
    QCOMPARE(zip_entry_close(zip), -1);
    QCOMPARE(zip_entry_write(zip, "x", 1), -1);   // not writing
    zip_close(zip);
}

void ZipTest::argumentsAreChecked()
{
    const QByteArray archive = QFile::encodeName(path("a.zip"));
    // A null or empty path, level 11, an unknown mode, and reading or appending a file that does
    // not exist all fail, and none of them creates the file.
    QVERIFY(!zip_open(nullptr, 0, 'w'));
    QVERIFY(!zip_open("", 0, 'w'));
    QVERIFY(!zip_open(archive.constData(), 11, 'w'));
    QVERIFY(!zip_open(archive.constData(), 0, 'x'));
    QVERIFY(!zip_open(archive.constData(), 0, 'r'));
    QVERIFY(!zip_open(archive.constData(), 0, 'a'));
    QVERIFY(!QFileInfo::exists(path("a.zip")));

    // A null handle answers -1 or null, and zip_close accepts it.
    QCOMPARE(zip_total_entries(nullptr), -1);
    QCOMPARE(zip_is64(nullptr), -1);
    QCOMPARE(zip_entry_index(nullptr), -1);
    QCOMPARE(zip_entry_isdir(nullptr), -1);
    QVERIFY(!zip_entry_name(nullptr));
    QCOMPARE(zip_entry_open(nullptr, "x"), -1);
    QCOMPARE(zip_entry_close(nullptr), -1);
    zip_close(nullptr);

    zip_t* zip = zip_open(archive.constData(), 3, 'w');
    QVERIFY(zip);
    QCOMPARE(zip_entry_write(zip, "x", 1), -1);   // no entry started
    QCOMPARE(zip_entry_openbyindex(zip, 0), -1);  // reading only
    void* buf = nullptr;
    size_t size = 0;
    QCOMPARE(zip_entry_open(zip, "e"), 0);
    QCOMPARE(zip_entry_open(zip, "f"), -1);   // one entry at a time
    // A handle opened for writing cannot read.
    QCOMPARE(zip_entry_read(zip, &buf, &size), ssize_t(-1));
    QCOMPARE(zip_entry_close(zip), 0);
    zip_close(zip);
}

void ZipTest::appendAddsAfterTheLastEntry()
{
    QVERIFY(buildArchive(path("a.zip"), {{"first", "1"}, {"second", "22"}}));
    const QByteArray archive = QFile::encodeName(path("a.zip"));
    // Appending into an archive that minizip wrote; the new entry takes index 2, after the two
    // already there.
    zip_t* zip = zip_open(archive.constData(), 6, 'a');
    QVERIFY(zip);
    QCOMPARE(zip_total_entries(zip), 2);
    QCOMPARE(zip_entry_open(zip, "third"), 0);
    QCOMPARE(zip_entry_index(zip), 2);
    QCOMPARE(zip_entry_write(zip, "333", 3), 0);
    QCOMPARE(zip_entry_close(zip), 0);
    QCOMPARE(zip_total_entries(zip), 3);
    zip_close(zip);

    zip = zip_open(archive.constData(), 0, 'r');
    QVERIFY(zip);
    QStringList seen;
    for (int i = 0; i < zip_total_entries(zip); ++i) {
        QCOMPARE(zip_entry_openbyindex(zip, i), 0);
        void* buf = nullptr;
        size_t size = 0;
        // Every entry here holds data, so a read must return more than 0.
        QVERIFY(zip_entry_read(zip, &buf, &size) > 0);
        seen << QString::fromUtf8(zip_entry_name(zip)) + "=" + QString::fromUtf8(static_cast<char*>(buf), int(size));
        std::free(buf);
        zip_entry_close(zip);
    }
    zip_close(zip);
    QCOMPARE(seen, (QStringList{"first=1", "second=22", "third=333"}));
}

void ZipTest::createRecordsBaseNamesAndModes()
{
    QVERIFY(TestEnv::writeFile(path("in/one.txt"), "one"));
    QVERIFY(TestEnv::writeFile(path("in/two.sh"), "two"));
    // Different modes for the two files, to see each one restored after extraction.
    QVERIFY(::chmod(QFile::encodeName(path("in/one.txt")).constData(), 0440) == 0);
    QVERIFY(::chmod(QFile::encodeName(path("in/two.sh")).constData(), 0750) == 0);
    const QByteArray one = QFile::encodeName(path("in/one.txt"));
    const QByteArray two = QFile::encodeName(path("in/two.sh"));
    const char* files[] = {one.constData(), two.constData()};
    // zip_create records only the base names, not the directories.
    QCOMPARE(zip_create(QFile::encodeName(path("c.zip")).constData(), files, 2), 0);

    FirstEntry first;
    QVERIFY(readFirstEntry(path("c.zip"), &first));
    QCOMPARE(first.name, QByteArray("one.txt"));
    QCOMPARE(first.info.external_fa, (uLong(S_IFREG | 0440) << 16) | 1u);   // read-only flag: owner may not write
    QCOMPARE(int(first.info.compression_method), Z_DEFLATED);

    QVERIFY(m_dir.mkdir("out"));
    // The destination is given with a final '/'.
    QCOMPARE(zip_extract(QFile::encodeName(path("c.zip")).constData(), QFile::encodeName(path("out/")).constData(),
                         nullptr, nullptr),
             0);
    QCOMPARE(listTree(path("out")), (QStringList{"one.txt", "two.sh"}));
    QCOMPARE(bytes(path("out/two.sh")), QByteArray("two"));
    // Extraction restores both modes exactly.
    QCOMPARE(modeOf(path("out/one.txt")) & 07777, mode_t(0440));
    QCOMPARE(modeOf(path("out/two.sh")) & 07777, mode_t(0750));
}

void ZipTest::createStopsAtAMissingFile_data()
{
    // What stands at the second file's path (see notafile.h): nothing, or
    // something that is no regular file, never waited on.
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QString();
    for (const char* kind : {"FIFO", "link to a FIFO", "device"})
        QTest::addRow("a %s", kind) << QString::fromLatin1(kind);
}

void ZipTest::createStopsAtAMissingFile()
{
    QFETCH(QString, kind);
    QVERIFY(TestEnv::writeFile(path("in/one"), "1"));
    if (!kind.isEmpty())
        QVERIFY(notafile::Make(path("in/missing"), kind));
    const QByteArray one = QFile::encodeName(path("in/one"));
    const QByteArray missing = QFile::encodeName(path("in/missing"));
    // The second path is missing or not a regular file, so the third, though valid, is never
    // reached.
    const char* files[] = {one.constData(), missing.constData(), one.constData()};
    // zip_create fails, but the archive it leaves holds the one entry written before the failure.
    QCOMPARE(zip_create(QFile::encodeName(path("c.zip")).constData(), files, 3), -1);

    zip_t* zip = zip_open(QFile::encodeName(path("c.zip")).constData(), 0, 'r');
    QVERIFY(zip);
    QCOMPARE(zip_total_entries(zip), 1);
    QCOMPARE(zip_entry_openbyindex(zip, 0), 0);
    QCOMPARE(QByteArray(zip_entry_name(zip)), QByteArray("one"));
    zip_close(zip);
}

void ZipTest::extractCreatesDirectoriesSafely()
{
    // A nested file with its own mode, a backslash path, an empty directory entry and a name
    // leading out of the target.
    QVERIFY(buildArchive(path("x.zip"), {{"a/b/c.txt", "deep", true, S_IFREG | 0600},
                                         {"win\\path.txt", "w"},
                                         {"empty-dir/", ""},
                                         {"../escape", "no"}}));
    QStringList reported;
    QCOMPARE(zip_extract(QFile::encodeName(path("x.zip")).constData(), QFile::encodeName(m_target).constData(),
                         recordPath, &reported),
             0);
    // Intermediate directories are created, and the escaping entry is skipped while the call still
    // returns 0.
    QCOMPARE(listTree(m_target),
             (QStringList{"a/", "a/b/", "a/b/c.txt", "empty-dir/", "win/", "win/path.txt"}));
    // Created directories get 0755.
    QCOMPARE(modeOf(m_target + "/a/b") & 07777, mode_t(0755));
    QCOMPARE(modeOf(m_target + "/a/b/c.txt") & 07777, mode_t(0600));
    QCOMPARE(bytes(m_target + "/a/b/c.txt"), QByteArray("deep"));
    // The callback gets the full path of each extracted entry in archive order, including the
    // directory, but none for the skipped entry.
    QCOMPARE(reported, (QStringList{m_target + "/a/b/c.txt", m_target + "/win/path.txt", m_target + "/empty-dir/"}));
    QCOMPARE(listTree(m_outside), QStringList());
    QVERIFY(!QFileInfo::exists(path("escape")));

    // A directory planted as a link to elsewhere is not entered.
    QVERIFY(QDir(m_target).removeRecursively());
    QVERIFY(m_dir.mkdir("target"));
    // "a" in the target is now a link to "outside", so extracting a/b/c.txt fails with -1 and
    // nothing appears there.
    QVERIFY(QFile::link(m_outside, m_target + "/a"));
    QCOMPARE(zip_extract(QFile::encodeName(path("x.zip")).constData(), QFile::encodeName(m_target).constData(),
                         nullptr, nullptr),
             -1);
    QCOMPARE(listTree(m_outside), QStringList());
}

void ZipTest::extractStopsWhenTheCallbackSaysSo()
{
    QVERIFY(buildArchive(path("x.zip"), {{"one", "1"}, {"two", "2"}}));
    QCOMPARE(zip_extract(QFile::encodeName(path("x.zip")).constData(), QFile::encodeName(m_target).constData(),
                         stopAtOnce, nullptr),
             -1);
    QCOMPARE(listTree(m_target), QStringList{"one"});
    // A missing archive also gives -1.
    QCOMPARE(zip_extract(QFile::encodeName(path("missing.zip")).constData(),
                         QFile::encodeName(m_target).constData(), nullptr, nullptr),
             -1);
}

// The limit lowered to 1000 bytes: a stored entry of n bytes with a name of
// one character ends 31 + n bytes after its start.
void ZipTest::writerStaysWithin32Bits_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QList<int>>("sizes");      // entries "0", "1", ... in turn
    QTest::addColumn<bool>("compressible");
    QTest::addColumn<QList<int>>("closed");     // what zip_entry_close answered

    // 969 + 31 = 1000, ending exactly at the limit, is allowed.
    QTest::newRow("stored, ends at the limit") << 0 << QList<int>{969} << false << QList<int>{0};
    // 970 + 31 = 1001 is one byte past and refused.
    QTest::newRow("stored, one byte more") << 0 << QList<int>{970} << false << QList<int>{-1};
    // The first entry ends at 431, and the second ends at 431 + 31 + 538 = 1000.
    QTest::newRow("second ends at the limit") << 0 << QList<int>{400, 538} << false << QList<int>{0, 0};
    // 539 would end at 1001; the refused entry leaves nothing behind, so the third starts at 431
    // and ends at 562.
    QTest::newRow("second ends beyond, a third fits") << 0 << QList<int>{400, 539, 100} << false
                                                      << QList<int>{0, -1, 0};
    // Noise does not shrink under deflate and grows slightly, so 990 bytes fit by size but the
    // entry's end passes the limit.
    QTest::newRow("deflated, size fits, end beyond") << 6 << QList<int>{990} << false << QList<int>{-1};
    // 5000 'z' bytes deflate to very little, yet the uncompressed size alone is past the limit.
    QTest::newRow("deflated small, size beyond") << 6 << QList<int>{5000} << true << QList<int>{-1};
    // 900 compressible bytes fit in both size and end.
    QTest::newRow("deflated, fits") << 6 << QList<int>{900} << true << QList<int>{0};
}

void ZipTest::writerStaysWithin32Bits()
{
    QFETCH(int, level);
    QFETCH(QList<int>, sizes);
    QFETCH(bool, compressible);
    QFETCH(QList<int>, closed);

    LoweredLimit limit(1000);
    QStringList kept;
    zip_t* zip = zip_open(QFile::encodeName(path("w.zip")).constData(), level, 'w');
    QVERIFY(zip);
    for (int i = 0; i < sizes.size(); ++i) {
        const QByteArray name = QByteArray::number(i);
        // Compressible rows repeat one byte; the others use noise so the stored size stays near
        // the raw size.
        const QByteArray data = compressible ? QByteArray(sizes[i], 'z') : noise(sizes[i]);
        QCOMPARE(zip_entry_open(zip, name.constData()), 0);
        // The write's answer is checked only for entries that are kept, since a refusal may come
        // at write or at close.
        const int written = zip_entry_write(zip, data.constData(), size_t(data.size()));
        QCOMPARE(zip_entry_close(zip), closed[i]);
        if (closed[i] == 0) {
            QCOMPARE(written, 0);
            kept << entryText(name, data);
        }
    }
    // Refused entries are not counted.
    QCOMPARE(zip_total_entries(zip), kept.size());
    zip_close(zip);

    // What was refused left nothing of itself; the rest reads back whole.
    QCOMPARE(readAll(path("w.zip")), kept);
    // Staying within the limit means the writer never switches to zip64 records.
    QVERIFY(!hasZip64Records(bytes(path("w.zip"))));
}

// An archive whose end lies beyond the limit takes no further entry and is
// left as it was.
void ZipTest::appendBeyond32BitsIsRefused()
{
    const QByteArray one = sample(600, 'a');
    const QByteArray two = sample(600, 'b');
    // Two stored 600-byte entries already end past 1000 bytes before the limit is lowered.
    QVERIFY(buildArchive(path("a.zip"), {{"one", one, false}, {"two", two, false}}));
    // Lowered only after building, so the limit affects the handle alone, not minizip.
    LoweredLimit limit(1000);
    zip_t* zip = zip_open(QFile::encodeName(path("a.zip")).constData(), 6, 'a');
    QVERIFY(zip);
    // The open is refused, and the write and close that follow fail because no entry was started.
    QCOMPARE(zip_entry_open(zip, "three"), -1);
    QCOMPARE(zip_entry_write(zip, "3", 1), -1);
    QCOMPARE(zip_entry_close(zip), -1);
    zip_close(zip);
    // The archive still reads back as the two original entries.
    QCOMPARE(readAll(path("a.zip")), (QStringList{entryText("one", one), entryText("two", two)}));
    QVERIFY(!hasZip64Records(bytes(path("a.zip"))));
}

// What is left when the only entry was refused: read, and appended to.
void ZipTest::archiveWithoutEntries()
{
    const QByteArray archive = QFile::encodeName(path("e.zip"));
    zip_t* zip = zip_open(archive.constData(), 6, 'w');
    QVERIFY(zip);
    zip_close(zip);
    // An archive with no entries reads back as an empty list, not as "unreadable".
    QCOMPARE(readAll(path("e.zip")), QStringList());

    zip = zip_open(archive.constData(), 6, 'a');
    QVERIFY(zip);
    QCOMPARE(zip_total_entries(zip), 0);
    // Appending to that empty archive works like appending to any other.
    QCOMPARE(zip_entry_open(zip, "late"), 0);
    QCOMPARE(zip_entry_write(zip, "L", 1), 0);
    QCOMPARE(zip_entry_close(zip), 0);
    zip_close(zip);
    QCOMPARE(readAll(path("e.zip")), QStringList{entryText("late", "L")});
}

QTEST_GUILESS_MAIN(ZipTest)
#include "tst_zip.moc"
