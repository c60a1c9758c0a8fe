// The keyboard view, the new-scheme dialog, the scheme manager and the
// scheme text editor, offscreen on their own session bus.
#include "busobserver.h"
#include "config.h"
#include "configbus.h"
#include "editspfiledlg.h"
#include "generalstyledefiner.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "modaldriver.h"
#include "newschemedlg.h"
#include "singlekey.h"
#include "spkeyboard.h"
#include "spschemeviewdlg.h"
#include "serverini.h"
#include "settingsfault.h"
#include "spschememodel.h"
#include "testenv.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// The scheme that init makes active before every test, and that the delete question and resets
// name as the default.
const QString kDefault = QStringLiteral("Tessel双拼");

// Ends in a slash so that names append directly; chopped(1) names the directory path itself, which
// init and the blocked row treat as a plain file.
QString UserDir()
{
    return TestEnv::configDir() + QStringLiteral("ini/");
}

// The same file that UserSchemeList reads and that init deletes before each test.
QString SchemeListPath()
{
    return TestEnv::configDir() + QStringLiteral("SpFileSchemeList.ini");
}

QString BuiltInText(const QString& name)
{
    // The text of a scheme installed under Config::GetSPFileDir, decoded as UTF-8.
    return QString::fromUtf8(TestEnv::readFile(Config::GetSPFileDir() + name + QStringLiteral(".ini")));
}

// A user scheme: the default layout, with `from` replaced by `to`.
void WriteUserScheme(const QString& name, const QString& from = QString(), const QString& to = QString())
{
    // Replaces every occurrence of `from`. A failed write fails the test, but because the check
    // sits in a helper it only returns from the helper, and the caller goes on.
    QString text = BuiltInText(kDefault);
    if (!from.isEmpty())
        text.replace(from, to);
    QVERIFY(TestEnv::writeFile(UserDir() + name + QStringLiteral(".ini"), text.toUtf8()));
}

QStringList UserSchemeList()
{
    // The keys of the [usersp] group are the listed user scheme names; a missing file gives an
    // empty list.
    QSettings list(TestEnv::configDir() + QStringLiteral("SpFileSchemeList.ini"), QSettings::IniFormat);
    list.beginGroup(QStringLiteral("usersp"));
    return list.childKeys();
}

template <typename T>
T* Child(QWidget* parent, const char* name)
{
    // The search is recursive through all descendants. A missing child aborts the whole test run
    // through qFatal, not just the current test.
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// What a key cap of `parent`'s own keyboard (not one of a child dialog)
// shows: "initial|final0|final1".
QString Cap(QWidget* parent, const char* key)
{
    // The parent itself, when it is the keyboard; otherwise only its direct children are searched,
    // so a keyboard inside a dialog the parent has open is never picked. A cap carrying zh and a
    // shows as "zh|a|".
    QWidget* keyboard = qobject_cast<SPKeyBoard*>(parent);
    if (!keyboard)
        keyboard = parent->findChild<SPKeyBoard*>(QString(), Qt::FindDirectChildrenOnly);
    if (!keyboard)
        qFatal("no keyboard");
    auto* cap = Child<SingleKey>(keyboard, key);
    return Child<QLabel>(cap, "con")->text() + QLatin1Char('|') + Child<QLabel>(cap, "vow0")->text()
        + QLatin1Char('|') + Child<QLabel>(cap, "vow1")->text();
}

QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Runs `trigger`, answering the message box it opens; returns the box's
// text ("" when the action did not run).
QString AnswerBox(bool accept, const std::function<void()>& trigger)
{
    // The box's text is captured by reference, so it stays empty when `trigger` opens no box. A
    // box without the button named by `accept` is answered through cancel_push_btn, which must
    // then exist.
    QString text;
    ModalDriver driver([&](QWidget* box) {
        text = Child<QLabel>(box, "content_label")->text();
        const char* button = accept ? "ok_push_button" : "cancel_push_button";
        auto* target = box->findChild<QPushButton*>(QString::fromLatin1(button));
        if (!target)
            target = Child<QPushButton>(box, "cancel_push_btn");
        QTest::mouseClick(target, Qt::LeftButton);
    });
    // The driver is in place before `trigger` runs, because the box blocks inside the click until
    // it is answered.
    trigger();
    return text;
}

QString PendingScheme()
{
    // An empty string when no sp_file_name change is pending. Tests compare it with Base64 of a
    // scheme name.
    return Config::Instance()->PendingChanges().value(QStringLiteral("sp_file_name")).toString();
}

QString Base64(const QString& name)
{
    // The UTF-8 bytes of the name in Base64. This is how the tests expect sp_file_name to appear
    // in config.ini, in the pending changes and on the bus.
    return QString::fromLatin1(name.toUtf8().toBase64());
}

void Click(QWidget* parent, const char* button)
{
    // A real mouse press and release; the button's handler runs before this returns.
    QTest::mouseClick(Child<QPushButton>(parent, button), Qt::LeftButton);
}

// Changing the current index emits the combo's change signals, so the dialog reacts as it would to
// a user's choice. An unknown text aborts the run.
void Choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (index < 0)
        qFatal("no item %s", qPrintable(text));
    combo->setCurrentIndex(index);
}

} // namespace

// Qt Test runs init before each test function and before each data row, so every test starts with
// an empty user directory, no scheme list and kDefault active.
class ShuangpinDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void keyboardPlacesCaps();
    void keyboardShowsScheme();

    void newSchemeNames_data();
    void newSchemeNames();
    void newSchemeFromBase();
    void newSchemeKeyChoices();

    void managerShowsActiveScheme();
    void managerCancelAndReset();
    void managerDeletes_data();
    void managerDeletes();
    void managerDeleteQuestionOutlivesTheDialog_data();
    void managerDeleteQuestionOutlivesTheDialog();
    void managerDeleteTheFileDoesNotTakeIsSaid_data();
    void managerDeleteTheFileDoesNotTakeIsSaid();
    void managerSchemeListTheDiskDoesNotTakeIsSaid_data();
    void managerSchemeListTheDiskDoesNotTakeIsSaid();
    void managerCreates();
    void managerEdits();
    void managerChoiceAnnounced();
    void managerButtonsRestWhenOpenedAgain_data();
    void managerButtonsRestWhenOpenedAgain();

    void editorRefusesAndReports();
    void editorMissingFile();

private:
    // Returned as a unique_ptr so that one test can destroy the manager while its question is
    // still open.
    std::unique_ptr<SPSchemeViewDlg> OpenManager();
};

void ShuangpinDialogsTest::initTestCase()
{
    // The application style is set once for all tests; the hover test compares rendered images of
    // a button.
    GeneralStyleDefiner::InitResources();
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
    QVERIFY2(ConfigBus::instance()->init(), "the test runs under its own session bus");
}

void ShuangpinDialogsTest::init()
{
    // Clears out the schemes and the list left by the previous test.
    QDir(UserDir()).removeRecursively();
    // The blocked row of newSchemeNames leaves a plain file where the directory belongs.
    // removeRecursively does not delete a file, so it is removed here before mkpath recreates the
    // directory.
    QFile::remove(UserDir().chopped(1));
    QFile::remove(TestEnv::configDir() + QStringLiteral("SpFileSchemeList.ini"));
    QDir().mkpath(UserDir());
    Config::Instance()->SetSpSchemeName(kDefault);
    // Announces the reset active scheme, so no test starts from a choice announced by an earlier
    // one.
    Config::Instance()->SendDbusMsg();
}

std::unique_ptr<SPSchemeViewDlg> ShuangpinDialogsTest::OpenManager()
{
    // As the basic settings page does before every showing.
    std::unique_ptr<SPSchemeViewDlg> dialog(new SPSchemeViewDlg());
    // Refresh before load, so the load can select the active scheme among the listed ones.
    dialog->RefreshTheSchemeList();
    dialog->LoadTheConfig();
    return dialog;
}

void ShuangpinDialogsTest::keyboardPlacesCaps()
{
    SPKeyBoard keyboard;
    auto* grid = qobject_cast<QGridLayout*>(keyboard.layout());
    QVERIFY(grid);
    const struct {
        const char* key;
        int row, column;
    } places[] = {{"Q", 0, 0}, {"P", 0, 18}, {"A", 1, 1}, {";", 1, 19}, {"Z", 2, 2}, {"M", 2, 14}};
    for (const auto& place : places) {
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(Child<SingleKey>(&keyboard, place.key)), &row, &column, &rows, &columns);
        QCOMPARE(QList<int>({row, column, rows, columns}), QList<int>({place.row, place.column, 1, 2}));
        QCOMPARE(Child<SingleKey>(&keyboard, place.key)->size(), QSize(50, 50));
    }
    // 26 letters plus ';'.
    QCOMPARE(keyboard.findChildren<SingleKey*>().size(), 27);
}

void ShuangpinDialogsTest::keyboardShowsScheme()
{
    SPKeyBoard keyboard;
    // With no scheme set, a letter key shows its letter in the initial or the final slot, and ';'
    // shows nothing in either.
    QCOMPARE(Cap(&keyboard, "Q"), QStringLiteral("q||"));
    QCOMPARE(Cap(&keyboard, "O"), QStringLiteral("o||"));
    QCOMPARE(Cap(&keyboard, "A"), QStringLiteral("|a|"));
    QCOMPARE(Cap(&keyboard, ";"), QStringLiteral("||"));
    QCOMPARE(Child<QLabel>(Child<SingleKey>(&keyboard, ";"), "key")->text(), QStringLiteral(";"));

    SpSchemeModel model;
    model.SetSyllableAndKeypair("zh", "V");
    model.SetSyllableAndKeypair("uai", "L");
    model.SetSyllableAndKeypair("ai", "L");
    model.SetSyllableAndKeypair("iang", "L");
    model.SetSyllableAndKeypair("ing", ";");
    keyboard.SetSpSchemeModel(model);
    // Setting the same model twice must replace the first assignment, not add to it: L still shows
    // two finals below.
    keyboard.SetSpSchemeModel(model);
    QCOMPARE(Cap(&keyboard, "V"), QStringLiteral("zh|v|"));
    // Three finals: the first two in character-code order.
    QCOMPARE(Cap(&keyboard, "L"), QStringLiteral("l|ai|iang"));
    QCOMPARE(Cap(&keyboard, ";"), QStringLiteral("|ing|"));

    // An empty model clears every assignment: V and L show only their own letters again, and ';'
    // loses ing.
    keyboard.SetSpSchemeModel(SpSchemeModel());
    QCOMPARE(Cap(&keyboard, "V"), QStringLiteral("|v|"));
    QCOMPARE(Cap(&keyboard, "L"), QStringLiteral("l||"));
    QCOMPARE(Cap(&keyboard, ";"), QStringLiteral("||"));
}

void ShuangpinDialogsTest::newSchemeNames_data()
{
    // base is left unchosen when empty. setup "existing" writes a scheme of that name first, and
    // "blocked" puts a plain file where the user directory belongs. message is the text the box
    // must show.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << "" << kDefault << "" << "方案名称不能为空";
    QTest::newRow("built-in name") << "DOS双拼" << kDefault << "" << "和自带方案名称冲突";
    // The clash with a built-in name is checked case by case: a lower-case copy saves.
    QTest::newRow("built-in name in lower case") << "dos双拼" << kDefault << "" << "方案保存成功";
    QTest::newRow("existing file") << "我的" << kDefault << "existing" << "方案已经存在";
    // With no base scheme chosen nothing is assigned, so the save is refused.
    QTest::newRow("nothing assigned") << "新建双拼方案" << "" << "" << "还有未配置的音节";
    QTest::newRow("path separator") << "a/b" << kDefault << "" << "方案名称不合法";
    QTest::newRow("parent directory") << ".." << kDefault << "" << "方案名称不合法";
    QTest::newRow("blanks kept as typed") << " 空格 " << kDefault << "" << "方案保存成功";
    QTest::newRow("a dot in the name") << "方案1.0" << kDefault << "" << "方案保存成功";
    QTest::newRow("directory cannot be made") << "我的" << kDefault << "blocked" << "方案保存失败";
}

void ShuangpinDialogsTest::newSchemeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    QFETCH(QString, setup);
    QFETCH(QString, message);
    if (setup == QLatin1String("existing")) {
        WriteUserScheme(name, QStringLiteral("zh=V"), QStringLiteral("zh=A"));
    } else if (setup == QLatin1String("blocked")) {
        QDir(UserDir()).removeRecursively();
        QVERIFY(TestEnv::writeFile(UserDir().chopped(1), "not a directory"));
    }
    // Read before the dialog runs, so the existing row can show that the file was not overwritten.
    const QByteArray before = TestEnv::readFile(UserDir() + name + QStringLiteral(".ini"));

    NewSchemeDlg dialog;
    dialog.ResetTheWidget();
    Child<QLineEdit>(&dialog, "new_scheme_name")->setText(name);
    if (!base.isEmpty())
        Choose(Child<QComboBox>(&dialog, "basic_scheme_combo"), base);
    // The box is answered with its OK button.
    QCOMPARE(AnswerBox(true, [&] { Click(&dialog, "save_btn"); }), message);

    const bool saved = message == QStringLiteral("方案保存成功");
    QCOMPARE(dialog.result() == QDialog::Accepted, saved);
    // The dialog keeps the new name only when the save succeeded.
    QCOMPARE(dialog.m_newSchemeName, saved ? name : QString());
    QCOMPARE(UserSchemeList().contains(name), saved);
    if (saved) {
        // The first ten entries of the full scheme list are skipped; the new name must come after
        // them.
        QVERIFY(Config::GetAllSPSchemeList().mid(10).contains(name));
        SpSchemeModel written(UserDir() + name + QStringLiteral(".ini"));
        // A saved scheme must pass the model's own check with no error code.
        QCOMPARE(written.CheckSPPlan(), 0);
    } else if (setup == QLatin1String("existing")) {
        QCOMPARE(TestEnv::readFile(UserDir() + name + QStringLiteral(".ini")), before);
    }
    // At most two .ini files sit at the top of the config directory, so no scheme file was written
    // beside the settings.
    QVERIFY(QDir(TestEnv::configDir()).entryList({"*.ini"}, QDir::Files).size() <= 2);
}

void ShuangpinDialogsTest::newSchemeFromBase()
{
    NewSchemeDlg dialog;
    dialog.ResetTheWidget();
    Choose(Child<QComboBox>(&dialog, "basic_scheme_combo"), QStringLiteral("微软双拼"));
    Child<QLineEdit>(&dialog, "new_scheme_name")->setText(QStringLiteral("照微软"));
    QCOMPARE(AnswerBox(true, [&] { Click(&dialog, "save_btn"); }), QStringLiteral("方案保存成功"));
    const SpSchemeModel base(Config::GetSPFileDir() + QStringLiteral("微软双拼.ini"));
    const SpSchemeModel saved(UserDir() + QStringLiteral("照微软.ini"));
    QCOMPARE(saved.InitialMap(), base.InitialMap());
    QCOMPARE(saved.FinalMap(), base.FinalMap());
    QCOMPARE(saved.ZeroFinalMap(), base.ZeroFinalMap());
    // Without this, equal maps could just mean two empty maps.
    QVERIFY(!saved.ZeroFinalMap().isEmpty());
}

void ShuangpinDialogsTest::newSchemeKeyChoices()
{
    // A user scheme with zh on B, used below to show that an initial on a consonant key is
    // dropped.
    WriteUserScheme(QStringLiteral("歪"), QStringLiteral("zh=V"), QStringLiteral("zh=B"));
    NewSchemeDlg dialog;
    dialog.ResetTheWidget();
    auto* bases = Child<QComboBox>(&dialog, "basic_scheme_combo");
    auto* parts = Child<QComboBox>(&dialog, "syllable_combo");
    auto* keys = Child<QComboBox>(&dialog, "key_combo");
    // A fresh dialog has no base and no part chosen, and offers only "-" for the key.
    QCOMPARE(bases->currentIndex(), -1);
    QCOMPARE(parts->currentIndex(), -1);
    QCOMPARE(Items(keys), QStringList{"-"});
    QCOMPARE(Items(parts), SpSchemeModel::Syllables());

    Choose(parts, QStringLiteral("zh"));
    // For zh only "-" and five keys are offered. For a final such as ai, ';' and all 26 letters
    // are offered.
    QCOMPARE(Items(keys), (QStringList{"-", "A", "E", "I", "U", "V"}));
    QCOMPARE(keys->currentText(), QStringLiteral("-"));
    Choose(keys, QStringLiteral("A"));
    // The choice shows on the dialog's own keyboard at once.
    QCOMPARE(Cap(&dialog, "A"), QStringLiteral("zh|a|"));

    Choose(parts, QStringLiteral("ai"));
    QStringList expected{"-", ";"};
    for (char c = 'A'; c <= 'Z'; ++c)
        expected << QString(QLatin1Char(c));
    QCOMPARE(Items(keys), expected);
    QCOMPARE(keys->currentText(), QStringLiteral("-"));
    // Coming back to a part that has a key keeps it.
    Choose(parts, QStringLiteral("zh"));
    QCOMPARE(keys->currentText(), QStringLiteral("A"));
    QCOMPARE(Cap(&dialog, "A"), QStringLiteral("zh|a|"));
    Choose(parts, QStringLiteral("v"));
    // v starts out on V.
    QCOMPARE(keys->currentText(), QStringLiteral("V"));

    // Another base scheme drops the keys picked before.
    Choose(bases, QStringLiteral("微软双拼"));
    QCOMPARE(Cap(&dialog, "A"), QStringLiteral("|a|"));
    QCOMPARE(Cap(&dialog, "V"), QStringLiteral("zh|ui|v"));

    // zh read from a file onto a consonant key is cleared when chosen.
    Choose(bases, QStringLiteral("歪"));
    // The base scheme's file puts zh on B, but that key is not among those offered for zh, so
    // choosing zh resets it to "-" and B shows only b.
    QCOMPARE(Cap(&dialog, "B"), QStringLiteral("zh|in|"));
    Choose(parts, QStringLiteral("ai"));
    Choose(parts, QStringLiteral("zh"));
    QCOMPARE(keys->currentText(), QStringLiteral("-"));
    QCOMPARE(Cap(&dialog, "B"), QStringLiteral("b|in|"));

    // The reset clears the base, the assignments and the name, which goes back to the default
    // text.
    dialog.ResetTheWidget();
    QCOMPARE(bases->currentIndex(), -1);
    QCOMPARE(Cap(&dialog, "V"), QStringLiteral("|v|"));
    QCOMPARE(Child<QLineEdit>(&dialog, "new_scheme_name")->text(), QStringLiteral("新建双拼方案"));
}

void ShuangpinDialogsTest::managerShowsActiveScheme()
{
    WriteUserScheme(QStringLiteral("我的"), QStringLiteral("zh=V"), QStringLiteral("zh=A"));
    Config::Instance()->SetSpSchemeName(QStringLiteral("我的"));
    auto dialog = OpenManager();
    auto* combo = Child<QComboBox>(dialog.get(), "scheme_combo");
    QCOMPARE(combo->currentText(), QStringLiteral("我的"));
    // The built-in schemes come first, then the user schemes.
    QCOMPARE(Items(combo), Config::GetDefaultSPSchemeList() + QStringList{"我的"});
    QCOMPARE(Cap(dialog.get(), "A"), QStringLiteral("zh|a|"));
    // Edit and delete are enabled for a user scheme and, below, disabled for a built-in one.
    QVERIFY(Child<QPushButton>(dialog.get(), "edit_btn")->isEnabled());
    QVERIFY(Child<QPushButton>(dialog.get(), "delete_scheme_btn")->isEnabled());

    Choose(combo, QStringLiteral("小鹤双拼"));
    QCOMPARE(Cap(dialog.get(), "A"), QStringLiteral("|a|"));
    QVERIFY(!Child<QPushButton>(dialog.get(), "edit_btn")->isEnabled());
    QVERIFY(!Child<QPushButton>(dialog.get(), "delete_scheme_btn")->isEnabled());

    // A user file named like a built-in scheme is listed twice and read
    // from the installation.
    WriteUserScheme(QStringLiteral("自然码"), QStringLiteral("zh=V"), QStringLiteral("zh=A"));
    dialog->RefreshTheSchemeList();
    // The user copy is the last item. It is read from the installation, where V carries zh rather
    // than A, and it cannot be deleted.
    QCOMPARE(Items(combo).count(QStringLiteral("自然码")), 2);
    combo->setCurrentIndex(combo->count() - 1);
    QCOMPARE(combo->currentText(), QStringLiteral("自然码"));
    QCOMPARE(Cap(dialog.get(), "V"), QStringLiteral("zh|ui|v"));
    QVERIFY(!Child<QPushButton>(dialog.get(), "delete_scheme_btn")->isEnabled());

    // The active scheme's file went away outside the dialog.
    QFile::remove(UserDir() + QStringLiteral("我的.ini"));
    dialog->RefreshTheSchemeList();
    dialog->LoadTheConfig();
    // With its file gone, the active scheme is no longer listed, and the load falls back to
    // kDefault.
    QCOMPARE(combo->currentText(), kDefault);
    QVERIFY(!Child<QPushButton>(dialog.get(), "delete_scheme_btn")->isEnabled());
}

void ShuangpinDialogsTest::managerCancelAndReset()
{
    WriteUserScheme(QStringLiteral("我的"));
    Config::Instance()->SetSpSchemeName(QStringLiteral("我的"));
    Config::Instance()->SendDbusMsg();
    auto dialog = OpenManager();
    auto* combo = Child<QComboBox>(dialog.get(), "scheme_combo");

    Choose(combo, QStringLiteral("自然码"));
    // cancal_btn discards the choice: the stored name and the pending changes are untouched, and
    // reopening shows 我的 again.
    Click(dialog.get(), "cancal_btn");
    QCOMPARE(Config::Instance()->GetSpSchemeName(), QStringLiteral("我的"));
    QVERIFY(PendingScheme().isEmpty());
    dialog->RefreshTheSchemeList();
    dialog->LoadTheConfig();
    QCOMPARE(combo->currentText(), QStringLiteral("我的"));

    // Reset only moves the combo to kDefault. close_btn discards that move as well.
    Click(dialog.get(), "reset_scheme_btn");
    QCOMPARE(combo->currentText(), kDefault);
    QVERIFY(!Child<QPushButton>(dialog.get(), "edit_btn")->isEnabled());
    Click(dialog.get(), "close_btn");
    QVERIFY(PendingScheme().isEmpty());

    dialog->RefreshTheSchemeList();
    dialog->LoadTheConfig();
    Click(dialog.get(), "reset_scheme_btn");
    // Confirming the reset stores kDefault and leaves it pending.
    Click(dialog.get(), "confirm_btn");
    QCOMPARE(Config::Instance()->GetSpSchemeName(), kDefault);
    QCOMPARE(PendingScheme(), QStringLiteral("VGVzc2Vs5Y+M5ou8"));
}

void ShuangpinDialogsTest::managerDeletes_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("not the active scheme") << false << false << false;
    QTest::newRow("active scheme, confirmed") << true << true << false;
    QTest::newRow("active scheme, declined") << true << false << false;
    // The question defaults to 取消: Enter keeps the scheme.
    QTest::newRow("active scheme, Enter") << true << false << true;
}

void ShuangpinDialogsTest::managerDeletes()
{
    QFETCH(bool, active);
    QFETCH(bool, confirm);
    QFETCH(bool, byEnter);
    const QString doomed = QStringLiteral("要删的");
    const QString other = QStringLiteral("留下的");
    // Both schemes are written and listed, so the check on `other` shows that deleting one leaves
    // the other listed.
    for (const QString& name : {doomed, other}) {
        WriteUserScheme(name);
        Config::Instance()->AddOrDeleteTheSpScheme(name, true);
    }
    const QString activeName = active ? doomed : other;
    Config::Instance()->SetSpSchemeName(activeName);
    Config::Instance()->SendDbusMsg();
    auto dialog = OpenManager();
    auto* combo = Child<QComboBox>(dialog.get(), "scheme_combo");
    Choose(combo, doomed);

    QString question;
    if (byEnter) {
        ModalDriver driver([&](QWidget* box) {
            question = Child<QLabel>(box, "content_label")->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        Click(dialog.get(), "delete_scheme_btn");
        // Enter must close the question by itself.
        QVERIFY2(!driver.NeededWatchdog(), "Enter left the question open");
    } else if (active) {
        question = AnswerBox(confirm, [&] { Click(dialog.get(), "delete_scheme_btn"); });
    } else
        Click(dialog.get(), "delete_scheme_btn");
    QCOMPARE(question, active ? QStringLiteral("删除当前双拼方案\n删除后将使用Tessel双拼?") : QString());

    // A scheme that is not active goes without a question; the active one goes only when
    // confirmed.
    const bool deleted = !active || confirm;
    QCOMPARE(QFile::exists(UserDir() + doomed + QStringLiteral(".ini")), !deleted);
    QCOMPARE(UserSchemeList().contains(doomed), !deleted);
    QVERIFY(UserSchemeList().contains(other));
    QCOMPARE(Items(combo).contains(doomed), !deleted);
    const QString nowActive = active && confirm ? kDefault : activeName;
    QCOMPARE(Config::Instance()->GetSpSchemeName(), nowActive);
    // After a delete the combo shows whatever is active; after a refusal it still shows the scheme
    // asked about.
    QCOMPARE(combo->currentText(), deleted ? nowActive : doomed);
    if (active && confirm) {
        // Saved at once: the settings file already names the default.
        QSettings settings(TestEnv::configDir() + QStringLiteral("config.ini"), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("basic/sp_file_name")).toString(), Base64(kDefault));
    }
}

void ShuangpinDialogsTest::managerDeleteQuestionOutlivesTheDialog_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("deleted");  // the scheme asked about was deleted and the default made active
    QTest::addColumn<QString>("notice");
    // The remove row confirms, but the scheme was already gone, so nothing is deleted and a second
    // box says so.
    QTest::newRow("manager destroyed, 确定") << "destroy" << true << true << "";
    QTest::newRow("manager destroyed, 取消") << "destroy" << false << false << "";
    QTest::newRow("scheme removed meanwhile, 确定")
        << "remove" << true << false << QStringLiteral("双拼方案“要删的”已不存在，未删除。");
}

// The delete question of the active scheme stays open while its manager
// goes with its page, or while the scheme goes elsewhere: the answer acts
// on the scheme asked about, or says it is gone.
void ShuangpinDialogsTest::managerDeleteQuestionOutlivesTheDialog()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, confirm);
    QFETCH(bool, deleted);
    QFETCH(QString, notice);
    const QString doomed = QStringLiteral("要删的");
    WriteUserScheme(doomed);
    Config::Instance()->AddOrDeleteTheSpScheme(doomed, true);
    Config::Instance()->SetSpSchemeName(doomed);
    Config::Instance()->SendDbusMsg();
    auto dialog = OpenManager();
    QPointer<QWidget> manager = dialog.get();
    Choose(Child<QComboBox>(dialog.get(), "scheme_combo"), doomed);

    QStringList shown;
    // The click at the end blocks inside the question's modal loop; this timer, polled every 10
    // ms, answers the question from within that loop.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // Skips the manager itself and any box not yet shown.
        if (!box || box == manager || !box->isVisible())
            return;
        shown << Child<QLabel>(box, "content_label")->text();
        // The second box is the notice of the remove row; it is recorded and closed without an
        // answer.
        if (shown.size() > 1) {
            box->close();
            return;
        }
        if (meanwhile == QLatin1String("destroy")) {
            // Destroys the manager while its own delete question is still open on the stack.
            dialog.reset();
        } else {
            QFile::remove(UserDir() + doomed + QStringLiteral(".ini"));
            Config::Instance()->AddOrDeleteTheSpScheme(doomed, false);
        }
        box->findChild<QPushButton*>(QString::fromLatin1(confirm ? "ok_push_button" : "cancel_push_btn"))->click();
    });
    poll.start();
    // dialog.get() is read before the click, so the callback may destroy the manager during it.
    Child<QPushButton>(dialog.get(), "delete_scheme_btn")->click();
    poll.stop();
    QCOMPARE(shown.value(0), QStringLiteral("删除当前双拼方案\n删除后将使用Tessel双拼?"));
    QCOMPARE(shown.value(1), notice);
    // The QPointer goes null only in the destroy rows.
    QCOMPARE(manager.isNull(), meanwhile == QLatin1String("destroy"));
    // In the remove row the file and the list entry are gone even though the answer deleted
    // nothing.
    QCOMPARE(QFile::exists(UserDir() + doomed + QStringLiteral(".ini")), !deleted && meanwhile != QLatin1String("remove"));
    QCOMPARE(UserSchemeList().contains(doomed), !deleted && meanwhile != QLatin1String("remove"));
    QCOMPARE(Config::Instance()->GetSpSchemeName(), deleted ? kDefault : doomed);
    if (deleted) {
        QSettings settings(TestEnv::configDir() + QStringLiteral("config.ini"), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("basic/sp_file_name")).toString(), Base64(kDefault));
    }
    // After the remove row, the surviving manager no longer lists the scheme.
    if (dialog)
        QVERIFY(!Items(Child<QComboBox>(dialog.get(), "scheme_combo")).contains(doomed));
}

void ShuangpinDialogsTest::managerDeleteTheFileDoesNotTakeIsSaid_data()
{
    QTest::addColumn<SettingsFault::Kind>("kind");
    QTest::newRow("file-size limit") << SettingsFault::Kind::SizeLimit;
    QTest::newRow("read-only") << SettingsFault::Kind::ReadOnly;
    QTest::newRow("lock held") << SettingsFault::Kind::LockHeld;
}

// The active scheme is deleted, but the settings file does not take the
// default scheme in its place: the user reads why, the engine hears of no
// change, and the default stays pending for the main window's next 应用,
// which saves and announces it once the fault is gone.
void ShuangpinDialogsTest::managerDeleteTheFileDoesNotTakeIsSaid()
{
    QFETCH(SettingsFault::Kind, kind);
    // Rows whose fault cannot be set up for the current user are skipped.
    if (SettingsFault::CannotBeMade(kind))
        QSKIP("root writes to a read-only file; this row runs as another user");
    QVERIFY(writeServerIniUnreachable());
    Config* config = Config::Instance();
    config->LoadConfig();
    const QString doomed = QStringLiteral("要删的");
    WriteUserScheme(doomed);
    config->AddOrDeleteTheSpScheme(doomed, true);
    config->SetSpSchemeName(doomed);
    // The settings file on disk names the doomed scheme before the fault; `before` keeps those
    // bytes.
    QVERIFY(config->SaveConfig());
    config->SendDbusMsg();
    const QString path = Config::configFilePath();
    const QByteArray before = TestEnv::readFile(path);
    BusObserver observer;
    QVERIFY(observer.isConnected());
    // Drains the messages sent so far, so that only those caused by the delete are seen below.
    observer.takeAll();
    auto dialog = OpenManager();
    auto* combo = Child<QComboBox>(dialog.get(), "scheme_combo");
    Choose(combo, doomed);
    ModalAnswerer answerer;
    {
        SettingsFault fault(kind, path);
        QVERIFY(fault.active());
        Click(dialog.get(), "delete_scheme_btn");
    }
    QStringList said{QStringLiteral("删除当前双拼方案\n删除后将使用Tessel双拼?")};
    // The limit holds for every write of the process: the scheme list's too.
    if (kind == SettingsFault::Kind::SizeLimit)
        said << QStringLiteral("设置保存失败！\n") + SettingsFault::Why(kind, SchemeListPath());
    said << QStringLiteral("设置保存失败！\n") + SettingsFault::Why(kind, path);
    QCOMPARE(answerer.Notices(), said);
    QVERIFY(!QFile::exists(UserDir() + doomed + QStringLiteral(".ini")));
    QVERIFY(!Items(combo).contains(doomed));
    QCOMPARE(combo->currentText(), kDefault);
    // The settings file keeps its old bytes, while Config already holds kDefault and keeps it
    // pending.
    QCOMPARE(TestEnv::readFile(path), before);
    QCOMPARE(config->GetSpSchemeName(), kDefault);
    QCOMPARE(PendingScheme(), Base64(kDefault));
    bool ok = false;
    // Nothing was announced, since nothing was saved.
    QCOMPARE(observer.takeAll(&ok), QStringList());
    QVERIFY(ok);

    MainWindow window;
    window.show();
    Click(&window, "apply_button");
    // Applying with the fault lifted raises no new notice, saves the default, announces it and
    // clears the pending change.
    QCOMPARE(answerer.Notices().size(), said.size());
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("basic/sp_file_name")).toString(), Base64(kDefault));
    const QStringList seen = observer.takeAll(&ok);
    QVERIFY(ok);
    QVERIFY2(seen.contains(QStringLiteral("engine sp_file_name s:") + Base64(kDefault)), qPrintable(seen.join(" | ")));
    QVERIFY(PendingScheme().isEmpty());
}

void ShuangpinDialogsTest::managerSchemeListTheDiskDoesNotTakeIsSaid_data()
{
    // Faults of the list alone: a size limit would hold for the scheme's
    // own file as well.
    QTest::addColumn<SettingsFault::Kind>("kind");
    QTest::newRow("read-only") << SettingsFault::Kind::ReadOnly;
    QTest::newRow("lock held") << SettingsFault::Kind::LockHeld;
}

// The scheme list beside the settings does not take a new scheme or a
// deleted one: the user reads why, and the scheme itself (its file, which
// is what lists it) is made or goes all the same.
void ShuangpinDialogsTest::managerSchemeListTheDiskDoesNotTakeIsSaid()
{
    QFETCH(SettingsFault::Kind, kind);
    if (SettingsFault::CannotBeMade(kind))
        QSKIP("root writes to a read-only file; this row runs as another user");
    const QString list = SchemeListPath();
    const QString name = QStringLiteral("新方案");
    // A scheme is listed before the fault, so `before` holds the list's contents.
    Config::Instance()->AddOrDeleteTheSpScheme(QStringLiteral("旧方案"), true);
    const QByteArray before = TestEnv::readFile(list);
    const QString why = QStringLiteral("设置保存失败！\n") + SettingsFault::Why(kind, list);
    auto dialog = OpenManager();
    auto* combo = Child<QComboBox>(dialog.get(), "scheme_combo");
    // The answerer fills in the new-scheme dialog too: a driver of its own
    // beside it would race it for that dialog.
    ModalAnswerer answerer;
    bool created = false;
    // The answerer calls this for the new-scheme dialog, filling it in and saving from within its
    // modal loop.
    answerer.OnOtherDialog([&](QWidget* newScheme) {
        created = true;
        Child<QLineEdit>(newScheme, "new_scheme_name")->setText(name);
        Choose(Child<QComboBox>(newScheme, "basic_scheme_combo"), QStringLiteral("智能ABC"));
        Click(newScheme, "save_btn");
    });
    {
        SettingsFault fault(kind, list);
        QVERIFY(fault.active());
        Click(dialog.get(), "new_scheme_btn");
        QVERIFY(created);
    }
    // The list's failure is reported before the save's success.
    QCOMPARE(answerer.Notices(), (QStringList{why, QStringLiteral("方案保存成功")}));
    // The list file keeps its bytes, yet the new scheme appears in the combo because its file was
    // written.
    QCOMPARE(TestEnv::readFile(list), before);
    QVERIFY(Items(combo).contains(name));

    {
        SettingsFault fault(kind, list);
        QVERIFY(fault.active());
        Choose(combo, name);
        Click(dialog.get(), "delete_scheme_btn");
    }
    QCOMPARE(answerer.Notices(), (QStringList{why, QStringLiteral("方案保存成功"), why}));
    QCOMPARE(TestEnv::readFile(list), before);
    // The scheme's own file goes even though the list could not be rewritten.
    QVERIFY(!QFile::exists(UserDir() + name + QStringLiteral(".ini")));
    QVERIFY(!Items(combo).contains(name));
}

void ShuangpinDialogsTest::managerCreates()
{
    auto dialog = OpenManager();
    auto* combo = Child<QComboBox>(dialog.get(), "scheme_combo");

    {
        ModalDriver cancel([](QWidget* newScheme) { Click(newScheme, "cancel_btn"); });
        Click(dialog.get(), "new_scheme_btn");
        // The driver's scope ends here, so it cannot act on the second new-scheme dialog.
        QVERIFY(cancel.ActionRan());
    }
    // Cancelling adds nothing and keeps the default selected.
    QCOMPARE(Items(combo), Config::GetDefaultSPSchemeList());
    QCOMPARE(combo->currentText(), kDefault);

    QString saidAfterSave;
    std::unique_ptr<ModalDriver> box;
    ModalDriver create([&](QWidget* newScheme) {
        Child<QLineEdit>(newScheme, "new_scheme_name")->setText(QStringLiteral("新方案"));
        Choose(Child<QComboBox>(newScheme, "basic_scheme_combo"), QStringLiteral("智能ABC"));
        // The driver for the save notice is made inside the new-scheme callback, before the save
        // click, so it is in place when the save opens the notice. `box` keeps it alive beyond the
        // callback.
        box.reset(new ModalDriver([&](QWidget* notice) {
            saidAfterSave = Child<QLabel>(notice, "content_label")->text();
            Click(notice, "ok_push_button");
        }));
        Click(newScheme, "save_btn");
    });
    Click(dialog.get(), "new_scheme_btn");
    QVERIFY(create.ActionRan());
    QCOMPARE(saidAfterSave, QStringLiteral("方案保存成功"));
    QCOMPARE(Items(combo), Config::GetDefaultSPSchemeList() + QStringList{"新方案"});
    QCOMPARE(combo->currentText(), QStringLiteral("新方案"));
    // The manager selects the new scheme and shows its caps.
    QCOMPARE(Cap(dialog.get(), "A"), QStringLiteral("zh|a|"));
    // Creating a scheme does not make it active or pending.
    QCOMPARE(Config::Instance()->GetSpSchemeName(), kDefault);
    QVERIFY(PendingScheme().isEmpty());
}

void ShuangpinDialogsTest::managerEdits()
{
    WriteUserScheme(QStringLiteral("我的"));
    auto dialog = OpenManager();
    Choose(Child<QComboBox>(dialog.get(), "scheme_combo"), QStringLiteral("我的"));
    // The copy of the default layout has zh on V, not A.
    QCOMPARE(Cap(dialog.get(), "A"), QStringLiteral("|a|"));

    ModalDriver edit([](QWidget* editor) {
        auto* text = Child<QTextEdit>(editor, "sp_content_textEdit");
        text->setPlainText(text->toPlainText().replace(QStringLiteral("zh=V"), QStringLiteral("zh=A")));
        Click(editor, "ok_pushButton");
    });
    Click(dialog.get(), "edit_btn");
    QVERIFY(edit.ActionRan());
    QVERIFY(!edit.NeededWatchdog());
    QCOMPARE(Cap(dialog.get(), "A"), QStringLiteral("zh|a|"));
    // Saving an edit of the shown scheme leaves it pending, though the scheme was never confirmed.
    QCOMPARE(PendingScheme(), Base64(QStringLiteral("我的")));
    const QByteArray saved = TestEnv::readFile(UserDir() + QStringLiteral("我的.ini"));
    // The saved file begins with the marker line and the sections in the order Initial, Final,
    // ZeroFinal.
    QVERIFY(saved.startsWith(";Tessel双拼自定义方案!请不要编辑本行\n[Initial]\nch=I\nsh=U\nzh=A\n[Final]\n"));
    QVERIFY(saved.contains("[ZeroFinal]\n;韵母单独成音时，键位对应关系\na=AA\n"));
}

void ShuangpinDialogsTest::managerChoiceAnnounced()
{
    WriteUserScheme(QStringLiteral("我的"));
    BusObserver observer;
    QVERIFY(observer.isConnected());
    auto dialog = OpenManager();
    Choose(Child<QComboBox>(dialog.get(), "scheme_combo"), QStringLiteral("我的"));
    // The confirm only leaves the choice pending; the save and the announcement come from the two
    // calls below.
    Click(dialog.get(), "confirm_btn");
    // What the main window does on Apply.
    QVERIFY(Config::Instance()->SaveConfig());
    Config::Instance()->SendDbusMsg();
    bool ok = false;
    const QStringList seen = observer.takeAll(&ok);
    QVERIFY(ok);
    QVERIFY2(seen.contains(QStringLiteral("engine sp_file_name s:") + Base64(QStringLiteral("我的"))),
             qPrintable(seen.join(QLatin1Char('\n'))));
    QSettings settings(TestEnv::configDir() + QStringLiteral("config.ini"), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("basic/sp_file_name")).toString(), Base64(QStringLiteral("我的")));
}

void ShuangpinDialogsTest::managerButtonsRestWhenOpenedAgain_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("确定") << "confirm_btn";
    QTest::newRow("取消") << "cancal_btn";
}

// The dialog closes from a click on one of its buttons, under the pointer,
// and the window system tells the button nothing more: the pointer moves
// on while the dialog is hidden. Opened again, that button shows itself as
// it rests, not hovered (the pressed blue).
void ShuangpinDialogsTest::managerButtonsRestWhenOpenedAgain()
{
    QFETCH(QString, button);
    auto dialog = OpenManager();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto* target = Child<QPushButton>(dialog.get(), button.toLatin1().constData());
    // The button's look at rest, before the pointer has been near it.
    const QImage resting = target->grab().toImage();

    // The pointer enters the window over the button.
    QTest::mouseMove(target);
    QTRY_VERIFY(target->underMouse());
    // Hovering must change the button's look, or the final comparison would prove nothing.
    QVERIFY(target->grab().toImage() != resting);
    QTest::mouseClick(target, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());

    // As the basic settings page opens it.
    dialog->RefreshTheSchemeList();
    dialog->LoadTheConfig();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(!target->underMouse());
    QVERIFY(!target->isDown());
    // The reopened button looks exactly as it did at rest.
    QCOMPARE(target->grab().toImage(), resting);
}

void ShuangpinDialogsTest::editorRefusesAndReports()
{
    WriteUserScheme(QStringLiteral("我的"));
    const QByteArray before = TestEnv::readFile(UserDir() + QStringLiteral("我的.ini"));
    EditSPFileDlg editor(QStringLiteral("我的"));
    QSignalSpy saved(&editor, &EditSPFileDlg::Saved);
    auto* text = Child<QTextEdit>(&editor, "sp_content_textEdit");
    // The editor shows the file's bytes unchanged.
    QCOMPARE(text->toPlainText().toUtf8(), before);
    QCOMPARE(Child<QLabel>(&editor, "sp_name_label")->text(), QStringLiteral("我的"));

    text->setPlainText(text->toPlainText().replace(QStringLiteral("zh=V"), QStringLiteral("ZH=V")));
    QCOMPARE(AnswerBox(true, [&] { Click(&editor, "ok_pushButton"); }),
             QStringLiteral("zh: 键值未配置！\nZH: 非法！\n"));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(TestEnv::readFile(UserDir() + QStringLiteral("我的.ini")), before);

    // The scheme directory vanished: the write fails and says so.
    text->setPlainText(QString::fromUtf8(before));
    QDir(UserDir()).removeRecursively();
    QCOMPARE(AnswerBox(true, [&] { Click(&editor, "ok_pushButton"); }), QStringLiteral("方案保存失败"));
    QCOMPARE(saved.count(), 0);
}

void ShuangpinDialogsTest::editorMissingFile()
{
    std::unique_ptr<EditSPFileDlg> editor;
    // The constructor itself opens the box about the missing file, so the construction happens
    // inside AnswerBox.
    QCOMPARE(AnswerBox(true, [&] { editor.reset(new EditSPFileDlg(QStringLiteral("没有"))); }),
             QStringLiteral("双拼文件不存在！"));
    QSignalSpy saved(editor.get(), &EditSPFileDlg::Saved);
    editor->show();
    Child<QTextEdit>(editor.get(), "sp_content_textEdit")->setPlainText(QStringLiteral("[Final]\nai=L\n"));
    Click(editor.get(), "ok_pushButton");
    QCOMPARE(saved.count(), 1);
    QVERIFY(!editor->isVisible());
    // The written file holds the marker line and all three sections, though the text gave only
    // [Final]. [Initial] is empty and [ZeroFinal] holds only its comment line.
    QCOMPARE(TestEnv::readFile(UserDir() + QStringLiteral("没有.ini")),
             QByteArray(";Tessel双拼自定义方案!请不要编辑本行\n[Initial]\n[Final]\nai=L\n[ZeroFinal]\n"
                        ";韵母单独成音时，键位对应关系\n"));
}

// Creates the application object, runs the slots in declaration order, and returns the failure
// count as the exit code. The moc include is needed because the Q_OBJECT class is declared in this
// .cpp file.
QTEST_MAIN(ShuangpinDialogsTest)
#include "tst_shuangpindialogs.moc"
