/*
 * Drives ToViewPhraseDialog and the add/edit, delete-question and raw-editor dialogs it opens, end
 * to end. Each test writes the working phrase file, opens the list and answers the modal dialogs
 * through ModalDriver, ModalAnswerer or a polling timer. It then compares the table rows, the
 * model, the files on disk and the engine messages that the BusObserver records. init clears the
 * phrase files, resets position 5 and system phrases on, and drops recorded messages, so every
 * test starts alike. takeAll is called again just before the action whose messages are checked.
 */
#include "tst_phrasedialogs.h"

#include "busobserver.h"
#include "config.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "modaldriver.h"
#include "phrasemodel.h"
#include "phrasetestsupport.h"
#include "settingsfault.h"
#include "toviewphrasedialog.h"
#include "utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QApplication>
#include <QTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <unistd.h>

using namespace PhraseTest;

namespace {

template <typename T>
T* Child(QWidget* parent, const char* name)
{
    // findChild searches all descendants by object name and type. Callers such as Click use the
    // result without a null check, so the names must match the dialogs' object names.
    return parent->findChild<T*>(QString::fromLatin1(name));
}

void Click(QWidget* parent, const char* name)
{
    Child<QPushButton>(parent, name)->click();
}

// Fills the add/edit dialog, presses "确定" and returns the text of the
// message it shows, or an empty string when it closed without one.
QString FillAndConfirm(QWidget* dialog, const QString& name, const QString& content, int position = 0)
{
    Child<QLineEdit>(dialog, "line_edit_phrase_name")->setText(name);
    Child<QTextEdit>(dialog, "textEdit")->setPlainText(content);
    Child<QComboBox>(dialog, "display_position_comboBox")->setCurrentIndex(position);
    QString message;
    // A notice may or may not come: a timer of this scope answers it.
    QTimer poll;
    poll.setInterval(10);
    // Fires inside the event loop of any notice opened by the click below. The dialog itself is
    // skipped, so only a window opened over it is read and closed.
    QObject::connect(&poll, &QTimer::timeout, [&message, dialog] {
        QWidget* notice = QApplication::activeModalWidget();
        if (!notice || notice == dialog)
            return;
        if (auto* label = Child<QLabel>(notice, "content_label"))
            message = label->text();
        notice->close();
    });
    poll.start();
    // The click returns only after any notice it opened has been closed by the timer, so message
    // is final by the next line.
    Click(dialog, "push_button_ok");
    if (message.isEmpty())
        return dialog->isVisible() ? QStringLiteral("<still open>") : QString();
    // A notice leaves the dialog open, so it is closed here before the message is returned.
    dialog->close();
    return message;
}

// The tool's window, whose end is not the test's.
class TestWindow : public MainWindow {
protected:
    // An empty override: calls that reach EndProcess during a test do nothing.
    void EndProcess(int) override {}
};

// Each row becomes "abbr|shown content|position|tooltip". For b[12]=1234567890 that is
// "b|123456789...|12|1234567890": content past nine characters is cut and followed by "...", while
// the tooltip keeps it whole. A phrase without a position shows "-".
QStringList Rows(QWidget* list)
{
    auto* table = Child<QTableWidget>(list, "table_widget");
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << QStringLiteral("%1|%2|%3|%4").arg(table->item(row, 0)->text(), table->item(row, 1)->text(),
                                                table->item(row, 2)->text(), table->item(row, 1)->toolTip());
    return rows;
}

} // namespace

void TestPhraseDialogs::initTestCase()
{
    // Created once for all tests, because every test compares the engine messages this observer
    // records.
    m_bus = new BusObserver;
    QVERIFY(m_bus->isConnected());
}

void TestPhraseDialogs::cleanupTestCase()
{
    delete m_bus;
}

void TestPhraseDialogs::init()
{
    RemovePhraseFiles();
    Config::Instance()->SetDefaultPhrasePosition(5);
    Config::Instance()->SetIsUseSysPhrase(1);
    m_bus->takeAll();
}

void TestPhraseDialogs::tableShowsTheModel()
{
    // Four lines give three rows: the repeated c[3]=x line is listed once, and "a" has no
    // position.
    WriteBytes(Utils::GetPhraseFilePath(), "a=123456789\nb[12]=1234567890\nc[3]=x\nc[3]=x\n");
    ToViewPhraseDialog list;
    QCOMPARE(Rows(&list), QStringList({"a|123456789|-|123456789", "b|123456789...|12|1234567890", "c|x|3|x"}));
}

void TestPhraseDialogs::addMessages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");
    // A hundred copies of one CJK character, the longest content accepted. The "= before length"
    // row adds "=" to make 101 characters and expects the "=" message, so that check comes before
    // the length check.
    const QString hundred(100, QChar(0x4E2D));
    QTest::newRow("both empty") << "" << "" << QStringLiteral("短语名不能为空！");
    QTest::newRow("bad name") << "a1" << "x" << QStringLiteral("短语名称最后一个字符不合法！");
    QTest::newRow("empty content") << "ab" << "" << QStringLiteral("短语内容不能为空！");
    QTest::newRow("= before length") << "ab" << (hundred + "=") << QStringLiteral("短语内容中不能包含符号\"=\"");
    QTest::newRow("101 characters") << "ab" << (hundred + "x") << QStringLiteral("短语长度不能超过100个字符！");
    // Name and content both equal the existing old=same line. The "same name, other content" row
    // below shows that the name alone is no repeat.
    QTest::newRow("repeat") << "old" << "same" << QStringLiteral("该短语已存在！");
    QTest::newRow("100 characters") << "ab" << hundred << "";
    QTest::newRow("same name, other content") << "old" << "other" << "";
    QTest::newRow("several lines") << "ab" << "one\ntwo" << "";
}

void TestPhraseDialogs::addMessages()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, message);
    WriteBytes(Utils::GetPhraseFilePath(), "old=same\n");
    ToViewPhraseDialog list;
    list.show();
    // Stays "<no dialog>" when the add button opens nothing, which fails every row.
    QString shown = QStringLiteral("<no dialog>");
    ModalDriver driver([&](QWidget* dialog) { shown = FillAndConfirm(dialog, name, content); });
    Click(&list, "add_push_button");
    QCOMPARE(shown, message);
    // The list counts as modified only when the phrase was accepted.
    QCOMPARE(list.GetPhraseIsModified(), message.isEmpty());
    const QMap<int, PHRASE>& phrases = PhraseModel::Instance()->GetParsedPhrase();
    QCOMPARE(phrases.size(), message.isEmpty() ? 2 : 1);
    if (message.isEmpty()) {
        QCOMPARE(phrases.last().content, content);
        QCOMPARE(phrases.last().state, 3);
        // The added phrase takes key 1, after the file's single line at key 0, with state 3.
        QCOMPARE(phrases.lastKey(), 1);
    }
    // Clearing the flag makes closing treat the list as unchanged, so nothing is saved between
    // rows.
    list.SetPhraseIsModified(false);
    list.close();
}

void TestPhraseDialogs::addEditDeleteThenCancelSavesAndReloads()
{
    // "1bad=z" is not listed, but it still holds key 1. So a=0, 1bad=1, b=2, and the phrase added
    // later gets key 3.
    WriteBytes(Utils::GetPhraseFilePath(), "a=x\n1bad=z\nb=y\n");
    ToViewPhraseDialog list;
    list.show();
    auto* table = Child<QTableWidget>(&list, "table_widget");
    // Delete "a" (confirmed), then adding it again is refused: it is still
    // in the model until the next read.
    {
        // Clicks the button labelled 确定, and closes the box when no such button exists.
        ModalDriver confirm([](QWidget* box) {
            for (QPushButton* button : box->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("确定"))
                    return button->click();
            }
            box->close();
        });
        // Column 3 of a row holds a widget carrying that row's edit and delete buttons.
        Click(table->cellWidget(0, 3), "delete_push_button");
    }
    QCOMPARE(Rows(&list), QStringList({"b|y|-|y"}));
    QString shown;
    {
        ModalDriver driver([&](QWidget* dialog) { shown = FillAndConfirm(dialog, "a", "x"); });
        Click(&list, "add_push_button");
    }
    QCOMPARE(shown, QStringLiteral("该短语已存在！"));
    // Edit "b" unchanged is accepted; then give it a position.
    {
        ModalDriver driver([&](QWidget* dialog) { shown = FillAndConfirm(dialog, "b", "y", 9); });
        Click(table->cellWidget(0, 3), "edit_push_button");
    }
    QCOMPARE(shown, QString());
    {
        ModalDriver driver([&](QWidget* dialog) { shown = FillAndConfirm(dialog, "n_1", "新的", 0); });
        Click(&list, "add_push_button");
    }
    QCOMPARE(shown, QString());
    // The new phrase gets the largest key plus one, past the rejected line.
    QCOMPARE(PhraseModel::Instance()->GetParsedPhrase().lastKey(), 3);
    QCOMPARE(Rows(&list), QStringList({"b|y|9|y", "n_1|新的|-|新的"}));
    // Drops earlier messages so that only those caused by closing are compared.
    m_bus->takeAll();
    Click(&list, "cancel_push_button");
    QVERIFY(!list.isVisible());
    // Saving adds a byte-order mark, writes positions in brackets and drops the rejected line. The
    // engine's real file gets the same bytes, and .bak keeps the working file exactly as it was
    // read.
    const QByteArray expected = kBom + QByteArray("b[9]=y\nn_1=新的\n");
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath()), expected);
    QCOMPARE(ReadBytes(Utils::GetRealPhraseFilePath()), expected);
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath() + ".bak"), QByteArray("a=x\n1bad=z\nb=y\n"));
    // The engine is told once to reload the phrases.
    QCOMPARE(m_bus->takeAll(), QStringList({"engine loadSpw s:"}));
}

// Enter, 取消 and the close button all keep the phrase: only 确定 deletes.
void TestPhraseDialogs::deleteQuestionKeepsThePhrase_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Enter") << QStringLiteral("enter");
    QTest::newRow("keypad Enter") << QStringLiteral("keypad");
    QTest::newRow("取消") << QStringLiteral("cancel_push_btn");
    QTest::newRow("close button") << QStringLiteral("close_push_button");
}

void TestPhraseDialogs::deleteQuestionKeepsThePhrase()
{
    QFETCH(QString, answer);
    WriteBytes(Utils::GetPhraseFilePath(), "a=x\nb=y\n");
    ToViewPhraseDialog list;
    list.show();
    auto* table = Child<QTableWidget>(&list, "table_widget");
    QString question;
    {
        ModalDriver driver([&](QWidget* box) {
            if (auto* label = Child<QLabel>(box, "content_label"))
                question = label->text();
            if (answer == QLatin1String("enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (answer == QLatin1String("keypad"))
                QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
            else
                Child<QPushButton>(box, answer.toLatin1().constData())->click();
        });
        Click(table->cellWidget(0, 3), "delete_push_button");
        // A watchdog close would mean that this answer left the question open.
        QVERIFY2(!driver.NeededWatchdog(), "the question stayed open");
    }
    QCOMPARE(question, QStringLiteral("确定要删除吗？"));
    QCOMPARE(Rows(&list), QStringList({"a|x|-|x", "b|y|-|y"}));
    m_bus->takeAll();
    Click(&list, "close_push_button");
    // Nothing changed: the file is not even rewritten.
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath()), QByteArray("a=x\nb=y\n"));
}

// While the delete question is open the list is refilled, which deletes the
// row that asked; the answer acts on the phrase asked about, whatever key it
// has by then, or says that it is gone.
void TestPhraseDialogs::deleteQuestionOutlivesItsRow_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("listed");  // abbreviations afterwards
    QTest::addColumn<QString>("notice");      // shown after the answer
    QTest::newRow("phrase added, 确定") << "add" << true << QStringList{"b", "c"} << "";
    QTest::newRow("phrase added, 取消") << "add" << false << QStringList{"a", "b", "c"} << "";
    QTest::newRow("file read again, keys changed, 确定") << "reread" << true << QStringList{"b", "c"} << "";
    QTest::newRow("phrase deleted meanwhile, 确定")
        << "delete" << true << QStringList{"b"} << QStringLiteral("该短语已不在列表中，未删除。");
}

void TestPhraseDialogs::deleteQuestionOutlivesItsRow()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, confirm);
    QFETCH(QStringList, listed);
    QFETCH(QString, notice);
    WriteBytes(Utils::GetPhraseFilePath(), "a=x\nb=y\n");
    ToViewPhraseDialog list;
    list.show();
    auto* table = Child<QTableWidget>(&list, "table_widget");
    // The QPointer turns null once the refilled list deletes this row widget, which rowGone
    // records after the change below.
    const QPointer<QWidget> row = table->cellWidget(0, 3);
    QStringList shown;
    bool rowGone = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // Skips the list itself and boxes not yet shown, so only the delete question and the
        // notice after it are handled.
        if (!box || box == &list || !box->isVisible())
            return;
        shown << Child<QLabel>(box, "content_label")->text();
        // The second box is the notice that follows the answer. It is recorded and closed without
        // any further change.
        if (shown.size() > 1) {
            box->close();
            return;
        }
        // In field order: abbreviation c, content z, position 0, state 3, the state an added
        // phrase gets.
        const PHRASE added{QStringLiteral("c"), QStringLiteral("z"), 0, 3};
        if (meanwhile == QLatin1String("reread")) {
            // Now "a" has the key 1 and key 0 is "b".
            WriteBytes(Utils::GetPhraseFilePath(), "b=y\na=x\n");
            PhraseModel::Instance()->LoadPhraseFromFile();
        }
        if (meanwhile == QLatin1String("delete"))
            list.OnOptionPhraseClicked(1, 0);
        else
            list.OnPhraseAddedOrChanged(added, -1);
        // The removed row widgets go as soon as the event loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rowGone = row.isNull();
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->text() == (confirm ? QStringLiteral("确定") : QStringLiteral("取消")))
                return button->click();
        }
    });
    poll.start();
    // The question's event loop runs inside this click, and the poll timer acts there.
    Click(row, "delete_push_button");
    poll.stop();
    QVERIFY2(rowGone, "the row was still there when the question was answered");
    QCOMPARE(shown.value(0), QStringLiteral("确定要删除吗？"));
    QCOMPARE(shown.value(1), notice);
    QStringList abbreviations;
    for (const QString& line : Rows(&list))
        abbreviations << line.section(QLatin1Char('|'), 0, 0);
    QCOMPARE(abbreviations, listed);
    list.close();
    // What the list saved on closing: the phrases listed, nothing else.
    const QMap<QString, QByteArray> contents{{"a", "x"}, {"b", "y"}, {"c", "z"}};
    // Built from the expected abbreviations. For "b", "c" that is the mark followed by
    // "b=y\nc=z\n".
    QByteArray expected = kBom;
    for (const QString& abbr : listed)
        expected += abbr.toUtf8() + '=' + contents.value(abbr) + '\n';
    QCOMPARE(ReadBytes(Utils::GetRealPhraseFilePath()), expected);
}

void TestPhraseDialogs::closingUnchangedWritesNothing()
{
    WriteBytes(Utils::GetPhraseFilePath(), "a=x\n");
    ToViewPhraseDialog list;
    list.show();
    Click(&list, "close_push_button");
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath()), QByteArray("a=x\n"));
    // No change means no copy for the engine is written, yet closing still asks the engine to
    // reload.
    QVERIFY(!QFileInfo::exists(Utils::GetRealPhraseFilePath()));
    QCOMPARE(m_bus->takeAll(), QStringList({"engine loadSpw s:"}));
}

void TestPhraseDialogs::applySendsThePosition()
{
    {
        ToViewPhraseDialog list;
        list.show();
        Click(&list, "apply_push_button");
    }
    // With the init values (position 5, system phrases on), apply sends no position message.
    QCOMPARE(m_bus->takeAll(), QStringList({"engine useSysPhrase i:1", "engine loadSpw s:"}));
    Config::Instance()->SetDefaultPhrasePosition(0);
    m_bus->takeAll();
    ToViewPhraseDialog list;
    // Stored position 0 is shown as "  1", and applying then saves 1 and sends it.
    QCOMPARE(Child<QComboBox>(&list, "comboBox")->currentText(), QStringLiteral("  1"));
    list.show();
    Child<QCheckBox>(&list, "open_phrase_check_box")->setChecked(false);
    Click(&list, "apply_push_button");
    QCOMPARE(m_bus->takeAll(),
             QStringList({"engine useSysPhrase i:0", "engine customPhraseDisplayPos i:1", "engine loadSpw s:"}));
    QCOMPARE(Config::Instance()->GetDefaultPhrasePosition(), 1);
    QCOMPARE(Config::Instance()->GetIsUseSysPhrase(), 0);
}

void TestPhraseDialogs::applyTheFileDoesNotTakeIsSaidAndKept_data()
{
    QTest::addColumn<SettingsFault::Kind>("kind");
    QTest::newRow("file-size limit") << SettingsFault::Kind::SizeLimit;
    QTest::newRow("read-only") << SettingsFault::Kind::ReadOnly;
    QTest::newRow("lock held") << SettingsFault::Kind::LockHeld;
}

// 应用 whose settings file does not take the two settings says why, tells
// the engine nothing and stays open with the user's choice; the store keeps
// what the file holds, nothing of the try marked changed or pending: what
// another program saves next outlives the main window's 应用 and a later
// save, and nobody hears of "use_sys_phrase". The next 应用, the fault gone,
// saves and tells.
void TestPhraseDialogs::applyTheFileDoesNotTakeIsSaidAndKept()
{
    QFETCH(SettingsFault::Kind, kind);
    // Skips rows whose fault cannot be produced for the current user.
    if (SettingsFault::CannotBeMade(kind))
        QSKIP("root writes to a read-only file; this row runs as another user");
    Config* config = Config::Instance();
    // Saving and sending first makes the file hold the store's values, so before matches what the
    // store has.
    QVERIFY(config->SavePhraseConfig());
    config->SendDbusMsg();
    const QString path = Config::configFilePath();
    const QByteArray before = ReadBytes(path);
    ToViewPhraseDialog list;
    list.show();
    Child<QCheckBox>(&list, "open_phrase_check_box")->setChecked(false);
    auto* position = Child<QComboBox>(&list, "comboBox");
    position->setCurrentIndex(position->findText(QStringLiteral("  3")));
    m_bus->takeAll();
    // Records the texts of notices that open while it lives.
    ModalAnswerer answerer;
    {
        // The fault lasts only for this first apply. Once the scope ends, the file takes writes
        // again.
        SettingsFault fault(kind, path);
        QVERIFY(fault.active());
        Click(&list, "apply_push_button");
    }
    QCOMPARE(answerer.Notices(), QStringList{QStringLiteral("设置保存失败！\n") + SettingsFault::Why(kind, path)});
    QCOMPARE(ReadBytes(path), before);
    QCOMPARE(m_bus->takeAll(), QStringList());
    QVERIFY(list.isVisible());
    QVERIFY(!Child<QCheckBox>(&list, "open_phrase_check_box")->isChecked());
    QCOMPARE(position->currentText(), QStringLiteral("  3"));
    QCOMPARE(config->GetIsUseSysPhrase(), 1);
    QCOMPARE(config->GetDefaultPhrasePosition(), 5);
    // 1 and 5 are the init values. No pending change remains that a later save could write.
    QCOMPARE(config->PendingChanges(), (QMap<QString, QVariant>()));

    {
        // A second Config writes 0 and 7 the way another program would.
        Config other;
        other.SetIsUseSysPhrase(0);
        other.SetDefaultPhrasePosition(7);
        QVERIFY(other.SavePhraseConfig());
    }
    {
        TestWindow window;
        window.show();
        m_bus->takeAll();
        // The main window's apply sends only the word library reload and does not resend the
        // phrase settings.
        Click(&window, "apply_button");
    }
    QCOMPARE(m_bus->takeAll(), QStringList{"engine loadWordlib s:"});
    // A later save from the store must keep the other writer's 0 and 7, which the check below
    // reads back.
    QVERIFY(config->SavePhraseConfig());
    {
        const QSettings theirs(path, QSettings::IniFormat);
        QCOMPARE(theirs.value(QStringLiteral("phrase/use_sys_phrase")).toInt(), 0);
        QCOMPARE(theirs.value(QStringLiteral("phrase/customphrasedisplaypos")).toInt(), 7);
    }

    // With the fault gone: no new notice, both settings sent, and the list closes.
    Click(&list, "apply_push_button");
    QCOMPARE(answerer.Notices().size(), 1);
    QCOMPARE(m_bus->takeAll(),
             QStringList({"engine useSysPhrase i:0", "engine customPhraseDisplayPos i:3", "engine loadSpw s:"}));
    QVERIFY(!list.isVisible());
    const QSettings saved(path, QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("phrase/use_sys_phrase")).toInt(), 0);
    QCOMPARE(saved.value(QStringLiteral("phrase/customphrasedisplaypos")).toInt(), 3);
}

void TestPhraseDialogs::rawEditorWritesAsTypedWithBackup()
{
    // The file starts with a byte-order mark, which the editor does not show.
    WriteBytes(Utils::GetPhraseFilePath(), kBom + "a=x\n");
    ToViewPhraseDialog list;
    list.show();
    bool okHiddenOnInstructions = false;
    ModalDriver driver([&](QWidget* editor) {
        auto* text = editor->findChild<QTextEdit*>(QStringLiteral("phrase_text_edit"));
        QCOMPARE(text->toPlainText(), QStringLiteral("a=x\n"));
        Click(editor, "instruction_push_button");
        // The ok button is hidden while the instructions are shown. edit_push_button goes back to
        // editing.
        okHiddenOnInstructions = Child<QPushButton>(editor, "ok_push_button")->isHidden();
        Click(editor, "edit_push_button");
        // "坏行=1=2" is kept in the file as typed but does not reach the list or the engine's copy.
        text->setPlainText(QStringLiteral("a=x\n坏行=1=2\nzh=中文\n"));
        Click(editor, "ok_push_button");
    });
    Click(&list, "edit_phrase_push_button");
    QVERIFY(okHiddenOnInstructions);
    // Written as typed, UTF-8 without a byte-order mark; the previous file
    // (the list's own save just before) kept as ".bak".
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath()), QByteArray("a=x\n坏行=1=2\nzh=中文\n"));
    // The list saved once before the editor wrote, so .bak holds that save, with its mark.
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath() + ".bak"), kBom + "a=x\n");
    QCOMPARE(Rows(&list), QStringList({"a|x|-|x", "zh|中文|-|中文"}));
    QCOMPARE(ReadBytes(Utils::GetRealPhraseFilePath()), kBom + "a=x\nzh=中文\n");
}

// The engine's copy cannot be replaced: the user is told, and the working
// file, which the next opening reads, still gets every change.
void TestPhraseDialogs::unwritableRealFileKeepsTheEdits_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a folder where the file goes") << "folder";
    QTest::newRow("a file where its folder goes") << "file";
    QTest::newRow("read-only folder") << "read-only";
}

void TestPhraseDialogs::unwritableRealFileKeepsTheEdits()
{
    QFETCH(QString, fault);
    // Root can write into a read-only folder, so that row cannot fail for root.
    if (fault == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    const QString working = Utils::GetPhraseFilePath();
    const QString real = Utils::GetRealPhraseFilePath();
    const QString realDir = QFileInfo(real).absolutePath();
    const QByteArray before("a=x\nb=y\nc=z\n");
    WriteBytes(working, before);
    // A folder at the real file's path blocks it. The "keep" entry stops a plain directory removal
    // from clearing it.
    if (fault == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(real + QStringLiteral("/keep")));
    } else if (fault == QLatin1String("file")) {
        QVERIFY(QDir(realDir).removeRecursively());
        // A file is placed where the real file's folder would be.
        WriteBytes(realDir, "not a folder");
    } else {
        WriteBytes(real, before);
        QVERIFY(QFile::setPermissions(realDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    QStringList notices;
    {
        ToViewPhraseDialog list;
        list.show();
        // Deleting "a", editing "b" to position 2 and adding "n" give the file three changes to
        // save.
        list.OnOptionPhraseClicked(1, 0);                                                // delete a
        list.OnPhraseAddedOrChanged(PHRASE{QStringLiteral("b"), QStringLiteral("改过"), 2, 1}, 1);  // edit b
        list.OnPhraseAddedOrChanged(PHRASE{QStringLiteral("n"), QStringLiteral("新的"), 0, 3}, -1);  // add n
        ModalDriver driver([&notices](QWidget* box) {
            notices << Child<QLabel>(box, "content_label")->text();
            box->close();
        });
        m_bus->takeAll();
        Click(&list, "close_push_button");
        QVERIFY(!list.isVisible());
    }
    // The engine is still told to reload, even though its copy was not replaced.
    QCOMPARE(m_bus->takeAll(), QStringList({"engine loadSpw s:"}));
    // What stood in the way is as it was.
    if (fault == QLatin1String("folder")) {
        QVERIFY(QFileInfo(real + QStringLiteral("/keep")).isDir());
        QVERIFY(QDir(real).removeRecursively());
    } else if (fault == QLatin1String("file")) {
        QCOMPARE(ReadBytes(realDir), QByteArray("not a folder"));
        QVERIFY(QFile::remove(realDir));
    } else {
        QFile::setPermissions(realDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(ReadBytes(real), before);
    }
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().contains(QStringLiteral("短语文件保存失败")), qPrintable(notices.first()));
    // The reason in the tool's own words: only the path it names may be English.
    QString words = notices.first();
    // The quoted path is cut out. After that, no run of three or more Latin letters may remain.
    words.remove(QRegularExpression(QStringLiteral("“[^”]*”")));
    QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))), qPrintable(notices.first()));
    // The working file holds every change, with the mark, in key order.
    QCOMPARE(ReadBytes(working), kBom + QByteArray("b[2]=改过\nc=z\nn=新的\n"));
    QCOMPARE(ReadBytes(working + QStringLiteral(".bak")), before);
    ToViewPhraseDialog reopened;
    // A new list reads the working file, so the edits show again.
    QCOMPARE(Rows(&reopened), QStringList({"b|改过|2|改过", "c|z|-|z", "n|新的|-|新的"}));
}
