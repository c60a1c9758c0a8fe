// What the word-library page lists, without widgets: the header reader and
// its refusal of damaged and foreign files, the folder scans and buckets,
// the grid order, the reload after a login or logout, and the selection text.
#include "config.h"
#include "testenv.h"
#include "uwlfilereader.h"
#include "uwlfixture.h"
#include "wordlibcatalog.h"
#include "wordlibselection.h"

#include <QDir>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <QtTest>

namespace {

// Three words go into every library built here, so a sound header reports a word count of 3.
const uwlfixture::Words kWords{{"你好", "ni'hao"}, {"世界", "shi'jie"}, {"快乐", "kuai'le"}};

// Collects each record's file name in list order, so a grid order can be compared to a plain list
// of names.
QStringList FileNames(const QList<tagWORDLIB_INFO>& records)
{
    QStringList names;
    for (const tagWORDLIB_INFO& info : records)
        names << info.fileName;
    return names;
}

// Builds a record shaped like an entry of the server's list: the view name repeats the file name,
// the download link points at the loopback address, and the record is marked as cloud.
tagWORDLIB_INFO ServerRecord(const QString& fileName)
{
    tagWORDLIB_INFO info;
    info.fileName = fileName;
    info.viewName = fileName;
    info.downloadUrl = QStringLiteral("https://127.0.0.1/files/") + fileName;
    info.isCloud = true;
    return info;
}

} // namespace

// Each slot writes library files into two temporary folders, one standing for installed libraries
// and one for downloaded ones, then builds a fresh catalog over them and checks what it lists.
class TestWordlibCatalog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void analysisReadsTheHeader();
    void analysisRefusesWhatIsNoLibrary_data();
    void analysisRefusesWhatIsNoLibrary();
    void usableLibraryNeedsSoundPages();

    void gridRunsRowByRowAcrossBuckets();
    void scansLeaveOutReservedAndForeignFiles();
    void installedLibraryHidesADownloadedOne();
    void selectionFindsFilesTheScansDidNotTake();
    void serverListAddsWhatIsNotOnDisk();
    void reloadKeepsDownloadedAndServerLibraries();

    void selectionText_data();
    void selectionText();

private:
    // Paths inside the installed and downloaded folders; the tests write their files through
    // these.
    QString Installed(const QString& name) const { return m_installed.filePath(name); }
    QString Cloud(const QString& name) const { return m_cloud.filePath(name); }
    // Both folder paths get a trailing slash. Each test builds its catalog only after writing its
    // files, so the scans in LoadLocal see them.
    WordlibCatalog Catalog() const
    {
        return WordlibCatalog(m_installed.path() + QLatin1Char('/'), m_cloud.path() + QLatin1Char('/'));
    }

    // The bytes of one sound library, built once and written under many names so that every listed
    // file has a valid header.
    QByteArray m_library;
    QTemporaryDir m_installed;
    QTemporaryDir m_cloud;
};

void TestWordlibCatalog::initTestCase()
{
    // Isolation is required before anything is built, so that Config and the selection setting
    // only touch the test profile.
    TestEnv::requireIsolation();
    m_library = uwlfixture::Build(QStringLiteral("测试词库"), kWords);
    // An empty build would make every later test write empty files, which the reader refuses;
    // stopping here keeps those failures from looking like catalog faults.
    QVERIFY(!m_library.isEmpty());
}

void TestWordlibCatalog::init()
{
    // Removes files, hidden ones included, but not folders, so a test that makes a folder must
    // remove it itself.
    for (QTemporaryDir* dir : {&m_installed, &m_cloud}) {
        QDir folder(dir->path());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            QVERIFY(folder.remove(name));
    }
    // Clearing the selection makes each test start with nothing checked; tests that need a
    // selection set their own text.
    Config::Instance()->SetSelectedWordlibs(QString());
}

// ---------------------------------------------------------------- header reader

void TestWordlibCatalog::analysisReadsTheHeader()
{
    const QString path = Installed("med.uwl");
    QVERIFY(uwlfixture::Write(path, QStringLiteral("医学专业名词与常用药品"), kWords));
    // isLocal is set before the call and checked after it, which shows the reader leaves that flag
    // as the caller set it.
    tagWORDLIB_INFO info;
    info.isLocal = true;
    QVERIFY(UwlFileReader::AnalysisUwl(path, info));
    QCOMPARE(info.viewName, QStringLiteral("医学专业名词与常用药品"));
    QCOMPARE(info.wordCount, 3u);
    QCOMPARE(info.fileName, QStringLiteral("med.uwl"));
    QCOMPARE(info.path, path);
    QVERIFY(info.isLocal);
    // The digest of the whole file, as the server lists it.
    QCOMPARE(info.md5, QString::fromLatin1(QCryptographicHash::hash(TestEnv::readFile(path),
                                                                    QCryptographicHash::Md5).toHex()));
    QVERIFY(UwlFileReader::HasLibraryHeader(path));
}

void TestWordlibCatalog::analysisRefusesWhatIsNoLibrary_data()
{
    QTest::addColumn<QByteArray>("data");
    // Each damaged row below is derived from this one sound library, so each differs from a good
    // file in a single way.
    const QByteArray good = uwlfixture::Build(QStringLiteral("好"), kWords);
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("ten bytes") << good.left(10);
    QTest::newRow("text file") << QByteArray("名称=自定义词库\n你好 ni'hao 3000\n");
    QTest::newRow("another signature") << uwlfixture::WithSignature(good, 0x12345678);
    QTest::newRow("header cut short") << good.left(3000);
    // One byte short of the full size, so the header is whole but the last page is not.
    QTest::newRow("fewer pages than counted") << good.left(good.size() - 1);
    QTest::newRow("page count beyond the file") << uwlfixture::WithPageCount(good, 1000);
    QTest::newRow("negative page count") << uwlfixture::WithPageCount(good, -1);
    QTest::newRow("page index out of range") << uwlfixture::WithPageIndexCell(good, 5, 77);
}

void TestWordlibCatalog::analysisRefusesWhatIsNoLibrary()
{
    // Every row must fail both the header check and the usability check, yet AnalysisUwl still
    // returns true for it.
    QFETCH(QByteArray, data);
    const QString path = Installed("bad.uwl");
    QVERIFY(TestEnv::writeFile(path, data));
    QVERIFY(!UwlFileReader::HasLibraryHeader(path));
    QVERIFY(!UwlFileReader::IsUsableLibrary(path));

    // The reader still describes the file (a selected one is listed so it
    // can be unselected); bytes a short file lacks count as zero.
    tagWORDLIB_INFO info;
    QVERIFY(UwlFileReader::AnalysisUwl(path, info));
    QCOMPARE(info.fileName, QStringLiteral("bad.uwl"));
    QCOMPARE(info.md5, QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
    // Only rows shorter than 72 bytes are held to a zero word count; longer damaged rows may
    // report any count.
    if (data.size() < 72)
        QCOMPARE(info.wordCount, 0u);

    // Only a file that cannot be opened is refused, the record untouched.
    info = tagWORDLIB_INFO();
    info.viewName = QStringLiteral("untouched");
    QVERIFY(!UwlFileReader::AnalysisUwl(Installed("missing.uwl"), info));
    QCOMPARE(info.viewName, QStringLiteral("untouched"));
    QVERIFY(info.fileName.isEmpty());
}

void TestWordlibCatalog::usableLibraryNeedsSoundPages()
{
    QVERIFY(TestEnv::writeFile(Installed("good.uwl"), m_library));
    QVERIFY(UwlFileReader::IsUsableLibrary(Installed("good.uwl")));

    // A page whose data length runs past its end: the header still reads,
    // the library is not fit to replace another.
    QByteArray damaged = m_library;
    // data() detaches this copy from m_library, so the write changes only the damaged file and
    // later tests keep the sound bytes.
    qToLittleEndian<qint32>(5000, damaged.data() + 3072 + 12);
    QVERIFY(TestEnv::writeFile(Installed("damaged.uwl"), damaged));
    tagWORDLIB_INFO info;
    QVERIFY(UwlFileReader::AnalysisUwl(Installed("damaged.uwl"), info));
    QVERIFY(!UwlFileReader::IsUsableLibrary(Installed("damaged.uwl")));
}

// ---------------------------------------------------------------- listing

void TestWordlibCatalog::gridRunsRowByRowAcrossBuckets()
{
    // Four of these names are the defaults from WordlibSelection::DefaultNames; zz.uwl is not
    // among them and lands after them.
    for (const char* name : {"addr.uwl", "government.uwl", "names.uwl", "sifa.uwl", "zz.uwl"})
        QVERIFY(TestEnv::writeFile(Installed(name), m_library));
    // The downloaded files are written b before a, yet a is listed first, so the grid does not
    // follow write order.
    QVERIFY(TestEnv::writeFile(Cloud("b.uwl"), m_library));
    QVERIFY(TestEnv::writeFile(Cloud("a.uwl"), m_library));
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",names.uwl,b.uwl"));

    WordlibCatalog catalog = Catalog();
    catalog.LoadLocal();
    const QList<tagWORDLIB_INFO> order = catalog.GridOrder();
    // The grid is read three to a row; downloaded libraries continue right after the installed
    // ones instead of starting a new row.
    QCOMPARE(FileNames(order), (QStringList{"sifa.uwl", "names.uwl", "government.uwl",  // row 0
                                            "addr.uwl", "zz.uwl", "a.uwl",              // row 1
                                            "b.uwl"}));
    // order[1] is names.uwl: installed, so local and not cloud, and checked because the setting
    // names it.
    QVERIFY(order[1].isSelected && !order[1].isCloud && order[1].isLocal);
    QVERIFY(!order[0].isSelected);
    QVERIFY(order[5].isCloud && order[5].isLocal && !order[5].isSelected);
    QVERIFY(order[6].isCloud && order[6].isSelected);
    // A selected library stays in the bucket of its folder; nothing is moved into a separate
    // selected bucket.
    QVERIFY(catalog.Buckets().value(WORDLIB_TYPE_SELECTED).isEmpty());
}

void TestWordlibCatalog::scansLeaveOutReservedAndForeignFiles()
{
    // Reserved names, an upper-case extension and a name with a second dot are all left out,
    // though their bytes are a sound library.
    for (const char* name : {"user.uwl", "sys.uwl", "syscloud.uwl", "a.UWL", "user.old.uwl", "ok.uwl"})
        QVERIFY(TestEnv::writeFile(Cloud(name), m_library));
    QVERIFY(TestEnv::writeFile(Cloud("foreign.uwl"), "not a library at all"));
    QVERIFY(TestEnv::writeFile(Cloud("cut.uwl"), m_library.left(m_library.size() - 100)));
    // A folder with a library's extension must be skipped as well; it is removed at the end
    // because init only deletes files.
    QVERIFY(QDir(m_cloud.path()).mkdir("dir.uwl"));

    WordlibCatalog catalog = Catalog();
    catalog.LoadLocal();
    QCOMPARE(FileNames(catalog.GridOrder()), QStringList{"ok.uwl"});
    QVERIFY(QDir(m_cloud.path()).rmdir("dir.uwl"));
}

void TestWordlibCatalog::installedLibraryHidesADownloadedOne()
{
    QVERIFY(TestEnv::writeFile(Installed("med.uwl"), m_library));
    // The same name in both folders: only the installed copy is listed, with the installed path,
    // and it keeps the selection.
    QVERIFY(TestEnv::writeFile(Cloud("med.uwl"), m_library));
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",med.uwl"));
    WordlibCatalog catalog = Catalog();
    catalog.LoadLocal();
    const QList<tagWORDLIB_INFO> order = catalog.GridOrder();
    QCOMPARE(FileNames(order), QStringList{"med.uwl"});
    QVERIFY(!order[0].isCloud);  // no delete button
    QVERIFY(order[0].isSelected);
    QCOMPARE(order[0].path, Installed("med.uwl"));
}

void TestWordlibCatalog::selectionFindsFilesTheScansDidNotTake()
{
    // Selected files the scans did not take (by name, or in the cloud
    // folder without the signature) are listed last, after the server's
    // libraries, checked and without a delete button, so they can be
    // unselected; a selected file that exists nowhere is not listed.
    QVERIFY(TestEnv::writeFile(Cloud("user.uwl"), m_library));
    QVERIFY(TestEnv::writeFile(Cloud("broken.uwl"), "garbage"));
    QVERIFY(TestEnv::writeFile(Installed("sifa.uwl"), m_library));
    // The setting holds a leading comma, an empty entry and gone.uwl, which exists in neither
    // folder and must not be listed.
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",user.uwl,broken.uwl,gone.uwl,,sifa.uwl"));
    WordlibCatalog catalog = Catalog();
    catalog.LoadLocal();
    // SetServerList returns true here; serverListAddsWhatIsNotOnDisk shows it returns false for an
    // empty list.
    QVERIFY(catalog.SetServerList({{"x.uwl", ServerRecord("x.uwl")}}));
    const QList<tagWORDLIB_INFO> order = catalog.GridOrder();
    // Installed first, then the server's library, then the selected files no scan took, in the
    // order the setting names them.
    QCOMPARE(FileNames(order), (QStringList{"sifa.uwl", "x.uwl", "broken.uwl", "user.uwl"}));
    for (int i : {2, 3})
        QVERIFY2(order[i].isSelected && order[i].isLocal && !order[i].isCloud, qPrintable(order[i].fileName));
    // The listed path is the real file in the downloaded folder, so unselecting it refers to the
    // file that exists.
    QCOMPARE(order[2].path, Cloud("broken.uwl"));
}

void TestWordlibCatalog::serverListAddsWhatIsNotOnDisk()
{
    QVERIFY(TestEnv::writeFile(Installed("sifa.uwl"), m_library));
    QVERIFY(TestEnv::writeFile(Cloud("med.uwl"), m_library));
    WordlibCatalog catalog = Catalog();
    catalog.LoadLocal();
    // An empty server list is refused and leaves the local listing as it was.
    QVERIFY(!catalog.SetServerList({}));

    // sifa.uwl and med.uwl are on disk already, so only law.uwl adds a record that is not local.
    const WordlibList server{{"sifa.uwl", ServerRecord("sifa.uwl")},
                             {"med.uwl", ServerRecord("med.uwl")},
                             {"law.uwl", ServerRecord("law.uwl")}};
    QVERIFY(catalog.SetServerList(server));
    const QList<tagWORDLIB_INFO> order = catalog.GridOrder();
    QCOMPARE(FileNames(order), (QStringList{"sifa.uwl", "med.uwl", "law.uwl"}));
    QVERIFY(!order[2].isLocal && order[2].isCloud);
    tagWORDLIB_INFO found;
    QVERIFY(catalog.ServerRecord("med.uwl", found));  // downloads look in the full list
    QVERIFY(!catalog.ServerRecord("none.uwl", found));
}

void TestWordlibCatalog::reloadKeepsDownloadedAndServerLibraries()
{
    QVERIFY(TestEnv::writeFile(Cloud("med.uwl"), m_library));
    QVERIFY(TestEnv::writeFile(Cloud("chem.uwl"), m_library));
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",med.uwl"));
    WordlibCatalog catalog = Catalog();
    catalog.LoadLocal();
    QVERIFY(catalog.SetServerList({{"law.uwl", ServerRecord("law.uwl")}, {"med.uwl", ServerRecord("med.uwl")}}));

    // After a login the other user has downloaded the law library, selects
    // nothing, and the chemistry library is gone.
    QVERIFY(TestEnv::writeFile(Cloud("law.uwl"), m_library));
    QVERIFY(QFile::remove(Cloud("chem.uwl")));
    Config::Instance()->SetSelectedWordlibs(QString());
    // ReLoad scans both folders again and reads the selection setting anew, while keeping the
    // server list given before.
    catalog.ReLoad();
    const QList<tagWORDLIB_INFO> order = catalog.GridOrder();
    QCOMPARE(FileNames(order), (QStringList{"law.uwl", "med.uwl"}));
    for (const tagWORDLIB_INFO& info : order)
        QVERIFY(info.isCloud && info.isLocal && !info.isSelected);

    // With the download gone, law.uwl comes back from the server list, now after med.uwl and no
    // longer local.
    QVERIFY(QFile::remove(Cloud("law.uwl")));
    catalog.ReLoad();
    QCOMPARE(FileNames(catalog.GridOrder()), (QStringList{"med.uwl", "law.uwl"}));
    QVERIFY(!catalog.GridOrder()[1].isLocal);
}

// ---------------------------------------------------------------- selection

void TestWordlibCatalog::selectionText_data()
{
    // Each row gives a starting setting, whether to select or unselect, a file name, and the
    // setting text expected afterwards.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("append") << ",sifa.uwl" << true << "names.uwl" << ",sifa.uwl,names.uwl";
    QTest::newRow("to empty") << "" << true << "a.uwl" << ",a.uwl";
    QTest::newRow("already there") << ",a.uwl,b.uwl" << true << "a.uwl" << ",a.uwl,b.uwl";
    // Names are compared with case, so A.uwl is added next to a.uwl.
    QTest::newRow("case counts") << ",a.uwl" << true << "A.uwl" << ",a.uwl,A.uwl";
    // Selecting also drops repeated names already in the setting.
    QTest::newRow("duplicates reduced") << ",a.uwl,a.uwl,b.uwl" << true << "c.uwl" << ",a.uwl,b.uwl,c.uwl";
    QTest::newRow("remove") << ",a.uwl,b.uwl" << false << "a.uwl" << ",b.uwl";
    // Unselecting removes only the first match and keeps a later repeat.
    QTest::newRow("remove first of two") << ",a.uwl,b.uwl,a.uwl" << false << "a.uwl" << ",b.uwl,a.uwl";
    QTest::newRow("remove missing") << ",a.uwl" << false << "b.uwl" << ",a.uwl";
}

void TestWordlibCatalog::selectionText()
{
    QFETCH(QString, setting);
    QFETCH(bool, select);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(select ? WordlibSelection::Select(setting, name) : WordlibSelection::Unselect(setting, name), expected);

    // Unchecking and checking again puts the name once, at the end.
    const QString again = WordlibSelection::Select(WordlibSelection::Unselect(",a.uwl,b.uwl", "a.uwl"), "a.uwl");
    QCOMPARE(again, QStringLiteral(",b.uwl,a.uwl"));
    // Four default names in this exact order; the grid test relies on these being among its
    // installed files.
    QCOMPARE(WordlibSelection::DefaultNames(),
             (QStringList{"sifa.uwl", "names.uwl", "addr.uwl", "government.uwl"}));
}

// No widgets are built, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestWordlibCatalog)
#include "tst_wordlibcatalog.moc"
