// Apply, OK, Cancel, the close button and "恢复本页默认设置" of the main
// window, on a private session bus: what lands in the settings file and in
// fcitx's configuration, and the exact signals an observer connection sees,
// in order. The process end of OK and Cancel is recorded instead of taken.
#include "busobserver.h"
#include "config.h"
#include "customizecombobox.h"
#include "filesizelimit.h"
#include "fixture.h"
#include "forkedholder.h"
#include "mainwindow.h"
#include "notafile.h"
#include "pagetest.h"
#include "serverini.h"
#include "testenv.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <unistd.h>

#include <functional>

namespace {

// Drives the main window's Apply, OK, Cancel, close and reset buttons against a real settings
// file, fcitx's configuration file and a BusObserver on the session bus. After each click it
// checks the file bytes, the signal lines the observer took, and the status recorded in place of
// ending the process. init writes both files fresh, loads and sends the store, and drains the
// observer, so each test sees only the signals of its own clicks. Edits are made on the appearance
// page, and NoticeCatcher answers notice boxes with OK while keeping their text. Faults such as a
// read-only file, a FIFO in the file's place or a file size limit are set up around a single click
// and undone before the checks.
const char kSettings[] = "[skin]\nchinese_font_name=Noto Sans CJK SC\nenglish_font_name=DejaVu Sans\n";
// Holds comments and a commented-out key; tests compare fcitx's file byte for byte, so a save may
// change only the CandidateWordNumber line.
const QByteArray kFcitxConfig = "[Output]\n"
                                "# Candidate Word Number\n"
                                "CandidateWordNumber=5\n"
                                "# Half width punctuation after a number\n"
                                "HalfPuncAfterNumber=True\n"
                                "[Appearance]\n"
                                "# Show the input window after triggering\n"
                                "#ShowInputWindowAfterTriggering=True\n";
// Exact notice texts as NoticeCatcher reads them; kSaveFailed is followed by each fault row's
// reason.
const char kSaveFailed[] = "设置保存失败！\n";
const char kKeyConflict[] = "“中英文切换键”和“二三候选键”定义冲突，\n请重新设置！";
const char kBadDomain[] = "域名非法，请重新设置！";
// The last bus line of every successful save; the signal lists in applyRows leave it out and the
// tests append it.
const char kLoadWordlib[] = "engine loadWordlib s:";

// The window of the tool with the process end recorded.
class TestWindow : public MainWindow {
public:
    // Stays -1 until EndProcess is called; OK, Cancel and close are expected to set 0.
    int endedWith = -1;

protected:
    void EndProcess(int status) override { endedWith = status; }
};

// Answers every notice box that comes up with OK and keeps its text.
class NoticeCatcher : public QObject {
public:
    // Polls every 10 ms for the active modal widget. One with a content_label child is taken as a
    // notice: its text is kept and its ok_push_button clicked. A modal widget without that label,
    // such as the colour dialog, is left to acceptColourDialog.
    NoticeCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            auto* content = dialog ? dialog->findChild<QLabel*>(QStringLiteral("content_label")) : nullptr;
            if (!content)
                return;
            texts << content->text();
            dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button"))->click();
        });
        m_timer.start(10);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

void click(QWidget* window, const char* button)
{
    child<QPushButton>(window, button)->click();
}

void selectText(QWidget* window, const char* comboName, const QString& text)
{
    auto* list = child<CustomizeCombobox>(window, comboName);
    // Picks an entry by its shown text rather than by index, so a row names the value the user
    // sees.
    list->setCurrentIndex(list->findText(text));
}

// The value of `key` in `[group]` of an ini text, as written; null when absent.
QString iniValue(const QByteArray& ini, const QString& group, const QString& key)
{
    // Tracks the current group header and returns the rest of the first line in that group that
    // begins with key=. For example, "[skin]\nhide_tray=1" gives "1" for (skin, hide_tray). The
    // value keeps any quotes as written.
    QString current;
    for (const QString& raw : QString::fromUtf8(ini).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // mid(1, size - 2) drops the brackets: "[skin]" becomes "skin".
        if (line.startsWith(QLatin1Char('[')))
            current = line.mid(1, line.size() - 2);
        else if (current == group && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

QByteArray settingsFile()
{
    return TestEnv::readFile(Config::configFilePath());
}

QByteArray fcitxFile()
{
    return TestEnv::readFile(Config::fcitxConfigFilePath());
}

QByteArray fcitxWithCount(const QByteArray& count)
{
    // For count "7" this is kFcitxConfig with only CandidateWordNumber=7 changed.
    QByteArray expected = kFcitxConfig;
    return expected.replace("CandidateWordNumber=5", "CandidateWordNumber=" + count);
}

// Confirms the colour dialog with `colour` as soon as it runs.
void acceptColourDialog(const QColor& colour)
{
    // Owned by qApp, the timer polls every 10 ms until a QColorDialog is modal, then sets the
    // colour, accepts and deletes itself. It must be started before the click that opens the
    // dialog, because that click blocks until the dialog ends.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, colour] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            dialog->setCurrentColor(colour);
            dialog->accept();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// One Apply case: edit runs on the shown appearance page, and the other fields say what the save
// must produce.
struct ApplyRow {
    const char* name;
    std::function<void(QWidget*)> edit; // on the appearance page, shown
    QMap<QString, QString> skinKeys;     // expected in [skin] of the settings file
    QByteArray fcitxCount;               // expected CandidateWordNumber
    QStringList signalLines;             // without the final loadWordlib
};

const QList<ApplyRow>& applyRows()
{
    // Built once and returned by reference, so the _data slot and the test reach the same entry by
    // its index.
    static const QList<ApplyRow> rows = {
        {"nothing changed", [](QWidget*) {}, {{"candidates_per_line", "5"}}, "5", {}},
        {"候选词个数 7", [](QWidget* w) { selectText(w, "candidates_combo", "7"); },
         {{"candidates_per_line", "7"}}, "7",
         {"panel candibar_config_int s:candidates_per_line i:7", "engine candidates_per_line i:7"}},
        {"隐藏状态栏", [](QWidget* w) { child<QCheckBox>(w, "hide_toobar_checkbox")->click(); },
         {{"hide_tray", "1"}}, "5", {"panel hide_tray i:1", "engine hide_tray i:1"}},
        {"标点 off", [](QWidget* w) { child<QCheckBox>(w, "punctuation_checkbox")->click(); },
         {{"toolbar_config", "195"}}, "5", {"panel candibar_config_int s:tool_bar_config i:195"}},
        {"字体大小 24", [](QWidget* w) { selectText(w, "font_size_combo", "24"); },
         {{"font_height", "24"}}, "5", {"panel candibar_config_int s:font_height i:24"}},
        {"中文字体", [](QWidget* w) { selectText(w, "chinese_font_combo", "Noto Serif CJK SC"); },
         {{"chinese_font_name", "Noto Serif CJK SC"}}, "5",
         {"panel candibar_config_str s:chinese_font_name s:Noto Serif CJK SC"}},
        {"竖排 and Tab off",
         [](QWidget* w) {
             // Unchecking expansion gives use_tab_expand_candidates=0, and the vertical radio is
             // checked through its property.
             child<QCheckBox>(w, "expand_checkbox")->click();
             child<QWidget>(w, "vertical_radiobtn")->setProperty("checked", true);
         },
         {{"show_vertical_candidate", "1"}, {"use_tab_expand_candidates", "0"}}, "5",
         {"panel candibar_config_int s:show_vertical_candidate i:1", "engine show_vertical_candidate i:1",
          "engine use_tab_expand_candidates i:0"}},
        {"光标颜色",
         [](QWidget* w) {
             // Index 3 is expected to select the caret colour. The picked QColor(1, 2, 3) is
             // stored packed with red lowest: 1 | 2<<8 | 3<<16 = 1 + 512 + 196608 = 197121.
             child<CustomizeCombobox>(w, "color_list_combo")->setCurrentIndex(3);
             acceptColourDialog(QColor(1, 2, 3));
             // Changing one colour is expected to send all eight colour keys, sorted by name, and
             // not just the caret one.
             click(w, "select_color_btn");
         },
         {{"compose_caret_color", QString::number(1 | 2 << 8 | 3 << 16)}}, "5",
         {"panel candibar_config_int s:candidate_selected_color i:255",
          "panel candibar_config_int s:candidate_string_color i:9001498",
          "panel candibar_config_int s:cell_background_color i:15658747",
          "panel candibar_config_int s:compose_caret_color i:197121",
          "panel candibar_config_int s:compose_string_color i:13203968",
          "panel candibar_config_int s:line_background_color i:16774892",
          "panel candibar_config_int s:main_background_color i:16776440",
          "panel candibar_config_int s:main_line_color i:14931654"}},
        {"two changes go out in name order",
         [](QWidget* w) {
             // The signals go out in key name order (candidates_per_line before hide_tray), not in
             // the order of the edits.
             child<QCheckBox>(w, "hide_toobar_checkbox")->click();
             selectText(w, "candidates_combo", "4");
         },
         {{"hide_tray", "1"}, {"candidates_per_line", "4"}}, "4",
         {"panel candibar_config_int s:candidates_per_line i:4", "engine candidates_per_line i:4",
          "panel hide_tray i:1", "engine hide_tray i:1"}},
    };
    return rows;
}

} // namespace

class ApplyButtonsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void applySavesAndAnnounces_data();
    void applySavesAndAnnounces();
    void okSavesAnnouncesAndEnds();
    void cancelAndCloseLoseTheChanges_data();
    void cancelAndCloseLoseTheChanges();
    void checksStopTheSave_data();
    void checksStopTheSave();
    void refusedDomainDoesNotStopTheSave();
    void applyKeepsWhatAnotherProgramSaved();
    void failedSaveIsReportedAndKept_data();
    void failedSaveIsReportedAndKept();
    void countFcitxDoesNotTakeIsKeptForTheNextTry_data();
    void countFcitxDoesNotTakeIsKeptForTheNextTry();
    void resetTouchesOnlyTheCurrentPage_data();
    void resetTouchesOnlyTheCurrentPage();
    void refreshShowsTheReloadedStore();

private:
    TestWindow* openOnAppearancePage();
    QStringList busLines();

    // One observer for the whole run, made once the session bus is known to be connected.
    std::unique_ptr<BusObserver> m_observer;
    // Kept in a member so that cleanup destroys the window even when a check returns early.
    std::unique_ptr<TestWindow> m_window;
};

void ApplyButtonsTest::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    m_observer = std::make_unique<BusObserver>();
    QVERIFY(m_observer->isConnected());
}

void ApplyButtonsTest::init()
{
    QVERIFY(writeServerIniUnreachable());
    QVERIFY(writeFixture(Config::configFilePath(), kSettings));
    QVERIFY(TestEnv::writeFile(Config::fcitxConfigFilePath(), kFcitxConfig));
    Config::Instance()->LoadConfig();
    Config::Instance()->SendDbusMsg();
    // Drains the signals of this SendDbusMsg, so a test's first busLines() holds only what its own
    // clicks sent.
    busLines();
}

void ApplyButtonsTest::cleanup()
{
    m_window.reset();
}

TestWindow* ApplyButtonsTest::openOnAppearancePage()
{
    m_window = std::make_unique<TestWindow>();
    m_window->show();
    // The side button switches the stack to the appearance page, where the edits in applyRows are
    // made.
    click(m_window.get(), "skin_option_button");
    return m_window.get();
}

QStringList ApplyButtonsTest::busLines()
{
    bool ok = false;
    // takeAll reports through ok whether its marker came back; a missing marker only warns, and
    // the lines taken are still returned for comparison.
    const QStringList lines = m_observer->takeAll(&ok);
    if (!ok)
        qWarning("the observer's marker did not come back");
    return lines;
}

void ApplyButtonsTest::applySavesAndAnnounces_data()
{
    QTest::addColumn<int>("row");
    // Row names come from the table; each data row carries only its index.
    for (int i = 0; i < applyRows().size(); ++i)
        QTest::newRow(applyRows().at(i).name) << i;
}

void ApplyButtonsTest::applySavesAndAnnounces()
{
    QFETCH(int, row);
    const ApplyRow& apply = applyRows().at(row);
    TestWindow* window = openOnAppearancePage();
    apply.edit(window);
    QCOMPARE(busLines(), QStringList()); // nothing of this page goes out before Apply

    // Created just before Apply, so it catches only notices of this click; none are expected.
    NoticeCatcher notices;
    click(window, "apply_button");
    QCOMPARE(notices.texts, QStringList());
    // Exactly the row's signals, in order, followed by loadWordlib.
    QCOMPARE(busLines(), apply.signalLines + QStringList{kLoadWordlib});
    QVERIFY(Config::Instance()->PendingChanges().isEmpty());
    QCOMPARE(window->endedWith, -1);
    QVERIFY(window->isVisible());

    const QByteArray written = settingsFile();
    for (auto it = apply.skinKeys.cbegin(); it != apply.skinKeys.cend(); ++it)
        QCOMPARE(iniValue(written, "skin", it.key()), it.value());
    // The font from kSettings must still be in the file, although no row edits it.
    QCOMPARE(iniValue(written, "skin", "chinese_font_name").isEmpty(), false);
    // fcitx's file must match the fixture apart from the count, comment lines included.
    QCOMPARE(fcitxFile(), fcitxWithCount(apply.fcitxCount));

    // A second Apply without edits saves again and only asks for the libraries.
    click(window, "apply_button");
    QCOMPARE(busLines(), QStringList{kLoadWordlib});
    // The file is byte-equal to the first save.
    QCOMPARE(settingsFile(), written);
}

void ApplyButtonsTest::okSavesAnnouncesAndEnds()
{
    TestWindow* window = openOnAppearancePage();
    selectText(window, "candidates_combo", "6");
    // OK saves as Apply does, then records status 0 and hides the window; the signals arrive in
    // the same order.
    click(window, "confirm_button");
    QCOMPARE(window->endedWith, 0);
    QVERIFY(!window->isVisible());
    QCOMPARE(busLines(), (QStringList{"panel candibar_config_int s:candidates_per_line i:6",
                                      "engine candidates_per_line i:6", kLoadWordlib}));
    QCOMPARE(iniValue(settingsFile(), "skin", "candidates_per_line"), QStringLiteral("6"));
    QCOMPARE(fcitxFile(), fcitxWithCount("6"));
}

void ApplyButtonsTest::cancelAndCloseLoseTheChanges_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("resetFirst");
    QTest::newRow("取消") << "cancel_button" << false;
    QTest::newRow("close button") << "close_push_button" << false;
    QTest::newRow("reset, then 取消") << "cancel_button" << true;
}

void ApplyButtonsTest::cancelAndCloseLoseTheChanges()
{
    QFETCH(QString, button);
    QFETCH(bool, resetFirst);
    const QByteArray settingsBefore = settingsFile();
    TestWindow* window = openOnAppearancePage();
    selectText(window, "candidates_combo", "8");
    child<QCheckBox>(window, "hide_toobar_checkbox")->click();
    // With resetFirst, reset is pressed after the edits and before Cancel; that too must leave
    // both files as they were.
    if (resetFirst)
        click(window, "resetconfigbtn");

    NoticeCatcher notices;
    click(window, qPrintable(button));
    // Nobody is asked: the changes are dropped with the process.
    QCOMPARE(notices.texts, QStringList());
    QCOMPARE(window->endedWith, 0);
    QVERIFY(!window->isVisible());
    QCOMPARE(busLines(), QStringList());
    // Both files stay byte-equal to what init wrote.
    QCOMPARE(settingsFile(), settingsBefore);
    QCOMPARE(fcitxFile(), kFcitxConfig);
}

void ApplyButtonsTest::checksStopTheSave_data()
{
    QTest::addColumn<int>("switchKey");
    QTest::addColumn<int>("candidateKeys");
    QTest::addColumn<bool>("badDomain");
    QTest::addColumn<QString>("notice");
    // Every pair of switch key 0..2 and 2nd/3rd key 0..2; only (0, 2) and (1, 1) conflict and
    // expect kKeyConflict.
    for (int switchKey = 0; switchKey <= 2; ++switchKey) {
        for (int candidateKeys = 0; candidateKeys <= 2; ++candidateKeys) {
            const bool conflict = (switchKey == 0 && candidateKeys == 2) || (switchKey == 1 && candidateKeys == 1);
            QTest::addRow("switch %d, 2nd/3rd %d", switchKey, candidateKeys)
                << switchKey << candidateKeys << false << (conflict ? QString::fromUtf8(kKeyConflict) : QString());
        }
    }
    // Keys (2, 0) do not conflict, so only the domain check can refuse. The next row sets both
    // faults and expects only the key notice.
    QTest::newRow("bad domain") << 2 << 0 << true << QString::fromUtf8(kBadDomain);
    QTest::newRow("conflict and bad domain: the keys first") << 1 << 1 << true << QString::fromUtf8(kKeyConflict);
}

void ApplyButtonsTest::checksStopTheSave()
{
    QFETCH(int, switchKey);
    QFETCH(int, candidateKeys);
    QFETCH(bool, badDomain);
    QFETCH(QString, notice);
    // The bad domain comes from a server ini written and loaded here; domain() must then be
    // invalid.
    if (badDomain) {
        QVERIFY(writeServerIni(1, QStringLiteral("127.0.0.1"), QStringLiteral("1 bad")));
        Config::Instance()->LoadConfig();
        QVERIFY(!Config::Instance()->domain().isValid());
    }
    TestWindow* window = openOnAppearancePage();
    Config::Instance()->set_key_change_mode(switchKey);
    Config::Instance()->set_key_candidate_2nd_3rd(candidateKeys);
    // Taken after the keys are set in the store but before any save, so a refused save must leave
    // the file exactly like this.
    const QByteArray settingsBefore = settingsFile();

    // Apply and OK run the same checks. A refusal keeps the window open and the change pending, so
    // the second click meets the same state.
    for (const char* button : {"apply_button", "confirm_button"}) {
        NoticeCatcher notices;
        click(window, button);
        if (notice.isEmpty()) {
            QCOMPARE(notices.texts, QStringList());
            QCOMPARE(iniValue(settingsFile(), "advanced", "key_change_mode"), QString::number(switchKey));
            QVERIFY(busLines().endsWith(kLoadWordlib));
            continue;
        }
        QCOMPARE(notices.texts, QStringList{notice});
        QCOMPARE(settingsFile(), settingsBefore);
        QCOMPARE(busLines(), QStringList());
        QCOMPARE(window->endedWith, -1);
        // The refused change stays pending for the next try.
        QVERIFY(Config::Instance()->PendingChanges().contains("key_change_mode"));
    }
}

void ApplyButtonsTest::refusedDomainDoesNotStopTheSave()
{
    TestWindow* window = openOnAppearancePage();
    selectText(window, "candidates_combo", "3");
    // The store refuses the text (and tells the user through its own notice).
    Config::Instance()->set_domain(QStringLiteral("not a host!"));
    NoticeCatcher notices;
    click(window, "apply_button");
    QCOMPARE(notices.texts, QStringList());
    QCOMPARE(iniValue(settingsFile(), "skin", "candidates_per_line"), QStringLiteral("3"));
    // No server file appears for the refused text, while the rest of the save goes through and is
    // announced.
    QVERIFY(!QFile::exists(Config::configDirPath() + QStringLiteral("server")));
    QCOMPARE(busLines(), (QStringList{"panel candibar_config_int s:candidates_per_line i:3",
                                      "engine candidates_per_line i:3", kLoadWordlib}));
}

// The daemon enables a library while the window is open (every page of it
// built, as by a user who looked at each): 应用 writes what the window
// changed and keeps the library enabled.
void ApplyButtonsTest::applyKeepsWhatAnotherProgramSaved()
{
    TestWindow* window = openOnAppearancePage();
    // Visiting each side button builds every page; the appearance page comes last, where the edit
    // is made.
    for (const char* side : {"config_option_button", "advanced_option_button", "wubi_option_button",
                             "wordlib_option_button", "account_option_button", "about_option_button",
                             "feedback_option_button", "skin_option_button"})
        click(window, side);
    selectText(window, "candidates_combo", "7");
    // The daemon's own write of the selection, in a process of its own.
    ForkedHolder daemon([] {
        Config store;
        store.SetSelectedWordlibs(QStringLiteral(",sifa.uwl,med.uwl"));
        return QByteArray(store.SaveWordlibConfig() ? "saved" : "failed");
    });
    QCOMPARE(daemon.report(), QByteArray("saved"));

    NoticeCatcher notices;
    click(window, "apply_button");
    QCOMPARE(notices.texts, QStringList());
    const QByteArray written = settingsFile();
    QCOMPARE(iniValue(written, "skin", "candidates_per_line"), QStringLiteral("7"));
    // The other process's selection is kept, quoted as written, beside the window's count and
    // kSettings' font.
    QCOMPARE(iniValue(written, "wordlib", "selected_wordlibs"), QStringLiteral("\",sifa.uwl,med.uwl\""));
    QCOMPARE(iniValue(written, "skin", "chinese_font_name"), QStringLiteral("Noto Sans CJK SC"));
    QVERIFY(daemon.finish());
}

void ApplyButtonsTest::failedSaveIsReportedAndKept_data()
{
    QTest::addColumn<QString>("fault");
    // Why, after "设置保存失败！" (%1: the settings file).
    QTest::addColumn<QString>("why");
    QTest::newRow("read-only settings file") << "read-only" << "无法替换文件“%1”";
    QTest::newRow("file size limit") << "size limit" << "无法完整写入“%1”，超出了系统对文件大小的限制";
    QTest::newRow("a FIFO in the settings file's place") << "FIFO" << "“%1”已被其他东西占用，不是普通文件";
}

void ApplyButtonsTest::failedSaveIsReportedAndKept()
{
    QFETCH(QString, fault);
    QFETCH(QString, why);
    // Root is not held back by the file's permission bits, so that row is skipped for uid 0.
    if (fault == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("root may write to a read-only file");
    TestWindow* window = openOnAppearancePage();
    selectText(window, "candidates_combo", "9");
    // Read by path from here on: the store's own reads of the state file
    // would let Qt flush what the failed save left in its settings cache.
    const QString path = Config::configFilePath();
    const QByteArray settingsBefore = TestEnv::readFile(path);
    // Kept so the file's mode can be restored after each click.
    const QFile::Permissions permissions = QFile::permissions(path);

    // Apply and OK are tried under the same fault; each must fail in the same way and leave the
    // window open.
    for (const char* button : {"apply_button", "confirm_button"}) {
        NoticeCatcher notices;
        {
            // The limit and the FIFO live only inside this block, so they are gone before the
            // checks; the read-only mode is undone by setPermissions after it.
            std::unique_ptr<FileSizeLimit> limit;
            std::unique_ptr<notafile::InPlace> fifo;
            if (fault == QLatin1String("read-only"))
                QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
            else if (fault == QLatin1String("FIFO"))
                QVERIFY((fifo = std::make_unique<notafile::InPlace>(path, fault))->made());
            else
                limit = std::make_unique<FileSizeLimit>(16);
            click(window, button);
        }
        QVERIFY(QFile::setPermissions(path, permissions));
        // The notice is kSaveFailed followed by the row's reason with the path filled in.
        QCOMPARE(notices.texts, QStringList{QString::fromUtf8(kSaveFailed) + why.arg(path)});
        QCOMPARE(TestEnv::readFile(path), settingsBefore);
        QCOMPARE(fcitxFile(), kFcitxConfig);
        QCOMPARE(busLines(), QStringList());
        QCOMPARE(window->endedWith, -1);
        // The edited count stays pending as 9.
        QCOMPARE(Config::Instance()->PendingChanges().value("candidates_per_line").toInt(), 9);
    }

    // Once the file can be written, the kept change is saved and announced.
    click(window, "apply_button");
    QCOMPARE(iniValue(settingsFile(), "skin", "candidates_per_line"), QStringLiteral("9"));
    QCOMPARE(busLines(), (QStringList{"panel candibar_config_int s:candidates_per_line i:9",
                                      "engine candidates_per_line i:9", kLoadWordlib}));
}

void ApplyButtonsTest::countFcitxDoesNotTakeIsKeptForTheNextTry_data()
{
    QTest::addColumn<QString>("fault");
    // Why, after "设置保存失败！" (%1: fcitx's file).
    QTest::addColumn<QString>("why");
    QTest::newRow("read-only fcitx file") << "read-only" << "无法替换文件“%1”";
    // The user's settings fit under the limit, fcitx's longer file does not.
    QTest::newRow("file size limit") << "size limit" << "无法完整写入“%1”，超出了系统对文件大小的限制";
    QTest::newRow("a FIFO in fcitx's file's place") << "FIFO" << "“%1”已被其他东西占用，不是普通文件";
}

// The user's settings take a new candidate count, fcitx's own file does
// not: Apply and OK say why, the window stays, and the count is neither
// announced nor forgotten: it stays pending, and the next Apply, the fault
// gone, writes fcitx's file and announces it.
void ApplyButtonsTest::countFcitxDoesNotTakeIsKeptForTheNextTry()
{
    QFETCH(QString, fault);
    QFETCH(QString, why);
    if (fault == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("root may write to a read-only file; this row runs as another user");
    const QString fcitx = Config::fcitxConfigFilePath();
    QByteArray fcitxBefore = kFcitxConfig;
    // 200 comment lines make fcitx's file more than 1024 bytes longer than the settings file, so
    // one size limit lets the settings save and stops fcitx's.
    for (int i = 0; i < 200; ++i)
        fcitxBefore += "# a comment fcitx keeps, as long as the settings file is\n";
    QVERIFY(TestEnv::writeFile(fcitx, fcitxBefore));
    TestWindow* window = openOnAppearancePage();
    // A first Apply writes the settings file in the window's own format, so its size is known
    // before the limit is chosen; busLines() drains that save's signals.
    click(window, "apply_button");  // the settings file as the window saves it
    busLines();
    const qint64 settingsSize = settingsFile().size();
    QVERIFY(settingsSize + 1024 < fcitxBefore.size());
    selectText(window, "candidates_combo", "9");

    for (const char* button : {"apply_button", "confirm_button"}) {
        NoticeCatcher notices;
        {
            std::unique_ptr<FileSizeLimit> limit;
            std::unique_ptr<notafile::InPlace> fifo;
            if (fault == QLatin1String("read-only"))
                QVERIFY(QFile::setPermissions(fcitx, QFile::ReadOwner));
            else if (fault == QLatin1String("FIFO"))
                QVERIFY((fifo = std::make_unique<notafile::InPlace>(fcitx, fault))->made());
            else
                limit = std::make_unique<FileSizeLimit>(rlim_t(settingsSize + 1024));
            click(window, button);
        }
        // Restores owner read and write for every row; the FIFO and the limit already ended with
        // the block.
        QVERIFY(QFile::setPermissions(fcitx, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(notices.texts, QStringList{QString::fromUtf8(kSaveFailed) + why.arg(fcitx)});
        QCOMPARE(fcitxFile(), fcitxBefore);
        // fcitx's directory must hold only that file afterwards, so a failed write leaves nothing
        // beside it.
        QCOMPARE(QDir(QFileInfo(fcitx).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(fcitx).fileName()});
        QCOMPARE(iniValue(settingsFile(), "skin", "candidates_per_line"), QStringLiteral("9"));
        // Only loadWordlib goes out: the settings file took the count, but its announcement waits
        // until fcitx's file takes it too.
        QCOMPARE(busLines(), QStringList{kLoadWordlib});
        QCOMPARE(window->endedWith, -1);
        QCOMPARE(Config::Instance()->PendingChanges().value("candidates_per_line").toInt(), 9);
    }

    // With the fault gone, Apply writes the count into fcitx's file, keeping all 200 comment
    // lines, announces it and clears the pending list.
    NoticeCatcher notices;
    click(window, "apply_button");
    QCOMPARE(notices.texts, QStringList());
    QCOMPARE(fcitxFile(), QByteArray(fcitxBefore).replace("CandidateWordNumber=5", "CandidateWordNumber=9"));
    QCOMPARE(busLines(), (QStringList{"panel candibar_config_int s:candidates_per_line i:9",
                                      "engine candidates_per_line i:9", kLoadWordlib}));
    QVERIFY(Config::Instance()->PendingChanges().isEmpty());
}

void ApplyButtonsTest::resetTouchesOnlyTheCurrentPage_data()
{
    // Each side button with the key its page is expected to reset; an empty key means the page
    // resets none of the five changed settings.
    QTest::addColumn<QString>("sideButton");
    QTest::addColumn<QString>("resetKey");
    QTest::newRow("基本") << "config_option_button" << "pinyin_mode";
    QTest::newRow("高级") << "advanced_option_button" << "key_change_mode";
    QTest::newRow("外观") << "skin_option_button" << "candidates_per_line";
    QTest::newRow("五笔") << "wubi_option_button" << "wubi_version";
    QTest::newRow("词库") << "wordlib_option_button" << "";
    QTest::newRow("账户 (login page)") << "account_option_button" << "";
    QTest::newRow("关于") << "about_option_button" << "enableCheckUpdateAuto";
    QTest::newRow("反馈") << "feedback_option_button" << "";
}

void ApplyButtonsTest::resetTouchesOnlyTheCurrentPage()
{
    QFETCH(QString, sideButton);
    QFETCH(QString, resetKey);
    m_window = std::make_unique<TestWindow>();
    m_window->show();
    Config* config = Config::Instance();
    // One changed setting on each page that keeps settings.
    struct Changed {
        const char* key;
        std::function<int()> get;
        int changed;
        int byDefault;
    };
    const QList<Changed> changes = {
        {"pinyin_mode", [config] { return config->GetPinyinMode(); }, 1, 0},
        {"key_change_mode", [config] { return config->key_change_mode(); }, 1, 0},
        {"candidates_per_line", [config] { return config->GetCandidatesNum(); }, 7, 5},
        {"wubi_version", [config] { return config->GetWBVersion(); }, 1, 0},
        {"enableCheckUpdateAuto", [config] { return config->GetAutoUpdateFlag(); }, 0, 1},
    };
    // All five settings are changed in the store before any page is chosen. After reset, only the
    // current page's key returns to its default: on the skin page candidates_per_line goes from 7
    // to 5, while pinyin_mode stays 1.
    config->SetPInyinMode(1);
    config->set_key_change_mode(1);
    config->SetCandidatesNum(7);
    config->SetWBVersion(1);
    config->SetAutoupdateFlag(0);
    click(m_window.get(), qPrintable(sideButton));
    // Read after the page is chosen and before reset, so it reflects what the file held before
    // reset.
    const QByteArray settingsBefore = settingsFile();

    click(m_window.get(), "resetconfigbtn");
    for (const Changed& change : changes) {
        const int expected = resetKey == QLatin1String(change.key) ? change.byDefault : change.changed;
        QVERIFY2(change.get() == expected, change.key);
    }
    // Nothing is saved or announced before Apply.
    QCOMPARE(settingsFile(), settingsBefore);
    QCOMPARE(busLines(), QStringList());
}

void ApplyButtonsTest::refreshShowsTheReloadedStore()
{
    TestWindow* window = openOnAppearancePage();
    auto* count = child<CustomizeCombobox>(window, "candidates_combo");
    QCOMPARE(count->currentText(), QStringLiteral("5"));
    // Writes a new count straight into the file and reloads the store; UpdateAllStackedWidget must
    // then refresh the page that is already built, without recording a change.
    QVERIFY(writeFixture(Config::configFilePath(), QByteArray(kSettings) + "candidates_per_line=8\n"));
    Config::Instance()->LoadConfig();
    window->UpdateAllStackedWidget();
    QCOMPARE(count->currentText(), QStringLiteral("8"));
    QVERIFY(Config::Instance()->PendingChanges().isEmpty());
}

// QTEST_MAIN creates the application object that the windows need, then runs the slots.
QTEST_MAIN(ApplyButtonsTest)
#include "tst_applybuttons.moc"
