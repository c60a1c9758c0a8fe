// The shuangpin scheme model, the scheme text editor's own check, and the
// ten built-in scheme files read by both.
#include "config.h"
#include "messagecapture.h"
#include "spschememodel.h"
#include "spschemetextchecker.h"
#include "syllabletable.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtTest>

#include <unistd.h>

namespace {

// A complete scheme: every required part, v left out.
const char kCompleteScheme[] =
    "[Initial]\nzh=V\nch=I\nsh=U\n"
    "[Final]\n"
    "ai=L\nan=J\nang=H\nao=K\nei=W\nen=F\neng=G\ner=R\nia=X\nian=M\niang=D\niao=C\nie=Y\n"
    "in=B\ning=;\niong=S\niu=Q\nong=S\nou=P\nua=X\nuai=Y\nuan=R\nuang=D\nue=T\nui=V\nun=N\n"
    "uo=Z\nve=T\n"
    "[ZeroFinal]\na=AA\n";

// Returns a path under the test's temporary schemes directory and creates that directory on each
// call. An existing file at the path is left alone, so callers that need a fresh file remove it
// themselves. An empty name yields the directory itself with a trailing slash.
QString FreshPath(const QString& name)
{
    const QString dir = TestEnv::tmpDir() + QStringLiteral("/schemes");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

QString WriteScheme(const QString& name, const QByteArray& text)
{
    const QString path = FreshPath(name);
    // The file is removed first, so each row starts from a file that holds only the given text.
    QFile::remove(path);
    // A failed write ends the whole run through qFatal rather than failing one row, since no later
    // check in the row could mean anything.
    if (!TestEnv::writeFile(path, text))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QStringList ToList(const QVector<QString>& keys)
{
    // QCOMPARE needs both sides to be one type, so the model's QVector becomes the QStringList
    // that the data rows hold.
    return QStringList(keys.begin(), keys.end());
}

// "a=b ..." as pairs, in the order written.
QList<QPair<QString, QString>> Pairs(const QString& assignments)
{
    QList<QPair<QString, QString>> pairs;
    // Splitting on blanks with empty parts skipped makes an empty string yield no pairs. Each pair
    // splits at its first '=', so "ing=;" gives ing and ";".
    for (const QString& pair : assignments.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        pairs.append({pair.left(equals), pair.mid(equals + 1)});
    }
    return pairs;
}

// "a=b" assignments applied in order.
void Assign(SpSchemeModel& model, const QString& assignments)
{
    // Assignments run left to right, so a later one for the same part wins. "-" clears a part:
    // "ai=L ai=-" leaves ai with an empty key.
    for (const auto& pair : Pairs(assignments))
        model.SetSyllableAndKeypair(pair.first, pair.second);
}

// "part=KEY ..." as a map.
QMap<QString, QString> Layout(const QString& assignments)
{
    QMap<QString, QString> map;
    // QMap keeps one value per part and sorts by part, so comparing it with a model map ignores
    // the order written.
    for (const auto& pair : Pairs(assignments))
        map.insert(pair.first, pair.second);
    return map;
}

// Codes that a published layout gives to two syllables, kept as published.
QMap<QString, QSet<QString>> PublishedSharedCodes(const QString& scheme, const SpSchemeModel& model)
{
    // With uo on O, lo types L and then the bare final o on O, while luo types L and then uo's key
    // O, so both land on LO.
    QMap<QString, QSet<QString>> shared;
    if (model.FinalMap().value("uo") == QLatin1String("O"))
        shared.insert(QStringLiteral("LO"), {"lo", "luo"});
    // The exemption is keyed by scheme name, so it covers only this built-in file: dia and den
    // both come out as DK, and lia and len as LK.
    if (scheme == QStringLiteral("蓝天双拼")) {  // ia and en share K
        shared.insert(QStringLiteral("DK"), {"dia", "den"});
        shared.insert(QStringLiteral("LK"), {"lia", "len"});
    }
    return shared;
}

QString BuiltInPath(const QString& name)
{
    // No separator is added here, so the directory string is used exactly as Config returns it.
    return Config::GetSPFileDir() + name + QStringLiteral(".ini");
}

// One pinyin syllable split into what a scheme types.
struct Split {
    // Empty for syllables that start with a, e or o.
    QString initial;
    QString final;
};

// zh, ch and sh are tried before the one-letter rule, so "zhang" splits as zh+ang and not z+hang.
// A syllable starting with a, e or o has no initial ("ang" gives ""+"ang"). Any other first letter
// is the initial: "yue" gives y+ue and "lv" gives l+v. The syllable must not be empty, because
// at(0) is read.
Split SplitSyllable(const QString& syllable)
{
    for (const char* initial : {"zh", "ch", "sh"}) {
        if (syllable.startsWith(QLatin1String(initial)))
            return {QLatin1String(initial), syllable.mid(2)};
    }
    if (!QStringLiteral("aeo").contains(syllable.at(0)))
        return {syllable.left(1), syllable.mid(1)};
    return {QString(), syllable};
}

// The same syllable written two ways (ju/jv, jue/jve, lue/lve) is one.
QString Canonical(const Split& s)
{
    QString final = s.final;
    // contains() is true for an empty string, so the isEmpty test keeps syllables without an
    // initial out of this rewrite. A two-letter initial never matches.
    if (QStringLiteral("jqxy").contains(s.initial) && !s.initial.isEmpty()) {
        // After j, q, x and y, v and u are one sound, so "jv" becomes "ju" and "qve" becomes
        // "que".
        if (final == QLatin1String("v"))
            final = QStringLiteral("u");
        if (final == QLatin1String("ve"))
            final = QStringLiteral("ue");
    }
    // After l and n, ue is rewritten to ve, so "lue" and "lve" count as one syllable.
    if ((s.initial == QLatin1String("l") || s.initial == QLatin1String("n")) && final == QLatin1String("ue"))
        final = QStringLiteral("ve");
    return s.initial + final;
}

// The two keys that type `s`, checked against what the key caps show;
// empty with a reason when the scheme cannot type it.
QString CodeOf(const SpSchemeModel& model, const Split& s, QString* why)
{
    // Syllables without an initial are typed by their whole two-key code from [ZeroFinal]. A
    // missing entry gives an empty code, which fails the size test.
    if (s.initial.isEmpty()) {
        const QString code = model.ZeroFinalMap().value(s.final);
        if (code.size() != 2 || !SpSchemeModel::Keys().contains(code.left(1)) || !SpSchemeModel::Keys().contains(code.mid(1)))
            *why = QStringLiteral("no zero-final code");
        // The code is returned only if why is still empty, so callers must pass an empty string.
        return why->isEmpty() ? code : QString();
    }
    // Only zh, ch and sh take a key from the scheme. A one-letter initial is typed on its own
    // letter, e.g. "b" on B.
    const QString initialKey = s.initial.size() == 2 ? model.InitialMap().value(s.initial) : s.initial.toUpper();
    // The key must show the initial on its cap: with zh=V, KeyEntry("V").conStr is "zh". An
    // unmapped initial, or one that no cap shows, fails here.
    if (model.KeyEntry(initialKey).conStr != s.initial) {
        *why = QStringLiteral("no key shows initial ") + s.initial;
        return QString();
    }
    QString finalKey = model.FinalMap().value(s.final);
    // A one-letter final that the scheme does not map, such as a in "ba", is typed on its own
    // letter.
    if (finalKey.isEmpty() && s.final.size() == 1)
        finalKey = s.final.toUpper();
    // The O key lists no final (its vowSet is empty), so final o is accepted only on O itself.
    // Every other final must be listed on its key's cap.
    const bool shown = s.final == QLatin1String("o") ? finalKey == QLatin1String("O")
                                                     : model.KeyEntry(finalKey).vowSet.contains(s.final);
    // The key must also be one of the model's keys, which rejects values such as "x" that still
    // get an entry. Example: zhang with zh=V and ang=H comes out as VH.
    if (!shown || !SpSchemeModel::Keys().contains(finalKey)) {
        *why = QStringLiteral("no key shows final ") + s.final;
        return QString();
    }
    return initialKey + finalKey;
}

} // namespace

// Qt Test runs each private slot as a test function, and a slot named X_data supplies the rows
// that X is run once for.
class SpSchemeModelTest : public QObject {
    Q_OBJECT

private slots:
    void emptyKeyTable();
    void availableKeys_data();
    void availableKeys();
    void completeness_data();
    void completeness();
    void readingFollowsIniRules();
    void failedReadKeepsWhatWasRead_data();
    void failedReadKeepsWhatWasRead();
    void savedFileIsExact();
    void semicolonKeyRoundTrip();
    void saveRefusals_data();
    void saveRefusals();
    void copiesAreIndependent();

    void builtInSchemes_data();
    void builtInSchemes();
    void publishedLayouts_data();
    void publishedLayouts();

    void textCheck_data();
    void textCheck();
    void textCheckSavedText();
};

void SpSchemeModelTest::emptyKeyTable()
{
    SpSchemeModel model;
    // 1 reports an incomplete scheme and 0 a complete one, as the completeness rows show.
    QCOMPARE(model.CheckSPPlan(), 1);
    // Q shows its own consonant, the vowel keys A, E, I, U and V show only their own vowel, and O
    // shows consonant o with no final. ";" has no entry until a part is put on it.
    QCOMPARE(model.KeyEntry("Q").conStr, QStringLiteral("q"));
    QCOMPARE(model.KeyEntry("O").conStr, QStringLiteral("o"));
    QVERIFY(model.KeyEntry("O").vowSet.isEmpty());
    for (const char* vowel : {"A", "E", "I", "U", "V"}) {
        QVERIFY(model.KeyEntry(vowel).conStr.isEmpty());
        QCOMPARE(model.KeyEntry(vowel).vowSet, QSet<QString>{QString::fromLatin1(vowel).toLower()});
    }
    QVERIFY(!model.KeyTable().contains(";"));

    // Putting an initial on a vowel key adds it as that key's consonant, and the key keeps its own
    // vowel.
    model.SetSyllableAndKeypair("zh", "V");
    QCOMPARE(model.KeyEntry("V").conStr, QStringLiteral("zh"));
    QCOMPARE(model.KeyEntry("V").vowSet, QSet<QString>{"v"});
    // "-" leaves an entry with an empty key, and the key loses the part.
    model.SetSyllableAndKeypair("ai", "L");
    QVERIFY(model.KeyEntry("L").vowSet.contains("ai"));
    model.SetSyllableAndKeypair("ai", "-");
    QVERIFY(model.FinalMap().contains("ai"));
    QVERIFY(model.FinalMap().value("ai").isEmpty());
    QVERIFY(!model.KeyEntry("L").vowSet.contains("ai"));
}

void SpSchemeModelTest::availableKeys_data()
{
    QTest::addColumn<QString>("assignments");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QStringList>("expected");

    // "-" always comes first, and the other keys follow the order of SpSchemeModel::Keys().
    const QStringList allKeys = QStringList{"-"} + SpSchemeModel::Keys();
    QStringList withoutA = allKeys;
    withoutA.removeAll("A");
    // An initial goes only on a key with no consonant of its own, which on an empty scheme means
    // just the five vowel keys.
    QTest::newRow("zh on an empty scheme") << "" << "zh" << QStringList{"-", "A", "E", "I", "U", "V"};
    QTest::newRow("ch once zh is on V") << "zh=V" << "ch" << QStringList{"-", "A", "E", "I", "U"};
    QTest::newRow("zh keeps its own key") << "zh=V" << "zh" << QStringList{"-", "A", "E", "I", "U", "V"};
    QTest::newRow("a final on an empty scheme") << "" << "ai" << allKeys;
    // A key holding three finals, as A does here, is still offered for one of those finals but not
    // for a fourth. The same three finals on L, a consonant key, do not take L out.
    QTest::newRow("a full key for a final it holds") << "ai=A an=A ang=A" << "an" << allKeys;
    QTest::newRow("a full key for another final") << "ai=A an=A ang=A" << "ao" << withoutA;
    QTest::newRow("three finals do not fill a consonant key") << "ai=L an=L ang=L" << "ao" << allKeys;
    // Text that is not a part, including a vowel's own letter, is offered only "-".
    QTest::newRow("empty text") << "" << "" << QStringList{"-"};
    QTest::newRow("not a part") << "" << "xx" << QStringList{"-"};
    QTest::newRow("a vowel's own letter") << "" << "a" << QStringList{"-"};
}

void SpSchemeModelTest::availableKeys()
{
    QFETCH(QString, assignments);
    QFETCH(QString, part);
    QFETCH(QStringList, expected);
    SpSchemeModel model;
    Assign(model, assignments);
    // The lists are compared in order, so the order of keys is checked too.
    QCOMPARE(ToList(model.GetSyllableAvailableKeys(part)), expected);
}

void SpSchemeModelTest::completeness_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("assignments");
    QTest::addColumn<int>("expected");

    const QByteArray complete(kCompleteScheme);
    // The 31 parts are three initials and twenty-eight finals; the zero final a=AA is also given.
    QTest::newRow("all 31 parts, no v") << complete << "" << 0;
    QTest::newRow("one final cleared") << complete << "uo=-" << 1;
    QTest::newRow("an initial cleared") << complete << "sh=-" << 1;
    QTest::newRow("v is never required") << complete << "v=-" << 0;
    QByteArray zeroOnly = complete;
    // Only the [Final] line "ai=L" is dropped. Appending "ai=AI" later puts it after the last
    // group header, so it lands in [ZeroFinal] and still counts for ai.
    zeroOnly.replace("ai=L\n", "");
    QTest::newRow("ai missing") << zeroOnly << "" << 1;
    zeroOnly += "ai=AI\n";
    QTest::newRow("ai only in [ZeroFinal]") << zeroOnly << "" << 0;
    QTest::newRow("empty scheme") << QByteArray() << "" << 1;
}

void SpSchemeModelTest::completeness()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, assignments);
    QFETCH(int, expected);
    // The test owns the model through unique_ptr. The assignments run after the file is read, so
    // they change what was read.
    std::unique_ptr<SpSchemeModel> model(SpSchemeModel::CreateSpSchemeMoel(true, WriteScheme("c.ini", file)));
    Assign(*model, assignments);
    QCOMPARE(model->CheckSPPlan(), expected);
}

void SpSchemeModelTest::readingFollowsIniRules()
{
    // Case matters in group headers, so [initial] is not [Initial]: its zh=V is dropped, like the
    // one before any group, and [Other] is skipped too. Blanks around part and value are trimmed.
    // A ";" after a value's first character starts a comment, so "A;" reads as A, ";O" as ";", and
    // "  ai = ;" as ";". Part names stay as written, so AI and foo are kept.
    const QString path = WriteScheme("rules.ini",
        "zh=A\n"                         // before any group
        "; a comment\n"
        "[initial]\nzh=V\n"              // another group: case matters
        "[Final]\n  ai = ;\nan = J ; trailing comment\nAI=x\nfoo=Q\n"
        "[Other]\nao=K\n"
        "[ZeroFinal]\na=A;\no=;O\ne=EE\n");
    std::unique_ptr<SpSchemeModel> model(SpSchemeModel::CreateSpSchemeMoel(true, path));
    QVERIFY(model->InitialMap().isEmpty());
    const QMap<QString, QString> finals{{"ai", ";"}, {"an", "J"}, {"AI", "x"}, {"foo", "Q"}};
    QCOMPARE(model->FinalMap(), finals);
    const QMap<QString, QString> zero{{"a", "A"}, {"o", ";"}, {"e", "EE"}};
    QCOMPARE(model->ZeroFinalMap(), zero);
    QVERIFY(model->KeyEntry(";").vowSet.contains("ai"));
    // A value that matches no key cap gets an entry no cap shows.
    QVERIFY(model->KeyEntry("x").vowSet.contains("AI"));

    // A path with no file gives empty maps but still the default key table.
    std::unique_ptr<SpSchemeModel> missing(SpSchemeModel::CreateSpSchemeMoel(true, FreshPath("absent.ini")));
    QVERIFY(missing->FinalMap().isEmpty());
    QCOMPARE(missing->KeyEntry("B").conStr, QStringLiteral("b"));
}

// A file that cannot be read in full: the line is logged and the model
// holds the entries of the whole lines read before the failure.
void SpSchemeModelTest::failedReadKeepsWhatWasRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("initials");  // "part=KEY ..."
    // head is 15 bytes, and each row puts a ';' comment line of x's right after it.
    const qint64 limit = SpSchemeModel::kMostFileBytes;
    const QByteArray head("[Initial]\nzh=V\n");
    const QByteArray rest("ch=I\nsh=U\n[Final]\nai=L\n[ZeroFinal]\na=AA\n");
    const QByteArray overLimit(limit, 'x');
    // The comment line alone passes the limit, so nothing after zh=V is read.
    QTest::newRow("larger than any scheme") << head + ';' + overLimit + '\n' + rest << "zh=V";
    // The limit falls just after "ch=": no half line reads as ch on ";".
    const QByteArray padding(limit - head.size() - 2 - 3, 'x');
    QTest::newRow("cut inside an entry") << head + ';' + padding + '\n' + rest + overLimit << "zh=V";
    // Two bytes less padding ends the comment line at limit - 5, so "ch=I\n" is the last whole
    // line inside the limit and is kept.
    QTest::newRow("cut after an entry") << head + ';' + QByteArray(limit - head.size() - 2 - 5, 'x') + '\n' + rest
        + overLimit << "zh=V ch=I";
    // An empty initials column marks this row for the permission setup in the test.
    QTest::newRow("no read permission") << head + rest << "";
}

void SpSchemeModelTest::failedReadKeepsWhatWasRead()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, initials);
    const QString path = WriteScheme("broken.ini", file);
    // Only write permission is left, so opening the file for reading fails. root ignores
    // permissions, hence the skip.
    if (initials.isEmpty()) {
        if (::geteuid() == 0)
            QSKIP("root reads files without read permission");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }
    MessageCapture debug(QtDebugMsg);
    std::unique_ptr<SpSchemeModel> model(SpSchemeModel::CreateSpSchemeMoel(true, path));
    // Every row, whether cut or unreadable, logs the same single debug line.
    QCOMPARE(debug.texts(), QStringList{"Parser the ini file throw exception"});
    QCOMPARE(model->InitialMap(), Layout(initials));
    QVERIFY(model->FinalMap().isEmpty());
    QVERIFY(model->ZeroFinalMap().isEmpty());
    // With nothing read, V keeps its default empty consonant.
    QCOMPARE(model->KeyEntry("V").conStr, initials.isEmpty() ? QString() : QStringLiteral("zh"));
    // Read permission is given back so the file left in the directory can be read again.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void SpSchemeModelTest::savedFileIsExact()
{
    std::unique_ptr<SpSchemeModel> model(
        SpSchemeModel::CreateSpSchemeMoel(true, WriteScheme("base.ini", QByteArray(kCompleteScheme) + "foo=Q\n")));
    // v is added, and iu and ou are cleared and set again, so any order tied to when parts were
    // set would show in the file.
    model->SetSyllableAndKeypair("v", "Y");
    model->SetSyllableAndKeypair("iu", "-");
    model->SetSyllableAndKeypair("iu", "Q");
    model->SetSyllableAndKeypair("ou", "-");
    model->SetSyllableAndKeypair("ou", "P");
    const QString path = FreshPath("saved.ini");
    QFile::remove(path);
    QCOMPARE(model->SaveSPConfigToFile(path), 0);
    // Each group comes out sorted by part (ch, sh, zh; v between uo and ve) after a fixed first
    // line. foo was read in [ZeroFinal] because it followed that header, and it is written back
    // there.
    const QByteArray expected =
        ";Tessel双拼自定义方案\n"
        "[Initial]\nch=I\nsh=U\nzh=V\n"
        "[Final]\n"
        "ai=L\nan=J\nang=H\nao=K\nei=W\nen=F\neng=G\ner=R\nia=X\nian=M\niang=D\niao=C\nie=Y\n"
        "in=B\ning=;\niong=S\niu=Q\nong=S\nou=P\nua=X\nuai=Y\nuan=R\nuang=D\nue=T\nui=V\nun=N\n"
        "uo=Z\nv=Y\nve=T\n"
        "[ZeroFinal]\na=AA\nfoo=Q\n";
    QCOMPARE(TestEnv::readFile(path), expected);
    // Nothing but the file itself is left in the directory.
    QCOMPARE(QDir(FreshPath(QString())).entryList({".saved*", "*.tmp*"}, QDir::Files | QDir::Hidden), QStringList());
}

void SpSchemeModelTest::semicolonKeyRoundTrip()
{
    std::unique_ptr<SpSchemeModel> model(
        SpSchemeModel::CreateSpSchemeMoel(true, WriteScheme("semi.ini", kCompleteScheme)));
    // ";" is a real key here even though it also starts comments. The saved line must read
    // "ing=;", and reading it back must give equal maps.
    QCOMPARE(model->FinalMap().value("ing"), QStringLiteral(";"));
    const QString path = FreshPath("semi-out.ini");
    QFile::remove(path);
    QCOMPARE(model->SaveSPConfigToFile(path), 0);
    QVERIFY(TestEnv::readFile(path).contains("\ning=;\n"));
    std::unique_ptr<SpSchemeModel> again(SpSchemeModel::CreateSpSchemeMoel(true, path));
    QCOMPARE(again->FinalMap(), model->FinalMap());
    QCOMPARE(again->InitialMap(), model->InitialMap());
    QCOMPARE(again->ZeroFinalMap(), model->ZeroFinalMap());
}

void SpSchemeModelTest::saveRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected");
    // The codes seen are 0 for saved, 1 for a refused path and 2 for an incomplete scheme.
    QTest::newRow("existing file, complete scheme") << "existing" << 1;
    QTest::newRow("dangling symlink at the path") << "symlink" << 1;
    QTest::newRow("incomplete scheme") << "incomplete" << 2;
    QTest::newRow("directory cannot be made") << "blocked" << 1;
    QTest::newRow("missing directory chain is made") << "chain" << 0;
}

void SpSchemeModelTest::saveRefusals()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    std::unique_ptr<SpSchemeModel> model(
        SpSchemeModel::CreateSpSchemeMoel(true, WriteScheme("complete.ini", kCompleteScheme)));
    // Each row clears what an earlier run of the same kind left: the directory or file at root,
    // and the .ini path.
    const QString root = FreshPath(kind);
    QDir(root).removeRecursively();
    QFile::remove(root);
    QString path = root + QStringLiteral(".ini");
    QFile::remove(path);
    if (kind == QLatin1String("existing")) {
        QVERIFY(TestEnv::writeFile(path, "keep me"));
    } else if (kind == QLatin1String("symlink")) {
        // The link points at a path that does not exist, so a save through it would create the
        // target.
        QVERIFY(QFile::link(root + QStringLiteral("-target"), path));
    } else if (kind == QLatin1String("incomplete")) {
        model->SetSyllableAndKeypair("ua", "-");
    } else if (kind == QLatin1String("blocked")) {
        // A file standing where the directory must go makes root/x.ini impossible to create.
        QVERIFY(TestEnv::writeFile(root, "a file where a directory should be"));
        path = root + QStringLiteral("/x.ini");
    } else if (kind == QLatin1String("chain")) {
        // Two missing levels, a and b, must both be made.
        path = root + QStringLiteral("/a/b/x.ini");
    }
    QCOMPARE(model->SaveSPConfigToFile(path), expected);
    // A refused save leaves the existing file's text as it was.
    if (kind == QLatin1String("existing"))
        QCOMPARE(TestEnv::readFile(path), QByteArray("keep me"));
    if (kind == QLatin1String("symlink"))
        QVERIFY(!QFile::exists(root + QStringLiteral("-target")));
    if (kind == QLatin1String("incomplete"))
        QVERIFY(!QFile::exists(path));
    if (kind == QLatin1String("chain"))
        QVERIFY(TestEnv::readFile(path).startsWith(";Tessel双拼自定义方案\n[Initial]\n"));
}

void SpSchemeModelTest::copiesAreIndependent()
{
    SpSchemeModel original;
    original.SetSyllableAndKeypair("zh", "V");
    // Both the copy constructor and assignment are checked before the original changes, and
    // neither copy may see that change.
    SpSchemeModel copy(original);
    SpSchemeModel assigned;
    assigned = original;
    original.SetSyllableAndKeypair("zh", "A");
    QCOMPARE(copy.KeyEntry("V").conStr, QStringLiteral("zh"));
    QCOMPARE(assigned.InitialMap().value("zh"), QStringLiteral("V"));
    // Moving zh to A in the original must not reach the copy's A key.
    QVERIFY(copy.KeyEntry("A").conStr.isEmpty());
}

void SpSchemeModelTest::builtInSchemes_data()
{
    QTest::addColumn<QString>("name");
    // One row per default scheme, named after it.
    for (const QString& name : Config::GetDefaultSPSchemeList())
        QTest::newRow(qPrintable(name)) << name;
}

// Every built-in file: complete, read alike by the model and the editor's
// check, and every syllable of the syllable table typed with two keys that
// no other syllable shares.
void SpSchemeModelTest::builtInSchemes()
{
    QFETCH(QString, name);
    const QString path = BuiltInPath(name);
    bool ok = false;
    const QString text = QString::fromUtf8(TestEnv::readFile(path, &ok));
    QVERIFY2(ok, qPrintable(path));
    // The user sees the file in the scheme text editor: the scheme only,
    // no notes (where a layout comes from is told in README-shuangpin.md).
    const QRegularExpression comment(QStringLiteral("^;.*$"), QRegularExpression::MultilineOption);
    QVERIFY2(!comment.match(text).hasMatch(), qPrintable(comment.match(text).captured()));
    std::unique_ptr<SpSchemeModel> model(SpSchemeModel::CreateSpSchemeMoel(true, path));
    QCOMPARE(model->CheckSPPlan(), 0);

    SpSchemeTextChecker checker;
    // The file text serves as both the loaded and the edited text, so it must pass as if opened
    // and saved unchanged.
    QVERIFY2(checker.Check(text, text), qPrintable(checker.ErrorMessage()));
    const QMap<QString, QString>* maps[] = {&model->InitialMap(), &model->FinalMap(), &model->ZeroFinalMap()};
    // Section indexes 0, 1 and 2 are cast to KEY_TYPE and matched in that order with the initial,
    // final and zero-final maps, so the editor's reading of each group must equal the model's.
    for (int section = 0; section < 3; ++section) {
        QMap<QString, QString> seen;
        for (const tagKeyMap& entry : checker.Entries(KEY_TYPE(section)))
            seen.insert(entry.Part(), entry.Key());
        QCOMPARE(seen, *maps[section]);
    }
    // These twelve syllables start with a, e or o and are typed only through [ZeroFinal].
    for (const char* zero : {"a", "ai", "an", "ang", "ao", "e", "ei", "en", "eng", "er", "o", "ou"})
        QVERIFY2(model->ZeroFinalMap().value(zero).size() == 2, qPrintable(zero));

    QMap<QString, QSet<QString>> byCode;
    for (const wl::tagSYLLABLEMAP& row : wl::g_syllable_map) {
        const QString syllable = QString::fromLatin1(row.pinyin);
        if (!syllable.contains(QRegularExpression("[aeiouv]")))
            continue;  // a bare initial, typed for abbreviations only
        const Split split = SplitSyllable(syllable);
        QString why;
        const QString code = CodeOf(*model, split, &why);
        // why names the part that no key shows, and the message puts the syllable in front of it.
        QVERIFY2(why.isEmpty(), qPrintable(syllable + QStringLiteral(": ") + why));
        // The canonical form keeps ju and jv, two spellings of one sound, from counting as two
        // syllables on one code.
        byCode[code].insert(Canonical(split));
    }
    // Published layouts may give one code to two syllables (all that put uo
    // on O share LO between lo and luo); nothing else may.
    const QMap<QString, QSet<QString>> shared = PublishedSharedCodes(name, *model);
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
        // An exemption holds only when the code's syllables equal the published pair exactly, so a
        // third syllable on LO still fails.
        if (shared.contains(it.key()) && it.value() == shared.value(it.key()))
            continue;
        QVERIFY2(it.value().size() == 1, qPrintable(it.key() + QStringLiteral(" types ") + it.value().values().join(',')));
    }
    // The first default scheme must neither put uo on O nor be 蓝天双拼, so it has no shared code at
    // all.
    if (name == Config::GetDefaultSPSchemeList().constFirst())
        QVERIFY(shared.isEmpty());
}

void SpSchemeModelTest::publishedLayouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");    // empty: not checked
    QTest::addColumn<QString>("finals");      // empty: not checked
    QTest::addColumn<QString>("zeroFinals");

    // The full 蓝天双拼 layout: ia and en both on K, and uo on O, give the shared codes that
    // builtInSchemes exempts.
    QTest::newRow("蓝天双拼") << QStringLiteral("蓝天双拼") << "zh=V ch=I sh=U"
        << "ai=D an=J ang=G ao=C ei=W en=K eng=Z ia=K ian=M iang=L iao=N ie=P in=X ing=F iong=S iu=T "
           "ong=S ou=R ua=Q uai=F uan=H uang=L ue=Y ui=V un=B uo=O v=V ve=Y"
        << "a=AA ai=AI an=AN ang=AG ao=AO e=EE ei=EI en=EN eng=EG er=ER o=OO ou=OU";
    // Only the zero-final codes of 自然码 are pinned; ang is AH there rather than AG.
    QTest::newRow("自然码 zero initials") << QStringLiteral("自然码") << QString() << QString()
        << "a=AA ai=AI an=AN ang=AH ao=AO e=EE ei=EI en=EN eng=EG er=ER o=OO ou=OU";
}

// The layouts as published, key for key.
void SpSchemeModelTest::publishedLayouts()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QFETCH(QString, finals);
    QFETCH(QString, zeroFinals);
    std::unique_ptr<SpSchemeModel> model(SpSchemeModel::CreateSpSchemeMoel(true, BuiltInPath(name)));
    // The whole map is compared, so an extra part in the file fails as well as a wrong key.
    if (!initials.isEmpty())
        QCOMPARE(model->InitialMap(), Layout(initials));
    if (!finals.isEmpty())
        QCOMPARE(model->FinalMap(), Layout(finals));
    QCOMPARE(model->ZeroFinalMap(), Layout(zeroFinals));
}

void SpSchemeModelTest::textCheck_data()
{
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("message");  // empty: valid

    // Each expected message has one line per kind of error, with the parts joined by commas before
    // the colon. "all four kinds" shows the order: missing, wrong value, given twice, illegal.
    const QString zhAi = QStringLiteral("[Initial]\nzh=V\n[Final]\nai=L\n");
    QTest::newRow("unchanged") << zhAi << zhAi << "";
    // A part of the loaded file that disappears from the edited text is reported as missing.
    QTest::newRow("line deleted") << zhAi << "[Initial]\n[Final]\nai=L\n" << "zh: 键值未配置！\n";
    // For parts of the loaded file, an empty value counts as missing for an initial but as a wrong
    // value for a final.
    QTest::newRow("empty initial of the file") << zhAi << "[Initial]\nzh=\n[Final]\nai=L\n" << "zh: 键值未配置！\n";
    QTest::newRow("empty final of the file") << zhAi << "[Initial]\nzh=V\n[Final]\nai=\n" << "ai: 键值配置错误！\n";
    // Parts new to the text that have empty values are reported as missing in every group, listed
    // together on one line.
    QTest::newRow("empty value of a new part") << zhAi << zhAi + "an=\n[ZeroFinal]\na=\n"
                                              << "an,a: 键值未配置！\n";
    QTest::newRow("part in capitals") << zhAi << zhAi + "[Initial]\nZH=V\n" << "ZH: 非法！\n";
    // The blank stays in the part name, so "zh " is illegal.
    QTest::newRow("blank before =") << zhAi << zhAi + "[Initial]\nzh =V\n" << "zh : 非法！\n";
    // A part unknown to the checker is allowed when the loaded file already had it.
    QTest::newRow("unknown part of the loaded file") << "[Final]\nfoo=Q\n" << "[Final]\nfoo=W\n" << "";
    // A zero final needs two keys, and ";" counts as a key.
    QTest::newRow("zero final of one key") << "" << "[ZeroFinal]\na=A\n" << "a: 键值配置错误！\n";
    QTest::newRow("zero final of two semicolons") << "" << "[ZeroFinal]\na=;;\n" << "";
    // A final takes exactly one key, which may be a letter or ";" but not a digit.
    QTest::newRow("two keys in a final") << "" << "[Final]\nai=LL\n" << "ai: 键值配置错误！\n";
    QTest::newRow("digit as key") << "" << "[Final]\nai=1\n" << "ai: 键值配置错误！\n";
    QTest::newRow("given twice") << zhAi << zhAi + "ai=K\n" << "ai: 重复配置！\n";
    // When a second line for ai has a bad value, it is reported as a wrong value and not as a
    // repeat.
    QTest::newRow("legal then illegal") << zhAi << zhAi + "ai=KK\n" << "ai: 键值配置错误！\n";
    // Lines with no "=" or with two are skipped rather than reported.
    QTest::newRow("lines without one = ignored") << zhAi << zhAi + "nonsense\nan=J=K\n" << "";
    QTest::newRow("part before any section") << "" << "zh=V\n[Initial]\nch=I\n" << "zh: 非法！\n";
    // With nothing loaded, parts absent from the edited text are not asked for.
    QTest::newRow("missing file, partial text") << "" << "[Final]\nai=L\n" << "";
    QTest::newRow("all four kinds") << zhAi + "an=J\nao=K\n"
                                    << "[Initial]\n[Final]\nai=LL\nan=J\nan=J\nao=K\nxx=Q\nyy=R\n"
                                    << "zh: 键值未配置！\nai: 键值配置错误！\nan: 重复配置！\nxx,yy: 非法！\n";

    const QStringList zero{"a", "ai", "an", "ang", "ao", "e", "ei", "en", "eng", "er", "o", "ou"};
    QString twelve = QStringLiteral("[ZeroFinal]\n");
    for (const QString& part : zero)
        twelve += part + QStringLiteral("=AA\n");
    // The list of missing parts breaks after ten names, so o and ou go on a second line.
    QTest::newRow("twelve missing") << twelve << "[ZeroFinal]\n"
                                    << "a,ai,an,ang,ao,e,ei,en,eng,er,\no,ou: 键值未配置！\n";
}

void SpSchemeModelTest::textCheck()
{
    QFETCH(QString, loaded);
    QFETCH(QString, edited);
    QFETCH(QString, message);
    SpSchemeTextChecker checker;
    // Check must return true exactly when no message is expected.
    QCOMPARE(checker.Check(loaded, edited), message.isEmpty());
    QCOMPARE(checker.ErrorMessage(), message);
}

void SpSchemeModelTest::textCheckSavedText()
{
    SpSchemeTextChecker checker;
    // The edited text mixes the groups and adds a blank line, a comment and a line without "=".
    const QString loaded = QStringLiteral(";mine\n[Final]\nua=X\nai=L\n[Initial]\nzh=V\n[ZeroFinal]\na=AA\n");
    const QString edited = QStringLiteral("[ZeroFinal]\na=OA\n\n;note\n[Initial]\nch=I\nzh=V\n[Final]\nai=L\nua=W\nno line\n");
    QVERIFY2(checker.Check(loaded, edited), qPrintable(checker.ErrorMessage()));
    // SavedText starts with a fixed first line and writes the groups in Initial, Final, ZeroFinal
    // order. Loaded parts keep their loaded order with the edited values (ua=W), new parts follow
    // them (ch=I), comments and stray lines are dropped, and its own comment line is added in
    // [ZeroFinal].
    QCOMPARE(checker.SavedText(),
             QStringLiteral(";Tessel双拼自定义方案!请不要编辑本行\n[Initial]\nzh=V\nch=I\n[Final]\nua=W\nai=L\n"
                            "[ZeroFinal]\n;韵母单独成音时，键位对应关系\na=OA\n"));
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(SpSchemeModelTest)
#include "tst_spschememodel.moc"
