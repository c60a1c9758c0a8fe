// The settings part of the configuration store: defaults, what a save
// writes, load/save round trips, the two kinds of setters, page resets and
// the list of user shuangpin schemes; and the settings files' one writer,
// SettingsFile: QSettings' bytes, whole or not at all. Every test uses a store of its own
// over a configuration directory emptied beforehand (nobody logged in, so
// the settings file is the state file).

#include "config.h"
#include "corereasontext.h"
#include "settingrows.h"
#include "settingsfile.h"
#include "settingsreader.h"
#include "fixture.h"
#include "filesizelimit.h"
#include "forkedholder.h"
#include "fulldisk.h"
#include "leftoversweep.h"
#include "notafile.h"
#include "settingsfault.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QtTest>

#include <cstdio>
#include <limits>

#include <sys/resource.h>

Q_DECLARE_METATYPE(Page)

namespace {

QString settingsPath()
{
    return TestEnv::configDir() + QStringLiteral("config.ini");
}

QSet<QString> allKeys(const QString& path)
{
    QSettings file(path, QSettings::IniFormat);
    const QStringList keys = file.allKeys();
    return QSet<QString>(keys.begin(), keys.end());
}

// A settings file holding another legal value for every setting, plus keys
// the store does not know (written by the engine and the daemon).
void writeOtherValues()
{
    QSettings file(settingsPath(), QSettings::IniFormat);
    for (const SettingRow& row : settingRows())
        file.setValue(row.path(), row.fileOther);
    file.setValue(QStringLiteral("basic/engine_private"), 7);
    file.setValue(QStringLiteral("account/userWordLib"), 0);
    file.setValue(QStringLiteral("timer/time_interval"), 30);
    file.setValue(QStringLiteral("ServerConfig/bak_server_addr_list"), QStringLiteral("127.0.0.2#127.0.0.3"));
    file.sync();
}

const QMap<QString, QString>& foreignKeys()
{
    static const QMap<QString, QString> keys = {
        {QStringLiteral("basic/engine_private"), QStringLiteral("7")},
        {QStringLiteral("account/userWordLib"), QStringLiteral("0")},
        {QStringLiteral("timer/time_interval"), QStringLiteral("30")},
        {QStringLiteral("ServerConfig/bak_server_addr_list"), QStringLiteral("127.0.0.2#127.0.0.3")},
    };
    return keys;
}

QStringList colourKeys()
{
    return {QStringLiteral("compose_string_color"),   QStringLiteral("candidate_selected_color"),
            QStringLiteral("candidate_string_color"), QStringLiteral("main_background_color"),
            QStringLiteral("main_line_color"),        QStringLiteral("compose_caret_color"),
            QStringLiteral("line_background_color"),  QStringLiteral("cell_background_color")};
}

// The extra change a shortcut switch records: its row's letter.
QString letterOf(const QString& key)
{
    static const QMap<QString, QString> letters = {
        {QStringLiteral("use_key_english_input"), QStringLiteral("key_english_input")},
        {QStringLiteral("use_key_quan_shuang_pin"), QStringLiteral("key_quan_shuang_pin")},
        {QStringLiteral("use_key_jian_fan"), QStringLiteral("key_jian_fan")},
    };
    return letters.value(key);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Changes to a settings file: a key to its new value, an invalid value
// removes the key.
using Changes = QList<QPair<QString, QVariant>>;

template <typename Settings>
void apply(Settings& settings, const Changes& changes)
{
    for (const auto& change : changes) {
        if (change.second.isValid())
            settings.setValue(change.first, change.second);
        else
            settings.remove(change.first);
    }
}

// A file as QSettings writes `keys`, in a folder of its own (QSettings keeps
// what it read of a file by its name).
QByteArray writtenByQSettings(const QString& folder, const Changes& keys)
{
    QDir(folder).removeRecursively();
    const QString path = folder + QStringLiteral("/made.ini");
    {
        QSettings file(path, QSettings::IniFormat);
        apply(file, keys);
    }
    return readBytes(path);
}

// The names in the settings file's folder, and the settings copies left in
// the work directory.
QStringList besideAndLeft(const QString& file)
{
    QStringList names = QDir(QFileInfo(file).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names += QDir(TestEnv::cacheHome() + QStringLiteral("/quillon"))
                 .entryList({SettingsFile::RunDirPrefix() + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden);
    return names;
}

// A settings file as a hand leaves it: `clean` (lines QSettings wrote) in
// one of the forms QSettings reads only in part, or reads under names other
// than it writes them.
enum class HandForm {
    SemicolonComment,
    HashLine,
    HashLineInGroup,
    StrayLine,
    UnclosedGroup,
    NoLastLineBreak,
    All,
    EmptyGroup,
    BlankGroup,
    SlashGroup,
    GroupEndingInSlash,
    KeyEndingInSlash,
    DoubleSlashInKey,
    ByteOrderMark,
    CrLf,
    DuplicateKeysAndGroups,
    KeyBeforeAnyGroup,
    QuotesAndBackslashes,
    InvalidUtf8,
    FloatOneAndAHalf,
    FloatNan,
    DoubleNan,
    NansInAListAndAMap,
};

const QList<QPair<const char*, HandForm>>& handForms()
{
    static const QList<QPair<const char*, HandForm>> forms = {
        {"a ; comment", HandForm::SemicolonComment},
        {"a # line", HandForm::HashLine},
        {"a # line in a group", HandForm::HashLineInGroup},
        {"a stray line", HandForm::StrayLine},
        {"an unclosed group", HandForm::UnclosedGroup},
        {"no line break at the end", HandForm::NoLastLineBreak},
        {"all of them", HandForm::All},
        {"a group []", HandForm::EmptyGroup},
        {"a group [ ]", HandForm::BlankGroup},
        {"a group [/]", HandForm::SlashGroup},
        {"a group [a/]", HandForm::GroupEndingInSlash},
        {"a key x/", HandForm::KeyEndingInSlash},
        {"a key a//b", HandForm::DoubleSlashInKey},
        {"a byte-order mark", HandForm::ByteOrderMark},
        {"CRLF line ends", HandForm::CrLf},
        {"duplicate keys and groups", HandForm::DuplicateKeysAndGroups},
        {"a key before any group", HandForm::KeyBeforeAnyGroup},
        {"quotes and backslashes in values", HandForm::QuotesAndBackslashes},
        {"invalid UTF-8", HandForm::InvalidUtf8},
        {"a float 1.5", HandForm::FloatOneAndAHalf},
        {"a float NaN", HandForm::FloatNan},
        {"a double NaN", HandForm::DoubleNan},
        {"NaNs in a list and a map", HandForm::NansInAListAndAMap},
    };
    return forms;
}

// `text` with `block` before its second group (at its end when it has one
// group only).
QByteArray beforeSecondGroup(QByteArray text, const QByteArray& block)
{
    const int second = text.indexOf("\n[");
    return second < 0 ? text + block : text.insert(second + 1, block);
}

QByteArray handEdited(const QByteArray& clean, HandForm form)
{
    QByteArray text = clean;
    const int firstLineEnd = text.indexOf('\n') + 1;
    const QByteArray firstKeyLine = text.mid(firstLineEnd, text.indexOf('\n', firstLineEnd) + 1 - firstLineEnd);
    switch (form) {
    case HandForm::SemicolonComment:
        return "; changed by hand\n" + text;
    case HandForm::HashLine:
        return "# timer/time_interval is written by nothing but a hand\n" + text;
    case HandForm::HashLineInGroup:
        return text.insert(firstLineEnd, "#commented_out=1\n");
    case HandForm::StrayLine:
        return text.insert(firstLineEnd, "a line without an equals sign\n");
    case HandForm::UnclosedGroup:
        return text + "\n[unclosed\nkept_anyway=2\n";
    case HandForm::NoLastLineBreak:
        text.chop(1);
        return text;
    case HandForm::All:
        text = handEdited(handEdited(text, HandForm::StrayLine), HandForm::HashLineInGroup);
        return handEdited(handEdited(handEdited(text, HandForm::HashLine), HandForm::UnclosedGroup),
                          HandForm::NoLastLineBreak);
    case HandForm::EmptyGroup:
        return beforeSecondGroup(text, "[]\nunder_empty=1\n\n");
    case HandForm::BlankGroup:
        return beforeSecondGroup(text, "[ ]\nunder_blank=1\n\n");
    case HandForm::SlashGroup:
        return beforeSecondGroup(text, "[/]\nunder_slash=1\n\n");
    case HandForm::GroupEndingInSlash:
        return beforeSecondGroup(text, "[a/]\nk=1\n\n");
    case HandForm::KeyEndingInSlash:
        return text.insert(firstLineEnd, "x/=1\n");
    case HandForm::DoubleSlashInKey:
        return text.insert(firstLineEnd, "a//b=1\n");
    case HandForm::ByteOrderMark:
        return "\xEF\xBB\xBF" + text;
    case HandForm::CrLf:
        return text.replace("\n", "\r\n");
    case HandForm::DuplicateKeysAndGroups:
        // The first group once more at the end, its first key twice, the
        // second time with another value.
        return text + "\n" + text.left(firstLineEnd) + firstKeyLine + "twice=1\ntwice=2\n";
    case HandForm::KeyBeforeAnyGroup:
        return "loose_key=1\n" + text;
    case HandForm::QuotesAndBackslashes:
        return text.insert(firstLineEnd, "quoted=\"say \\\"hi\\\", then go\"\nbackslashed=C:\\\\dir\\\\file\n");
    case HandForm::InvalidUtf8:
        return text.insert(firstLineEnd, "bytes=\xFF\xFE\x80 end\nkey\xC3(=1\n");
    // Values as QSettings writes them, which QVariant's == tells from
    // themselves once read back: a NaN, also in a list and a map.
    case HandForm::FloatOneAndAHalf:
        return text.insert(firstLineEnd, "v=@Variant(\\0\\0\\0\\x87?\\xc0\\0\\0)\n");
    case HandForm::FloatNan:
        return text.insert(firstLineEnd, "v=@Variant(\\0\\0\\0\\x87\\x7f\\xc0\\0\\0)\n");
    case HandForm::DoubleNan:
        return text.insert(firstLineEnd, "v=@Variant(\\0\\0\\0\\x6\\x7f\\xf8\\0\\0\\0\\0\\0\\0)\n");
    case HandForm::NansInAListAndAMap:
        return text.insert(firstLineEnd,
                           "list=@Variant(\\0\\0\\0\\x87\\x7f\\xc0\\0\\0), nan\n"
                           "map=@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1\\0\\0\\0\\x2\\0k\\0\\0\\0\\x6\\x7f\\xf8"
                           "\\0\\0\\0\\0\\0\\0)\n");
    }
    return text;
}

// Every key of the file at `path` with its value, as QSettings reads it;
// not those it reads under a name other than it looks them up by (with an
// empty part: a key of a group "[]"), which hold no value anybody can read.
QMap<QString, QString> keysAndValues(const QString& path)
{
    const QSettings file(path, QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString& key : file.allKeys()) {
        if (!key.split(QLatin1Char('/')).contains(QString()))
            values.insert(key, file.value(key).toString());
    }
    return values;
}

// Whether `after` holds every key of `before` with its value, but for the
// keys in `changed`, which it holds with theirs.
QString keptAndChanged(const QMap<QString, QString>& before, const QMap<QString, QString>& after,
                       const QMap<QString, QString>& changed)
{
    QMap<QString, QString> expected = before;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        expected.insert(it.key(), it.value());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!after.contains(it.key()))
            return QStringLiteral("%1 is gone").arg(it.key());
        if (after.value(it.key()) != it.value())
            return QStringLiteral("%1 is %2, not %3").arg(it.key(), after.value(it.key()), it.value());
    }
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(Changes)
Q_DECLARE_METATYPE(HandForm)

class TestConfigStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaults_data();
    void defaults();
    void firstSaveWritesExactlyTheDefaults();
    void loadSaveLoadKeepsEveryKey();
    void loadQuirks_data();
    void loadQuirks();
    void expandLinesClampOnFirstRead();
    void settersRecordUnderTheirChangeName_data();
    void settersRecordUnderTheirChangeName();
    void bitSetAndRangeSetters();
    void colourMapReplacesAndSavesEveryColour();
    void reloadKeepsPendingChanges();
    void pageResets_data();
    void pageResets();
    void basicResetRecordsExactlyItsNames();
    void emptyResetsChangeNothing();
    void phraseAndWordlibSaves();
    void userSchemeList();
    void addOrDeleteScheme();
    void usernameOfNewLoginIsSaved();
    void failedSaveIsReported();
    void settingsFileWritesWhatQSettingsWrites_data();
    void settingsFileWritesWhatQSettingsWrites();
    void settingsFileSavesHandEditedFiles_data();
    void settingsFileSavesHandEditedFiles();
    void settingsFileUnderSizeLimit_data();
    void settingsFileUnderSizeLimit();
    void settingsFileOnFullDisk();
    void handEditedFilesOfTheStoreAreSaved_data();
    void handEditedFilesOfTheStoreAreSaved();
    void saveKeepsWhatAnotherProgramSaved_data();
    void saveKeepsWhatAnotherProgramSaved();
    void changeNotWrittenIsWrittenNext();
    void settingsFileSavedWithoutWorkFolder();
    void settingsFileKeepsWhatAnotherProgramWrote();
    void settingsFileWritersTakeTurns_data();
    void settingsFileWritersTakeTurns();
    void settingsFileCopiesOfDeadWritersAreSwept_data();
    void settingsFileCopiesOfDeadWritersAreSwept();
    void notAFileReadsAsMissingAndIsNeverSaved_data();
    void notAFileReadsAsMissingAndIsNeverSaved();
    void settingsFileNotAFileSinceItsReadIsLeft();
    void readerReadsEveryFileAfresh();
    void readerTakesNoMoreDescriptorsOverTime();
};

void TestConfigStore::init()
{
    QDir(TestEnv::configDir()).removeRecursively();
    QFile::remove(QDir::cleanPath(TestEnv::configDir()));
}

void TestConfigStore::defaults_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < settingRows().size(); ++i) {
        if (settingRows().at(i).get)
            QTest::newRow(qPrintable(settingRows().at(i).path())) << i;
    }
}

void TestConfigStore::defaults()
{
    QFETCH(int, row);
    const SettingRow& r = settingRows().at(row);
    Config store;
    QCOMPARE(r.get(store), r.defaultValue);
    QVERIFY(store.PendingChanges().isEmpty());
}

void TestConfigStore::firstSaveWritesExactlyTheDefaults()
{
    Config store;
    QVERIFY(store.SaveConfig());

    QMap<QString, QString> expected;
    for (const SettingRow& r : settingRows()) {
        if (r.saved)
            expected.insert(r.path(), r.fileDefault);
    }
    // Copies nothing reads, kept for the engine's older readers.
    expected.insert(QStringLiteral("mode/fuzzyconfig"), QStringLiteral("0"));
    expected.insert(QStringLiteral("mode/enablefuzzy"), QStringLiteral("0"));

    const QSet<QString> keys = allKeys(settingsPath());
    const QList<QString> expectedKeys = expected.keys();
    QCOMPARE(keys, QSet<QString>(expectedKeys.begin(), expectedKeys.end()));
    QSettings file(settingsPath(), QSettings::IniFormat);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(file.value(it.key()).toString(), it.value());

    const QByteArray raw = TestEnv::readFile(settingsPath());
    QVERIFY(raw.contains("sp_file_name=VGVzc2Vs5Y+M5ou8\n"));
    QVERIFY(raw.contains("selected_wordlibs=\",sifa.uwl,names.uwl,addr.uwl,government.uwl\"\n"));
    QVERIFY(!raw.contains("wubimode"));
    QVERIFY(!raw.contains("show_domain_option"));
    // No domain was typed, so neither server file appears.
    QVERIFY(!QFile::exists(TestEnv::configDir() + QStringLiteral("server")));
    QVERIFY(!QFile::exists(TestEnv::configDir() + QStringLiteral("server.ini")));
}

void TestConfigStore::loadSaveLoadKeepsEveryKey()
{
    writeOtherValues();
    {
        Config store;
        for (const SettingRow& r : settingRows()) {
            if (r.get)
                QCOMPARE(r.get(store), r.otherValue);
        }
        QVERIFY(store.SaveConfig());
    }

    QSettings file(settingsPath(), QSettings::IniFormat);
    for (const SettingRow& r : settingRows())
        QCOMPARE(file.value(r.path()).toString(), r.fileOther);
    for (auto it = foreignKeys().cbegin(); it != foreignKeys().cend(); ++it)
        QCOMPARE(file.value(it.key()).toString(), it.value());

    Config again;
    for (const SettingRow& r : settingRows()) {
        if (r.get)
            QCOMPARE(r.get(again), r.otherValue);
    }
}

void TestConfigStore::loadQuirks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("page keys 0 get the fixed bits")
        << QByteArray("[advanced]\nkey_pair_candidate_page=0\n") << "key_pair_candidate_page" << QVariant(144);
    QTest::newRow("page keys 4 get the fixed bits")
        << QByteArray("[advanced]\nkey_pair_candidate_page=4\n") << "key_pair_candidate_page" << QVariant(148);
    QTest::newRow("candidate count is not range-checked on load")
        << QByteArray("[skin]\ncandidates_per_line=12\n") << "candidates_per_line" << QVariant(12);
    QTest::newRow("a number that is not one reads as 0")
        << QByteArray("[skin]\nfont_height=abc\n") << "font_height" << QVariant(0);
    QTest::newRow("empty scheme name")
        << QByteArray("[basic]\nsp_file_name=\n") << "sp_file_name" << QVariant(QString());
    QTest::newRow("scheme name decoded leniently")
        << QByteArray("[basic]\nsp_file_name=VGVzc2Vs*5Y+M5ou8\n") << "sp_file_name" << QVariant(QStringLiteral("Tessel双拼"));
    QTest::newRow("unquoted list of libraries stays one text")
        << QByteArray("[wordlib]\nselected_wordlibs=,a.uwl,b.uwl\n") << "selected_wordlibs"
        << QVariant(QStringLiteral(",a.uwl,b.uwl"));
    QTest::newRow("red is the low byte")
        << QByteArray("[skin]\ncandidate_selected_color=255\n") << "candidate_selected_color" << QVariant(0x0000FF);
    QTest::newRow("missing group gives the default")
        << QByteArray("[other]\nx=1\n") << "proofread_mask" << QVariant(31);
}

void TestConfigStore::loadQuirks()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QVERIFY(writeFixture(settingsPath(), file));
    Config store;
    for (const SettingRow& r : settingRows()) {
        if (r.key == key) {
            QCOMPARE(r.get(store), expected);
            return;
        }
    }
    QFAIL("no such setting");
}

void TestConfigStore::expandLinesClampOnFirstRead()
{
    QVERIFY(writeFixture(settingsPath(), "[skin]\nexpand_candidate_lines=9\n"));
    Config store;
    QVERIFY(store.SaveConfig());
    QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value("skin/expand_candidate_lines").toInt(), 9);
    QCOMPARE(store.expand_candidate_lines(), 4);
    QVERIFY(store.SaveConfig());
    QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value("skin/expand_candidate_lines").toInt(), 4);
    QVERIFY(store.PendingChanges().isEmpty());
}

void TestConfigStore::settersRecordUnderTheirChangeName_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < settingRows().size(); ++i) {
        if (settingRows().at(i).set)
            QTest::newRow(qPrintable(settingRows().at(i).path())) << i;
    }
}

void TestConfigStore::settersRecordUnderTheirChangeName()
{
    QFETCH(int, row);
    const SettingRow& r = settingRows().at(row);
    Config store;
    r.set(store, r.otherValue);
    if (r.get)
        QCOMPARE(r.get(store), r.otherValue);

    const QMap<QString, QVariant> pending = store.PendingChanges();
    if (r.change.isEmpty()) {
        QVERIFY2(pending.isEmpty(), qPrintable(pending.keys().join(',')));
        return;
    }
    QVERIFY(pending.contains(r.change));
    QCOMPARE(pending.value(r.change), r.announced);
    QCOMPARE(pending.value(r.change).userType(), r.announced.userType());

    QStringList names = {r.change};
    if (!letterOf(r.key).isEmpty())
        names << letterOf(r.key);
    if (colourKeys().contains(r.key))
        names = colourKeys();
    names.sort();
    QCOMPARE(pending.keys(), names);
    // Nothing reaches the file before a save.
    QVERIFY(!QFile::exists(settingsPath()));
}

void TestConfigStore::bitSetAndRangeSetters()
{
    Config store;
    store.SetCandidatesNum(2);
    store.SetCandidatesNum(12);
    QCOMPARE(store.GetCandidatesNum(), 5);
    QVERIFY(store.PendingChanges().isEmpty());

    store.set_expand_candidate_lines(9);
    QCOMPARE(store.expand_candidate_lines(), 4);
    QCOMPARE(store.PendingChanges().value("expand_candidate_lines"), QVariant(4));

    store.set_key_pair_candidate_page(8);
    QCOMPARE(store.key_pair_candidate_page(), 156);
    QCOMPARE(store.PendingChanges().value("key_pair_candidate_page"), QVariant(156));
    store.clear_key_pair_candidate_page(4 | 8);
    QCOMPARE(store.PendingChanges().value("key_pair_candidate_page"), QVariant(144));

    store.SetToolBarConfig(256);
    QCOMPARE(store.PendingChanges().value("tool_bar_config"), QVariant(459));
    store.ClearToolBarConfig(1);
    QCOMPARE(store.PendingChanges().value("tool_bar_config"), QVariant(458));
    store.resetToolBarConfig();
    QCOMPARE(store.GetToolBarConfig(), 203);
    QCOMPARE(store.PendingChanges().value("tool_bar_config"), QVariant(458));

    store.set_hz_option(2);
    QCOMPARE(store.hz_option(), 743);
    store.clear_hz_opton(1);
    QCOMPARE(store.hz_option(), 742);
    QVERIFY(!store.PendingChanges().contains("hz_option"));

    // 0x1C is a group of alternatives; the engine hears the bits of the call.
    store.set_ci_option(8);
    QCOMPARE(store.ci_option(), (487 & ~0x1C) | 8);
    QCOMPARE(store.PendingChanges().value("ci_option"), QVariant(8));
    store.set_ci_option(0x200);
    QCOMPARE(store.ci_option(), (487 & ~0x1C) | 8 | 0x200);
    QCOMPARE(store.PendingChanges().value("ci_option"), QVariant(0x200));
    store.clear_ci_option(1);
    QCOMPARE(store.ci_option(), ((487 & ~0x1C) | 8 | 0x200) & ~1);
    QCOMPARE(store.PendingChanges().value("ci_option"), QVariant(1));
}

void TestConfigStore::colourMapReplacesAndSavesEveryColour()
{
    Config store;
    QMap<QString, int> map;
    map.insert(QStringLiteral("compose_string_color"), 1);
    map.insert(QStringLiteral("zz_own_colour"), 2);
    store.SetColorMap(map);
    QCOMPARE(store.GetColorMap(), map);
    QCOMPARE(store.PendingChanges().keys(), QStringList({"compose_string_color", "zz_own_colour"}));

    QVERIFY(store.SaveConfig());
    QSettings file(settingsPath(), QSettings::IniFormat);
    QCOMPARE(file.value("skin/compose_string_color").toInt(), 1);
    QCOMPARE(file.value("skin/main_line_color").toInt(), 0);
    QVERIFY(!file.contains("skin/zz_own_colour"));
}

void TestConfigStore::reloadKeepsPendingChanges()
{
    Config store;
    store.SetPanelFontsize(22);
    store.LoadConfig();
    QCOMPARE(store.GetPanelFontsize(), 18);
    QCOMPARE(store.PendingChanges().value("skinfont"), QVariant(22));
}

void TestConfigStore::pageResets_data()
{
    QTest::addColumn<Page>("page");
    QTest::newRow("basic") << Page::Basic;
    QTest::newRow("advanced") << Page::Advanced;
    QTest::newRow("skin") << Page::Skin;
    QTest::newRow("wubi") << Page::Wubi;
    QTest::newRow("about") << Page::About;
}

void TestConfigStore::pageResets()
{
    QFETCH(Page, page);
    writeOtherValues();
    Config store;
    switch (page) {
    case Page::Basic: store.resetDefaultOptionBasic(); break;
    case Page::Advanced: store.resetDefaultOptionAdvanced(); break;
    case Page::Skin: store.resetDefaultOptionSkin(); break;
    case Page::Wubi: store.resetDefaultOptionWubi(); break;
    case Page::About: store.resetDefaultOptionAbout(); break;
    case Page::None: break;
    }

    QStringList expectedNames;
    for (const SettingRow& r : settingRows()) {
        const bool onPage = r.page == page;
        if (r.get)
            QCOMPARE(r.get(store), onPage ? r.defaultValue : r.otherValue);
        if (onPage && !r.change.isEmpty())
            expectedNames << r.change;
    }
    expectedNames.sort();
    QCOMPARE(store.PendingChanges().keys(), expectedNames);

    // The reset values reach the file on the next save like any change.
    QVERIFY(store.SaveConfig());
    QSettings file(settingsPath(), QSettings::IniFormat);
    for (const SettingRow& r : settingRows()) {
        if (r.page == page && r.saved)
            QCOMPARE(file.value(r.path()).toString(), r.fileDefault);
    }
}

void TestConfigStore::basicResetRecordsExactlyItsNames()
{
    writeOtherValues();
    Config store;
    store.SetFuzzyEnabled(true);
    store.SetSuperSimpleEnabled(false);
    store.resetDefaultOptionBasic();
    QStringList names = {"pinyin_mode",      "enablesuggestion", "suggestsyllablelocation",
                         "suggestwordcount", "suggestwordlocation", "fuzzyconfig",
                         "sp_file_name",     "first_letter_input_min_hz", "enableCustomPhrase"};
    names.sort();
    QCOMPARE(store.PendingChanges().keys(), names);
    QCOMPARE(store.GetFuzzySwitch(), 1);
    QCOMPARE(store.PendingChanges().value("sp_file_name"), QVariant(QStringLiteral("VGVzc2Vs5Y+M5ou8")));
    QVERIFY(!store.IsFuzzyEnabled());
    QVERIFY(store.IsSuperSimpleEnabled());
}

void TestConfigStore::emptyResetsChangeNothing()
{
    writeOtherValues();
    Config store;
    store.resetDefaultOptionWordLib();
    store.resetDefaultOptionAccount();
    store.resetDefaultOptionFeedback();
    QVERIFY(store.PendingChanges().isEmpty());
    for (const SettingRow& r : settingRows()) {
        if (r.get)
            QCOMPARE(r.get(store), r.otherValue);
    }
}

void TestConfigStore::phraseAndWordlibSaves()
{
    Config store;
    store.SetIsUseSysPhrase(0);
    store.SetDefaultPhrasePosition(3);
    store.SetIsUseCustomizePhrase(0);
    store.SetSelectedWordlibs(QStringLiteral(",names.uwl"));
    store.SetPanelFontsize(30);

    QVERIFY(store.SavePhraseConfig());
    QVERIFY(store.SaveWordlibConfig());
    QCOMPARE(allKeys(settingsPath()),
             QSet<QString>({"phrase/use_sys_phrase", "phrase/customphrasedisplaypos", "wordlib/selected_wordlibs"}));
    QSettings file(settingsPath(), QSettings::IniFormat);
    QCOMPARE(file.value("phrase/use_sys_phrase").toInt(), 0);
    QCOMPARE(file.value("phrase/customphrasedisplaypos").toInt(), 3);
    QCOMPARE(file.value("wordlib/selected_wordlibs").toString(), QStringLiteral(",names.uwl"));

    // A full save leaves the two phrase keys to SavePhraseConfig.
    store.SetIsUseSysPhrase(1);
    QVERIFY(store.SaveConfig());
    file.sync();
    QCOMPARE(file.value("phrase/use_sys_phrase").toInt(), 0);
    QCOMPARE(file.value("phrase/enableCustomPhrase").toInt(), 0);
}

void TestConfigStore::userSchemeList()
{
    QCOMPARE(Config::GetAllSPSchemeList(), Config::GetDefaultSPSchemeList());
    const QStringList builtIn = {"Tessel双拼", "搜狗双拼", "小鹤双拼", "DOS双拼", "蓝天双拼",
                                 "拼音加加",   "微软双拼", "智能ABC",  "中文之星", "自然码"};
    QCOMPARE(Config::GetDefaultSPSchemeList(), builtIn);

    const QString dir = TestEnv::configDir() + QStringLiteral("ini/");
    for (const char* name : {"my.scheme.ini", "b.ini", "Tessel双拼.ini", "notes.txt"})
        QVERIFY(writeFixture(dir + QString::fromUtf8(name), "[Initial]\n"));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("folder.ini")));

    QCOMPARE(Config::GetAllSPSchemeList(), builtIn + QStringList({"Tessel双拼", "b", "my.scheme"}));
}

void TestConfigStore::addOrDeleteScheme()
{
    const QString path = TestEnv::configDir() + QStringLiteral("SpFileSchemeList.ini");
    Config store;
    store.AddOrDeleteTheSpScheme(QStringLiteral("abc"), true);
    store.AddOrDeleteTheSpScheme(QStringLiteral("我的双拼"), true);
    {
        QSettings file(path, QSettings::IniFormat);
        file.beginGroup("usersp");
        QCOMPARE(file.childKeys().size(), 2);
        QCOMPARE(file.value("abc").toInt(), 1);
        QCOMPARE(file.value(QStringLiteral("我的双拼")).toInt(), 1);
    }
    const QByteArray before = TestEnv::readFile(path);
    store.AddOrDeleteTheSpScheme(QStringLiteral("zzz"), false);
    QCOMPARE(TestEnv::readFile(path), before);

    store.AddOrDeleteTheSpScheme(QStringLiteral("abc"), false);
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.allKeys(), QStringList({QStringLiteral("usersp/我的双拼")}));
}

void TestConfigStore::usernameOfNewLoginIsSaved()
{
    // At login the name goes to the state file, then SaveConfig() runs on
    // the same file: it must not bring back the previous name.
    Config* store = Config::Instance();
    Config::SetUsername(QStringLiteral("李四"));
    QCOMPARE(Config::GetUsername(), QStringLiteral("李四"));
    QVERIFY(store->SaveConfig());
    QSettings file(settingsPath(), QSettings::IniFormat);
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(file.value("account/username").toByteArray())),
             QStringLiteral("李四"));
}

void TestConfigStore::failedSaveIsReported()
{
    // The configuration directory cannot be created: a file is in the way.
    QVERIFY(writeFixture(QDir::cleanPath(TestEnv::configDir()), "not a directory"));
    Config store;
    store.SetPanelFontsize(20);
    QVERIFY(!store.SaveConfig());
    QVERIFY(!store.SaveWordlibConfig());
    QVERIFY(!store.SavePhraseConfig());
    QCOMPARE(store.GetPanelFontsize(), 20);
}

void TestConfigStore::settingsFileWritesWhatQSettingsWrites_data()
{
    QTest::addColumn<Changes>("before");  // what the file holds, as QSettings wrote it (none: no file)
    QTest::addColumn<Changes>("changes");
    const Changes store{{"basic/skinfont", 1},
                        {"basic/sp_file_name", "VGVzc2Vs5Y+M5ou8"},
                        {"wordlib/selected_wordlibs", ",sifa.uwl,names.uwl,addr.uwl"},
                        {"skin/chinese_font_name", "Droid Sans Fallback"},
                        {"timer/time_interval", 30}};
    QTest::newRow("a new file") << Changes() << store;
    QTest::newRow("every key written again, foreign keys kept")
        << (store + Changes{{"engine/private", 7}}) << store;
    QTest::newRow("a value changes, a group and a key are added")
        << store << Changes{{"basic/skinfont", 0}, {"about/enableCheckUpdateAuto", 1}, {"basic/cirate", 2}};
    QTest::newRow("a key removed") << store << Changes{{"timer/time_interval", QVariant()}};
    QTest::newRow("names and values outside ASCII")
        << Changes{{"usersp/自定义方案", 1}} << Changes{{"usersp/我的 方案", 1}, {"account/username", "张三"}};
    QTest::newRow("keys outside a group, a group named general")
        << Changes{{"loose", 1}} << Changes{{"general/x", 2}, {"more", "a, b"}};
    QTest::newRow("a list and texts that need quotes")
        << Changes() << Changes{{"list/names", QStringList{"a", "b c"}}, {"text/spaced", " lead"}, {"text/semi", "a;b"}};
    // Values QVariant's == does not find equal to themselves once written
    // and read back, or does not compare at all.
    const Changes typed{{"typed/float_nan", QVariant(std::numeric_limits<float>::quiet_NaN())},
                        {"typed/double_nan", QVariant(std::numeric_limits<double>::quiet_NaN())},
                        {"typed/float", QVariant(1.5f)},
                        {"typed/long", QVariant(qint64(1) << 40)},
                        {"typed/bool", true},
                        {"typed/bytes", QByteArray("a\0b", 3)},
                        {"typed/at", "@at"},
                        {"typed/nul", QString::fromLatin1("a\0b", 3)},
                        {"typed/rect", QRect(1, 2, 3, 4)},
                        {"typed/size", QSize(5, 6)},
                        {"typed/point", QPoint(7, 8)},
                        {"typed/when", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))},
                        {"typed/day", QDate(2024, 1, 2)},
                        {"typed/list", QVariantList{std::numeric_limits<float>::quiet_NaN(), 2, "x"}},
                        {"typed/one", QVariantList{std::numeric_limits<double>::quiet_NaN()}},
                        {"typed/empty", QStringList()},
                        {"typed/map", QVariantMap{{"k", std::numeric_limits<double>::quiet_NaN()}}}};
    QTest::newRow("values of many types, NaNs among them") << Changes() << typed;
    QTest::newRow("values of many types kept, another changed") << typed << Changes{{"basic/skinfont", 1}};
}

// The engine reads these files: what SettingsFile puts in place is, byte
// for byte, what QSettings writes for the same file and changes.
void TestConfigStore::settingsFileWritesWhatQSettingsWrites()
{
    QFETCH(Changes, before);
    QFETCH(Changes, changes);
    const QString base = TestEnv::tmpDir() + QStringLiteral("/bytes");
    const QByteArray old = before.isEmpty() ? QByteArray() : writtenByQSettings(base + QStringLiteral("/old"), before);
    const QString plain = base + QStringLiteral("/plain/file.ini");
    const QString replaced = base + QStringLiteral("/replaced/file.ini");
    for (const QString& path : {plain, replaced}) {
        QDir(QFileInfo(path).path()).removeRecursively();
        if (!before.isEmpty())
            QVERIFY(writeFixture(path, old));
    }
    // Saved twice through one object: the second save writes again.
    const Changes later{{"late/key", 1}};
    {
        QSettings file(plain, QSettings::IniFormat);
        apply(file, changes);
        file.sync();
        apply(file, later);
    }
    {
        SettingsFile file(replaced);
        apply(file, changes);
        QVERIFY2(file.save(), qPrintable(file.errorString()));
        apply(file, later);
        QVERIFY2(file.save(), qPrintable(file.errorString()));
    }
    QCOMPARE(readBytes(replaced), readBytes(plain));
    QCOMPARE(besideAndLeft(replaced), QStringList{QStringLiteral("file.ini")});
}

void TestConfigStore::settingsFileSavesHandEditedFiles_data()
{
    QTest::addColumn<HandForm>("form");
    QTest::addColumn<Changes>("changes");
    const Changes changes{{"basic/skinfont", 2}, {"about/enableCheckUpdateAuto", 0}};
    for (const auto& form : handForms()) {
        QTest::addRow("%s, nothing changed", form.first) << form.second << Changes();
        QTest::addRow("%s, a key changed and one added", form.first) << form.second << changes;
    }
}

// Users edit settings files by hand: a file QSettings reads only in part is
// saved as QSettings alone saved it (what it cannot read goes, every key it
// read stays), and one that nothing changed is left as the hand left it.
void TestConfigStore::settingsFileSavesHandEditedFiles()
{
    QFETCH(HandForm, form);
    QFETCH(Changes, changes);
    const QByteArray clean = "[basic]\nskinfont=1\ncirate=1\n\n[timer]\ntime_interval=30\n";
    const QByteArray edited = handEdited(clean, form);
    const QString base = TestEnv::tmpDir() + QStringLiteral("/hand");
    const QString plain = base + QStringLiteral("/plain/config.ini");
    const QString replaced = base + QStringLiteral("/replaced/config.ini");
    for (const QString& path : {plain, replaced}) {
        QDir(QFileInfo(path).path()).removeRecursively();
        QVERIFY(writeFixture(path, edited));
    }
    const QMap<QString, QString> before = keysAndValues(replaced);
    QVERIFY(before.contains(QStringLiteral("timer/time_interval")));
    {
        QSettings file(plain, QSettings::IniFormat);
        apply(file, changes);
    }
    {
        SettingsFile file(replaced);
        apply(file, changes);
        QVERIFY2(file.save(), qPrintable(file.errorString()));
        QCOMPARE(file.reason(), AtomicFile::Reason::None);
    }

    QCOMPARE(readBytes(replaced), readBytes(plain));
    if (changes.isEmpty())
        QCOMPARE(readBytes(replaced), edited);
    QMap<QString, QString> changed;
    for (const auto& change : changes)
        changed.insert(change.first, change.second.toString());
    const QString lost = keptAndChanged(before, keysAndValues(replaced), changed);
    QVERIFY2(lost.isEmpty(), qPrintable(lost));
    QCOMPARE(besideAndLeft(replaced), QStringList{QStringLiteral("config.ini")});
}

void TestConfigStore::settingsFileUnderSizeLimit_data()
{
    // The limit against the new file's size and the old one's.
    QTest::addColumn<int>("underNew");      // bytes below the new size
    QTest::addColumn<bool>("belowOld");     // below the old size instead
    QTest::addColumn<bool>("byHand");       // the old file holds a line QSettings cannot read
    for (const bool byHand : {false, true}) {
        const char* how = byHand ? ", a file edited by hand" : "";
        QTest::addRow("at the new size%s", how) << 0 << false << byHand;
        QTest::addRow("one byte under: the last line break%s", how) << 1 << false << byHand;
        QTest::addRow("30 bytes under: in the last line%s", how) << 30 << false << byHand;
        QTest::addRow("far under, below the old file%s", how) << 0 << true << byHand;
    }
}

// Under a file-size limit (or on a full disk) QSettings' own write leaves
// the file cut and says NoError: the file is the old one or the new one,
// whole, with nothing beside it, and a failure says why: the limit, also
// where the old file was read with an error.
void TestConfigStore::settingsFileUnderSizeLimit()
{
    QFETCH(int, underNew);
    QFETCH(bool, belowOld);
    QFETCH(bool, byHand);
    const Changes before{{"basic/skinfont", 1}, {"basic/cirate", 1}};
    const Changes changes{{"basic/skinfont", 0},
                          {"wordlib/selected_wordlibs", ",sifa.uwl,names.uwl,addr.uwl,government.uwl"}};
    const QByteArray clean = writtenByQSettings(TestEnv::tmpDir() + QStringLiteral("/limit-old"), before);
    const QByteArray old = byHand ? "#\n" + clean : clean;
    const QByteArray made = writtenByQSettings(TestEnv::tmpDir() + QStringLiteral("/limit-new"), before + changes);
    QVERIFY(made.size() > old.size() + 30);
    const QString path = settingsPath();
    QVERIFY(writeFixture(path, old));
    const qint64 limit = belowOld ? old.size() / 2 : made.size() - underNew;

    bool written = false;
    AtomicFile::Reason reason = AtomicFile::Reason::None;
    QString said;
    {
        FileSizeLimit limited(rlim_t(limit), FileSizeLimit::Refusals::Ignored);
        SettingsFile file(path);
        apply(file, changes);
        written = file.save();
        reason = file.reason();
        said = CoreReasonText::Replace(file.reason(), file.reasonPath());
    }
    QCOMPARE(written, underNew == 0 && !belowOld);
    QCOMPARE(readBytes(path), written ? made : old);
    QCOMPARE(besideAndLeft(path), QStringList{QStringLiteral("config.ini")});
    if (!written) {
        QCOMPARE(reason, AtomicFile::Reason::TooLarge);
        QCOMPARE(said, QStringLiteral("无法完整写入“%1”，超出了系统对文件大小的限制").arg(path));
    }
}

// A full disk under the settings file and its copy: the save fails, the
// file stays as it was, and the reason is the full disk (not a size limit).
void TestConfigStore::settingsFileOnFullDisk()
{
    const QString folder = TestEnv::tmpDir() + QStringLiteral("/full");
    FullDisk disk(folder, 64 * 1024);
    if (!disk.usable())
        QSKIP(qPrintable(disk.why()));
    // No work directory: the copy is made beside the file, on the full disk.
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    const QString blocked = TestEnv::tmpDir() + QStringLiteral("/no-cache");
    QVERIFY(writeFixture(blocked, "a file, no folder"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocked));
    const auto restore = qScopeGuard([&cacheHome] { qputenv("XDG_CACHE_HOME", cacheHome); });
    const QString path = folder + QStringLiteral("/config.ini");
    const QByteArray before = handEdited("[basic]\nskinfont=1\n", HandForm::HashLine);
    QVERIFY(writeFixture(path, before));
    QVERIFY(disk.fill());

    SettingsFile file(path);
    file.setValue(QStringLiteral("basic/skinfont"), 2);
    QVERIFY(!file.save());
    QCOMPARE(file.reason(), AtomicFile::Reason::CannotWrite);
    QCOMPARE(CoreReasonText::Replace(file.reason(), file.reasonPath()),
             QStringLiteral("无法完整写入“%1”，磁盘可能已满").arg(path));
    QCOMPARE(readBytes(path), before);
}

void TestConfigStore::handEditedFilesOfTheStoreAreSaved_data()
{
    QTest::addColumn<HandForm>("form");
    QTest::addColumn<QString>("file");
    for (const auto& form : handForms()) {
        for (const char* file : {"the state file at login", "the state file at logout", "a login's settings file",
                                 "server.ini", "the scheme list"})
            QTest::addRow("%s: %s", file, form.first) << form.second << QString::fromLatin1(file);
    }
}

// Every writer of the store's files saves a file a hand edited, and keeps
// every key it read there: the login and the logout store their state, 应用
// and the phrase dialog a login's settings, the daemon the server it found,
// the scheme dialogs their list.
void TestConfigStore::handEditedFilesOfTheStoreAreSaved()
{
    QFETCH(HandForm, form);
    QFETCH(QString, file);
    const QString dir = TestEnv::configDir();
    const QString login = QStringLiteral("alice");
    QString path;
    QMap<QString, QString> changed;
    std::function<QString()> save;  // what failed, or empty
    const auto failure = [](bool saved, const QString& why) {
        return saved ? QString() : QStringLiteral("not saved: ") + why;
    };
    if (file == QLatin1String("the state file at login")) {
        path = dir + QStringLiteral("config.ini");
        QVERIFY(writeFixture(path, handEdited("[account]\nlogin=0\n\n[basic]\nskinfont=1\n\n"
                                              "[timer]\ntime_interval=30\n",
                                              form)));
        save = [&] {
            Config store;
            if (!Config::SetLoginId(login))
                return failure(false, Config::Instance()->SaveFailure());
            store.SetClientID(QStringLiteral("c1"));
            if (!store.SaveConfig())
                return failure(false, store.SaveFailure());
            if (!Config::SetIsLogin(1))
                return failure(false, Config::Instance()->SaveFailure());
            store.LoadConfig();
            return Config::IsLogin() && Config::GetLoginId() == login ? QString() : QStringLiteral("not logged in");
        };
        changed = {{"account/login", "1"}, {"account/loginid", login}, {"account/clientid", "c1"}};
    } else if (file == QLatin1String("the state file at logout")) {
        path = dir + QStringLiteral("config.ini");
        QVERIFY(writeFixture(path, handEdited("[account]\nlogin=1\nloginid=alice\n\n[timer]\ntime_interval=30\n",
                                              form)));
        QVERIFY(writeFixture(dir + login + QStringLiteral("/config.ini"), "[basic]\nskinfont=3\n"));
        save = [&] {
            Config store;
            if (store.GetPanelFontsize() != 3)
                return QStringLiteral("the login's settings were not read");
            store.SetPanelFontsize(4);
            if (!store.SaveConfig())
                return failure(false, store.SaveFailure());
            if (!Config::SetIsLogin(0))
                return failure(false, Config::Instance()->SaveFailure());
            store.LoadConfig();
            return !Config::IsLogin() ? QString() : QStringLiteral("still logged in");
        };
        changed = {{"account/login", "0"}};
    } else if (file == QLatin1String("a login's settings file")) {
        {
            QSettings state(dir + QStringLiteral("config.ini"), QSettings::IniFormat);
            state.setValue(QStringLiteral("account/login"), 1);
            state.setValue(QStringLiteral("account/loginid"), login);
        }
        path = dir + login + QStringLiteral("/config.ini");
        QVERIFY(writeFixture(path, handEdited("[basic]\nskinfont=1\n\n[wordlib]\nselected_wordlibs=\",a.uwl\"\n\n"
                                              "[timer]\ntime_interval=30\n",
                                              form)));
        save = [&] {
            Config store;
            store.SetPanelFontsize(20);
            store.SetDefaultPhrasePosition(7);
            if (!store.SaveConfig() || !store.SaveWordlibConfig() || !store.SavePhraseConfig())
                return failure(false, store.SaveFailure());
            return QString();
        };
        changed = {{"basic/skinfont", "20"}, {"phrase/customphrasedisplaypos", "7"}};
    } else if (file == QLatin1String("server.ini")) {
        path = dir + QStringLiteral("server.ini");
        QVERIFY(writeFixture(path, handEdited("[server]\naddr=127.0.0.1\nport=443\nscheme=https\n\n"
                                              "[check]\nlastchecktime=2026-1-2\n",
                                              form)));
        save = [&] {
            Config store;
            store.set_domain(QStringLiteral("https"), QStringLiteral("127.0.0.9"), 8443);
            if (!store.SaveLocalServerAddr() || !store.SetCurrentClientType(QStringLiteral("public")))
                return QStringLiteral("not saved");
            return QString();
        };
        changed = {{"server/addr", "127.0.0.9"}, {"server/port", "8443"}, {"client/typename", "public"}};
    } else {
        path = dir + QStringLiteral("SpFileSchemeList.ini");
        QVERIFY(writeFixture(path, handEdited("[usersp]\nmine=1\n", form)));
        save = [&] {
            Config store;
            return failure(store.AddOrDeleteTheSpScheme(QStringLiteral("yours"), true), store.SaveFailure());
        };
        changed = {{"usersp/yours", "1"}};
    }
    const QMap<QString, QString> before = keysAndValues(path);
    const QString failed = save();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QMap<QString, QString> after = keysAndValues(path);
    const QString lost = keptAndChanged(before, after, changed);
    QVERIFY2(lost.isEmpty(), qPrintable(lost));
    // Nothing but what the writers changed: no value of theirs over one the
    // file held.
    if (file == QLatin1String("the state file at login"))
        QCOMPARE(after.value(QStringLiteral("basic/skinfont")), QStringLiteral("1"));
}

void TestConfigStore::saveKeepsWhatAnotherProgramSaved_data()
{
    QTest::addColumn<QString>("theirs");     // the setting the other program saves
    QTest::addColumn<bool>("bothChanged");   // the window changed it as well
    QTest::addColumn<bool>("theirsLater");   // the other program saves after the window
    for (const char* theirs : {"wordlib/selected_wordlibs", "basic/cirate"}) {
        for (const bool both : {false, true}) {
            for (const bool later : {false, true}) {
                QTest::addRow("%s%s, %s", theirs, both ? ", changed in the window too" : "",
                              later ? "saved after the window's 应用" : "saved between the window's read and its 应用")
                    << QString::fromLatin1(theirs) << both << later;
            }
        }
    }
}

// Two programs hold the settings file (the daemon enables a library, a
// second settings window saves): each save writes the settings its own
// program changed and keeps the rest as the file holds it by then, so both
// keep theirs; where both changed one setting, the later save wins.
void TestConfigStore::saveKeepsWhatAnotherProgramSaved()
{
    QFETCH(QString, theirs);
    QFETCH(bool, bothChanged);
    QFETCH(bool, theirsLater);
    QVERIFY(Config().SaveConfig());
    const bool library = theirs == QLatin1String("wordlib/selected_wordlibs");
    const QString theirValue = library ? QStringLiteral(",theirs.uwl") : QStringLiteral("3");
    const QString myValue = library ? QStringLiteral(",mine.uwl") : QStringLiteral("2");
    const auto change = [library](Config& store, const QString& value) {
        if (library)
            store.SetSelectedWordlibs(value);
        else
            store.SetPhraseFrequeceIndex(value.toInt());
    };

    Config window;
    // The other program, a process of its own, reads the file now too; it
    // saves at once, or once the window has saved.
    Config* theirStore = nullptr;  // the child's, until it ends
    const auto theySave = [&] {
        change(*theirStore, theirValue);
        return theirStore->SaveConfig() && theirStore->SaveWordlibConfig();
    };
    auto other = std::make_unique<ForkedHolder>(
        [&] {
            theirStore = new Config;
            if (theirsLater)
                return QByteArray("read");
            return QByteArray(theySave() ? "saved" : "failed");
        },
        [&] { return !theirsLater || theySave(); });
    QCOMPARE(other->report(), QByteArray(theirsLater ? "read" : "saved"));

    window.SetPanelFontsize(20);
    if (bothChanged)
        change(window, myValue);
    QVERIFY2(window.SaveConfig() && window.SaveWordlibConfig(), qPrintable(window.SaveFailure()));
    QVERIFY(other->finish());

    const QMap<QString, QString> after = keysAndValues(settingsPath());
    QCOMPARE(after.value(QStringLiteral("basic/skinfont")), QStringLiteral("20"));
    QCOMPARE(after.value(theirs), bothChanged && !theirsLater ? myValue : theirValue);
}

// A save that could not be made (another program kept the file past the
// wait) keeps the window's changes to be written: the next 应用 writes them,
// and what the other program saved meanwhile stays.
void TestConfigStore::changeNotWrittenIsWrittenNext()
{
    QVERIFY(Config().SaveConfig());
    Config window;
    window.SetPanelFontsize(20);
    auto other = ForkedHolder::PausingIn([](const ForkedHolder::Pause& pause) {
        SettingsFile::SetStepHookForTesting([&pause](const char* step) {
            if (qstrcmp(step, "read") == 0)
                pause("read");
        });
        Config store;
        store.SetSelectedWordlibs(QStringLiteral(",theirs.uwl"));
        return store.SaveWordlibConfig();
    });
    QCOMPARE(other->report(), QByteArray("read"));
    QVERIFY(!window.SaveConfig());
    QCOMPARE(window.SaveFailure(), QStringLiteral("其他程序一直在写入“%1”").arg(settingsPath()));
    QVERIFY(other->finish());

    QVERIFY2(window.SaveConfig() && window.SaveWordlibConfig(), qPrintable(window.SaveFailure()));
    const QMap<QString, QString> after = keysAndValues(settingsPath());
    QCOMPARE(after.value(QStringLiteral("basic/skinfont")), QStringLiteral("20"));
    QCOMPARE(after.value(QStringLiteral("wordlib/selected_wordlibs")), QStringLiteral(",theirs.uwl"));
}

// The work directory cannot be used (a file stands in its place): settings
// are saved all the same, and nothing is left beside them.
void TestConfigStore::settingsFileSavedWithoutWorkFolder()
{
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    const QString blocked = TestEnv::tmpDir() + QStringLiteral("/no-cache");
    QVERIFY(writeFixture(blocked, "a file, no folder"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocked));
    const auto restore = qScopeGuard([&cacheHome] { qputenv("XDG_CACHE_HOME", cacheHome); });
    Config store;
    store.SetPanelFontsize(20);
    QVERIFY2(store.SaveConfig(), qPrintable(store.SaveFailure()));
    QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("basic/skinfont")).toInt(), 20);
    QCOMPARE(QDir(TestEnv::configDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("config.ini")});
}

// Two programs write config.ini (the settings tool and the daemon): what one
// wrote after the other made its copy stays, key by key, as it did while
// QSettings wrote the file itself.
void TestConfigStore::settingsFileKeepsWhatAnotherProgramWrote()
{
    const QString path = settingsPath();
    QVERIFY(writeFixture(path, "[basic]\nskinfont=1\ncirate=1\n"));
    SettingsFile file(path);
    file.setValue(QStringLiteral("basic/skinfont"), 2);
    QVERIFY(writeFixture(path, "[basic]\nskinfont=1\ncirate=3\n\n[timer]\ntime_interval=30\n"));
    QVERIFY2(file.save(), qPrintable(file.errorString()));
    QCOMPARE(readBytes(path), QByteArray("[basic]\ncirate=3\nskinfont=2\n\n[timer]\ntime_interval=30\n"));
}

void TestConfigStore::settingsFileWritersTakeTurns_data()
{
    // What the other writer, stopped between its read of the file and its
    // replacement, does while this one saves.
    QTest::addColumn<QString>("other");
    QTest::newRow("goes on: both keys stay") << "goes on";
    QTest::newRow("keeps the file: the save fails, said, the file as it was") << "keeps";
    QTest::newRow("dies holding the file: taken over") << "dies";
}

// Two programs save config.ini at once, each a key of its own (the settings
// tool its settings, the daemon the selected libraries): neither puts its
// file over what the other saved meanwhile, as neither did while QSettings
// wrote the file itself.
void TestConfigStore::settingsFileWritersTakeTurns()
{
    QFETCH(QString, other);
    const QString path = settingsPath();
    const QByteArray before = "[basic]\nskinfont=1\n";
    QVERIFY(writeFixture(path, before));
    auto writer = ForkedHolder::PausingIn([&path](const ForkedHolder::Pause& pause) {
        SettingsFile::SetStepHookForTesting([&pause](const char* step) {
            if (qstrcmp(step, "read") == 0)
                pause("read");
        });
        SettingsFile file(path);
        file.setValue(QStringLiteral("timer/time_interval"), 30);
        return file.save();
    });
    QCOMPARE(writer->report(), QByteArray("read"));
    if (other == QLatin1String("dies"))
        QVERIFY(writer->kill());

    bool waited = false;
    SettingsFile::SetStepHookForTesting([&](const char* step) {
        if (qstrcmp(step, "waiting") != 0)
            return;
        waited = true;
        if (other == QLatin1String("goes on"))
            QVERIFY(writer->finish());
    });
    const auto noHook = qScopeGuard([] { SettingsFile::SetStepHookForTesting({}); });
    SettingsFile file(path);
    file.setValue(QStringLiteral("basic/cirate"), 2);
    const bool saved = file.save();
    // A save that did not wait lets the other writer go on only now.
    if (other == QLatin1String("goes on") && !waited)
        QVERIFY(writer->finish());

    const QByteArray theirs = "[basic]\nskinfont=1\n\n[timer]\ntime_interval=30\n";
    if (other == QLatin1String("keeps")) {
        QVERIFY(!saved);
        QCOMPARE(file.reason(), AtomicFile::Reason::Busy);
        QCOMPARE(CoreReasonText::Replace(file.reason(), file.reasonPath()),
                 QStringLiteral("其他程序一直在写入“%1”").arg(path));
        QCOMPARE(readBytes(path), before);
        QVERIFY(writer->finish());
        QCOMPARE(readBytes(path), theirs);
    } else {
        QVERIFY2(saved, qPrintable(file.errorString()));
        QCOMPARE(readBytes(path), other == QLatin1String("goes on")
                                      ? QByteArray("[basic]\ncirate=2\nskinfont=1\n\n[timer]\ntime_interval=30\n")
                                      : QByteArray("[basic]\ncirate=2\nskinfont=1\n"));
        QCOMPARE(waited, other == QLatin1String("goes on"));
    }
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("config.ini")});
}

void TestConfigStore::settingsFileCopiesOfDeadWritersAreSwept_data()
{
    QTest::addColumn<bool>("daemon");  // whose start sweeps: the daemon's or the settings tool's
    QTest::newRow("at the daemon's start") << true;
    QTest::newRow("at the settings tool's start") << false;
}

// Where the work directory cannot be used, a settings file is edited in a
// folder beside it. A writer killed while it edits leaves that folder: the
// next start of either program removes it, in the configuration directory
// and in a login's, and never the one a live writer edits in.
void TestConfigStore::settingsFileCopiesOfDeadWritersAreSwept()
{
    QFETCH(bool, daemon);
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    const QString blocked = TestEnv::tmpDir() + QStringLiteral("/no-cache");
    QVERIFY(writeFixture(blocked, "a file, no folder"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocked));
    const auto restore = qScopeGuard([&cacheHome] { qputenv("XDG_CACHE_HOME", cacheHome); });

    const QString loginDir = TestEnv::configDir() + QStringLiteral("alice/");
    const auto copies = [](const QString& folder) {
        return QDir(folder).entryList({SettingsFile::BesideDirPrefix() + QLatin1Char('*')},
                                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const auto editing = [](const QString& path) {
        return std::make_unique<ForkedHolder>([path] {
            // The child's to its end.
            auto* file = new SettingsFile(path);
            file->setValue(QStringLiteral("basic/skinfont"), 3);
            return QByteArray(file->allKeys().isEmpty() ? "no copy" : "editing");
        });
    };
    const auto live = editing(settingsPath());
    QCOMPARE(live->report(), QByteArray("editing"));
    const QStringList liveCopy = copies(TestEnv::configDir());
    QCOMPARE(liveCopy.size(), 1);
    for (const QString& path : {settingsPath(), loginDir + QStringLiteral("config.ini")}) {
        const auto dead = editing(path);
        QCOMPARE(dead->report(), QByteArray("editing"));
        QVERIFY(dead->kill());
    }
    QCOMPARE(copies(TestEnv::configDir()).size(), 2);
    QCOMPARE(copies(loginDir).size(), 1);
    // A login whose id looks most like a copy's folder keeps its settings.
    const QString oddLogin = QStringLiteral(".settings-abcdef");
    QVERIFY(Config::IsValidLoginId(oddLogin));
    const QString oddSettings = TestEnv::configDir() + oddLogin + QStringLiteral("/config.ini");
    QVERIFY(writeFixture(oddSettings, "[basic]\nskinfont=1\n"));

    if (daemon)
        LeftoverSweep::AtDaemonStart();
    else
        LeftoverSweep::AtSettingsToolStart();
    QCOMPARE(copies(TestEnv::configDir()), liveCopy);
    QCOMPARE(copies(loginDir), QStringList());
    QCOMPARE(readBytes(oddSettings), QByteArray("[basic]\nskinfont=1\n"));
    QVERIFY(live->finish());
}

void TestConfigStore::notAFileReadsAsMissingAndIsNeverSaved_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    for (const char* file : {"the state file", "a login's settings file", "server.ini", "the scheme list"})
        QTest::addRow("%s: a FIFO", file) << QString::fromLatin1(file) << QStringLiteral("FIFO");
    for (const char* kind : {"socket", "device", "folder"})
        QTest::addRow("the state file: a %s", kind) << QStringLiteral("the state file") << QString::fromLatin1(kind);
}

// Something that is no regular file in a settings file's place (a FIFO
// nobody writes into, a socket, a device that never ends, a folder): the
// store reads it as missing, at once, whatever reads it (a store's load,
// the login state), and every save of it fails with the reason and leaves
// it as it stands: 应用, the login and the logout, the daemon's server, the
// scheme list.
void TestConfigStore::notAFileReadsAsMissingAndIsNeverSaved()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    const QString dir = TestEnv::configDir();
    const QString login = QStringLiteral("alice");
    QString path = dir + QStringLiteral("config.ini");
    if (file == QLatin1String("a login's settings file")) {
        QVERIFY(writeFixture(path, "[account]\nlogin=1\nloginid=alice\n"));
        path = dir + login + QStringLiteral("/config.ini");
    } else if (file == QLatin1String("server.ini")) {
        path = dir + QStringLiteral("server.ini");
    } else if (file == QLatin1String("the scheme list")) {
        path = dir + QStringLiteral("SpFileSchemeList.ini");
    }
    struct Read {
        int fontSize;
        QString url;
        bool loggedIn;
        QString settingsPath;
    };
    const auto read = [](const Config& store) {
        return Read{store.GetPanelFontsize(), store.GetServerUrl(), Config::IsLogin(), Config::configFilePath()};
    };
    QFile::remove(path);
    const Read missing = read(Config());
    QVERIFY(notafile::Make(path, kind));

    Config store;
    const Read found = read(store);
    QCOMPARE(found.fontSize, missing.fontSize);
    QCOMPARE(found.url, missing.url);
    QCOMPARE(found.loggedIn, missing.loggedIn);
    QCOMPARE(found.settingsPath, missing.settingsPath);
    const QString why = QStringLiteral("“%1”已被其他东西占用，不是普通文件").arg(path);
    // What is wrong with a save that must fail with `why`, said by `store`.
    const auto refused = [&why](bool saved, const Config& said) {
        return saved ? QStringLiteral("saved")
                     : said.SaveFailure() == why ? QString() : QStringLiteral("said: ") + said.SaveFailure();
    };
    const Config& process = *Config::Instance();  // keeps the login state's outcome
    QStringList wrong;
    if (file == QLatin1String("the state file")) {
        wrong << refused(Config::SetLoginId(login), process);
        wrong << refused(Config::SetIsLogin(1), process);
        store.SetPanelFontsize(20);
        wrong << refused(store.SaveConfig(), store);
        wrong << refused(Config::SetIsLogin(0), process);
    } else if (file == QLatin1String("a login's settings file")) {
        store.SetPanelFontsize(20);
        wrong << refused(store.SaveConfig(), store);
        wrong << refused(store.SaveWordlibConfig(), store);
        wrong << refused(store.SavePhraseConfig(), store);
    } else if (file == QLatin1String("server.ini")) {
        store.set_domain(QStringLiteral("https"), QStringLiteral("127.0.0.9"), 8443);
        wrong << (store.SaveLocalServerAddr() ? QStringLiteral("saved") : QString());
        wrong << (store.SetCurrentClientType(QStringLiteral("public")) ? QStringLiteral("saved") : QString());
        const QString log = QString::fromUtf8(TestEnv::readFile(dir + QStringLiteral("config_tools.log")));
        wrong << (log.contains(QStringLiteral("cannot read %1: it is not a regular file").arg(path))
                      ? QString()
                      : QStringLiteral("the log says nothing of it"));
    } else {
        wrong << refused(store.AddOrDeleteTheSpScheme(QStringLiteral("yours"), true), store);
    }
    wrong.removeAll(QString());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    QCOMPARE(notafile::What(path), kind);
    QCOMPARE(QDir(QFileInfo(path).path()).entryList({QFileInfo(path).fileName() + QLatin1Char('*')},
                                                    QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList{QFileInfo(path).fileName()});
}

// A FIFO put in the file's place after the writer read it: the save is
// refused with the reason, waits for nobody, and the FIFO stays.
void TestConfigStore::settingsFileNotAFileSinceItsReadIsLeft()
{
    const QString path = settingsPath();
    QVERIFY(writeFixture(path, "[basic]\nskinfont=1\n"));
    SettingsFile file(path);
    file.setValue(QStringLiteral("basic/skinfont"), 2);
    SettingsFault fifo(SettingsFault::Kind::Fifo, path);
    QVERIFY(fifo.active());
    QVERIFY(!file.save());
    QCOMPARE(CoreReasonText::Replace(file.reason(), file.reasonPath()),
             SettingsFault::Why(SettingsFault::Kind::Fifo, path));
    QCOMPARE(notafile::What(path), QStringLiteral("FIFO"));
}

// Every read sees the file as it is then: also where a file of the same
// size and time of change was read before, elsewhere or at its path
// (QSettings takes such a file for the one it read); and whatever the
// process may write.
void TestConfigStore::readerReadsEveryFileAfresh()
{
    const QString first = TestEnv::tmpDir() + QStringLiteral("/fresh/first.ini");
    const QString second = TestEnv::tmpDir() + QStringLiteral("/fresh/second.ini");
    QVERIFY(TestEnv::writeFile(first, "[a]\nk=1\n"));
    QVERIFY(TestEnv::writeFile(second, "[b]\nk=2\n"));
    const QDateTime time = QFileInfo(first).lastModified();
    for (const QString& path : {first, second}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    QCOMPARE(SettingsReader(first)->allKeys(), QStringList{QStringLiteral("a/k")});
    QCOMPARE(SettingsReader(second)->allKeys(), QStringList{QStringLiteral("b/k")});
    // Replaced as every writer replaces a settings file.
    QVERIFY(::rename(QFile::encodeName(second).constData(), QFile::encodeName(first).constData()) == 0);
    QCOMPARE(SettingsReader(first)->allKeys(), QStringList{QStringLiteral("b/k")});
    // Nothing is written for a read: a file-size limit (as small as a fault
    // test's) keeps no file from being read.
    QVERIFY(TestEnv::writeFile(second, "[account]\nlogin=1\nloginid=" + QByteArray(64, 'x') + "\n"));
    FileSizeLimit limit(16);
    QCOMPARE(SettingsReader(second)->value(QStringLiteral("account/loginid")).toString(), QString(64, QLatin1Char('x')));
}

// A long-lived program reads files that other programs replace again and
// again: every read is a new file to the reader, and the reads must not use
// up the process's descriptors.
void TestConfigStore::readerTakesNoMoreDescriptorsOverTime()
{
    const QString path = TestEnv::tmpDir() + QStringLiteral("/replaced/state.ini");
    const QString next = path + QStringLiteral(".new");
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &before) == 0);
    rlimit few = before;
    few.rlim_cur = 64;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &few) == 0);
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    bool allRead = true;
    for (int i = 0; i < 500 && allRead; ++i) {
        QVERIFY(TestEnv::writeFile(next, "[a]\nk=" + QByteArray::number(i) + "\n"));
        QFile file(next);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(start.addSecs(i), QFileDevice::FileModificationTime));
        file.close();
        // Each file is kept, so that no file takes the number of a file
        // read before (a file system may give a gone file's number again).
        const QString kept = path + QStringLiteral(".%1").arg(i);
        QVERIFY(::link(QFile::encodeName(next).constData(), QFile::encodeName(kept).constData()) == 0);
        QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0);
        allRead = SettingsReader(path)->value(QStringLiteral("a/k")).toInt() == i;
    }
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &before) == 0);
    QVERIFY(allRead);
}

QTEST_GUILESS_MAIN(TestConfigStore)
#include "tst_configstore.moc"
