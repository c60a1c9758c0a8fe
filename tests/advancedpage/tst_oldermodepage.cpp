// The older input-mode page: built from the store without recording
// anything, each check box on its own key, the set buttons following their
// boxes, shuangpin hiding u-mode, i-mode and correction without losing them,
// each button opening its dialog, and the main window building it once.
#include "config.h"
#include "fixture.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "modestackedwidget.h"
#include "pagetest.h"
#include "serverini.h"
#include "testenv.h"

#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QThreadPool>
#include <QtTest>

namespace {

// Checks the older input-mode page against the settings store. Each test writes an ini fixture,
// reloads the Config singleton and sends it, so the pending list starts empty. It then builds a
// ModeStackedWidget and compares the page's check boxes, radio buttons and set buttons with what
// was loaded, or compares pendingNow() with an expected Pending map after clicks. Dialog buttons
// are driven through ModalDriver, whose callback gets the dialog that came up and closes it so the
// click can return. TestWindow turns EndProcess into a no-op, so a main window can be built and
// destroyed inside the test process.
class TestWindow : public MainWindow {
protected:
    void EndProcess(int) override {}
};

// Typed shorthands over child<T>, so each check names only the object name of the widget it looks
// up.
QRadioButton* radio(QWidget* page, const char* name)
{
    return child<QRadioButton>(page, name);
}

QPushButton* button(QWidget* page, const char* name)
{
    return child<QPushButton>(page, name);
}

} // namespace

class OlderModePageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buildingInFullPinyinShowsTheStore();
    void buildingInShuangpinShowsOffAndKeepsTheStore();
    void checkBoxesStoreTheirKey_data();
    void checkBoxesStoreTheirKey();
    void switchingModesKeepsTheHiddenChoices();
    void buttonsOpenTheirDialog_data();
    void buttonsOpenTheirDialog();
    void correctionDialogOpensWithTheStoredMask();
    void mainWindowBuildsItOnceAndResetPassesItBy();
    void helpPicturesAreImages_data();
    void helpPicturesAreImages();

private:
    void loadSettings(const QByteArray& ini);
};

void OlderModePageTest::initTestCase()
{
    // Called before any fixture is written, since every test here rewrites the file at
    // Config::configFilePath().
    TestEnv::requireIsolation();
    // Written once for the whole run, so the start-up version check of the main window (see
    // cleanup) finds no reachable server.
    QVERIFY(writeServerIniUnreachable());
}

void OlderModePageTest::init()
{
    // An ini with only an empty [basic] group, so every key takes its default unless a test loads
    // its own fixture.
    loadSettings("[basic]\n");
}

void OlderModePageTest::cleanup()
{
    // The main window's start-up version check runs on the pool; it must end
    // while the application still exists.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
}

// Writes the ini, reloads the singleton from it and sends its values, then requires an empty
// pending list, so any entry pendingNow() shows later was made by the page under test. A failing
// QVERIFY here returns only from this helper; the caller goes on but is already marked failed.
void OlderModePageTest::loadSettings(const QByteArray& ini)
{
    QVERIFY(writeFixture(Config::configFilePath(), ini));
    Config::Instance()->LoadConfig();
    Config::Instance()->SendDbusMsg();
    QVERIFY(Config::Instance()->PendingChanges().isEmpty());
}

void OlderModePageTest::buildingInFullPinyinShowsTheStore()
{
    // enablefuzzy is read from [basic] while the other page flags are read from [mode], and
    // enableCustomPhrase from [phrase].
    loadSettings("[basic]\npinyin_mode=0\nenablefuzzy=1\n"
                 "[mode]\nenableumode=0\nenableimode=1\nenableIntelligentWord=0\nproofread=0\nenablesuggestion=2\n"
                 "wubi_four_unique=0\nwubi_five_unique=1\n[phrase]\nenableCustomPhrase=0\n");
    // Building the page must only read the store: nothing is pending right after construction.
    ModeStackedWidget page;
    QCOMPARE(pendingNow(), Pending());
    // Expected state per box from the fixture above; enablesuggestion=2 shows as checked, and in
    // full pinyin every box is enabled.
    const struct {
        const char* name;
        bool checked;
        bool enabled;
    } boxes[] = {
        {"umode_checkbox", false, true},           {"imodecheckbox", true, true},
        {"smart_phrase_checkbox", false, true},    {"smart_errorcorrect_checkbox", false, true},
        {"word_associate_checkbox", true, true},   {"auto_pinyinblur_checkbox", true, true},
        {"selftdefined_phrase_checkbox", false, true}, {"four_part_input_checkbox", false, true},
        {"five_input_choose_first_checkbox", true, true},
    };
    for (const auto& b : boxes) {
        QVERIFY2(box(&page, b.name)->isChecked() == b.checked, b.name);
        QVERIFY2(box(&page, b.name)->isEnabled() == b.enabled, b.name);
    }
    // The set buttons follow their boxes: proofread=0 and enableCustomPhrase=0 disable the
    // correction and custom phrase buttons, while suggestion and fuzzy stay enabled.
    const struct {
        const char* name;
        bool enabled;
    } buttons[] = {{"smart_pinyincorrect_btn", false},
                   {"word_associate_set_btn", true},
                   {"fuzzy_set_btn", true},
                   {"selfdefined_phrase_set_btn", false}};
    for (const auto& b : buttons)
        QVERIFY2(button(&page, b.name)->isEnabled() == b.enabled, b.name);
    // pinyin_mode=0 selects full pinyin, which keeps the shuangpin scheme button hidden.
    QVERIFY(radio(&page, "quanpin_radioBtn")->isChecked());
    QVERIFY(button(&page, "sp_set_btn")->isHidden());
    // The wubi section and the input-mode row never show.
    for (const char* hidden : {"wubi_frame", "pinyin_mode_widght"})
        QVERIFY2(child<QWidget>(&page, hidden)->isHidden(), hidden);
    QVERIFY(!child<QWidget>(&page, "pinyin_frame")->isHidden());
}

void OlderModePageTest::buildingInShuangpinShowsOffAndKeepsTheStore()
{
    // All three flags are stored as 1, yet in shuangpin mode the page must show them unchecked and
    // disabled.
    loadSettings("[basic]\npinyin_mode=1\n[mode]\nenableumode=1\nenableimode=1\nproofread=1\n");
    ModeStackedWidget page;
    QCOMPARE(pendingNow(), Pending());
    for (const char* name : {"umode_checkbox", "imodecheckbox", "smart_errorcorrect_checkbox"}) {
        QVERIFY2(!box(&page, name)->isChecked(), name);
        QVERIFY2(!box(&page, name)->isEnabled(), name);
    }
    QVERIFY(!button(&page, "smart_pinyincorrect_btn")->isEnabled());
    QVERIFY(radio(&page, "shuangpin_radioBtn")->isChecked());
    QVERIFY(!button(&page, "sp_set_btn")->isHidden());
    // The store still holds 1 for each flag, so the page only hides them and records nothing.
    const Config* config = Config::Instance();
    QCOMPARE(config->GetUModeFlag(), 1);
    QCOMPARE(config->GetIModeFlag(), 1);
    QCOMPARE(config->GetPhoneCorrectSwitch(), 1);
}

void OlderModePageTest::checkBoxesStoreTheirKey_data()
{
    // Each row pairs a box with its ini key and, where there is one, the set button whose enabled
    // state follows the box; a null QString means none.
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("setButton");
    QTest::newRow("u模式") << "umode_checkbox" << "enableumode" << QString();
    QTest::newRow("i模式") << "imodecheckbox" << "enableimode" << QString();
    QTest::newRow("智能组词") << "smart_phrase_checkbox" << "enableIntelligentWord" << QString();
    QTest::newRow("词语联想") << "word_associate_checkbox" << "enablesuggestion" << "word_associate_set_btn";
    QTest::newRow("智能纠错") << "smart_errorcorrect_checkbox" << "proofread" << "smart_pinyincorrect_btn";
    QTest::newRow("自动拼音模糊") << "auto_pinyinblur_checkbox" << "enablefuzzy" << "fuzzy_set_btn";
    QTest::newRow("自定义短语") << "selftdefined_phrase_checkbox" << "enableCustomPhrase"
                                << "selfdefined_phrase_set_btn";
    QTest::newRow("四码唯一") << "four_part_input_checkbox" << "wubi_four_unique" << QString();
    QTest::newRow("第五码") << "five_input_choose_first_checkbox" << "wubi_five_unique" << QString();
}

void OlderModePageTest::checkBoxesStoreTheirKey()
{
    QFETCH(QString, boxName);
    QFETCH(QString, key);
    QFETCH(QString, setButton);
    // Only enablefuzzy is set, yet every row expects its box to start checked, so all the other
    // keys must default to on.
    loadSettings("[basic]\npinyin_mode=0\nenablefuzzy=1\n");
    ModeStackedWidget page;
    QCheckBox* control = box(&page, qPrintable(boxName));
    QVERIFY(control->isChecked());
    // Unchecking records the key as "0", and the list must hold that single entry, so no other key
    // changes with it.
    control->click();
    QCOMPARE(pendingNow(), (Pending{{key, "0"}}));
    if (!setButton.isEmpty())
        QVERIFY(!button(&page, qPrintable(setButton))->isEnabled());
    // Checking again replaces the entry with "1" instead of adding a second one.
    control->click();
    QCOMPARE(pendingNow(), (Pending{{key, "1"}}));
    if (!setButton.isEmpty())
        QVERIFY(button(&page, qPrintable(setButton))->isEnabled());
}

void OlderModePageTest::switchingModesKeepsTheHiddenChoices()
{
    // u-mode and correction stored on and i-mode off, so the state after switching back shows the
    // stored values and not a blanket reset.
    loadSettings("[basic]\npinyin_mode=0\n[mode]\nenableumode=1\nenableimode=0\nproofread=1\n");
    ModeStackedWidget page;
    const Config* config = Config::Instance();
    // Reads the three flags in the same order in which shown() reads the boxes, so the lists
    // compare position by position.
    auto stored = [config] {
        return QList<int>{config->GetUModeFlag(), config->GetIModeFlag(), config->GetPhoneCorrectSwitch()};
    };
    auto shown = [&page] {
        return QList<bool>{box(&page, "umode_checkbox")->isChecked(), box(&page, "imodecheckbox")->isChecked(),
                           box(&page, "smart_errorcorrect_checkbox")->isChecked()};
    };

    // Switching to shuangpin records pinyin_mode and blanks all three boxes, while the stored
    // flags stay {1, 0, 1}.
    radio(&page, "shuangpin_radioBtn")->click();
    QCOMPARE(config->GetPinyinMode(), 1);
    QCOMPARE(pendingNow().value(QStringLiteral("pinyin_mode")), QStringLiteral("1"));
    QCOMPARE(stored(), (QList<int>{1, 0, 1}));
    QCOMPARE(shown(), (QList<bool>{false, false, false}));
    QVERIFY(!box(&page, "umode_checkbox")->isEnabled());
    QVERIFY(!button(&page, "smart_pinyincorrect_btn")->isEnabled());
    QVERIFY(!button(&page, "sp_set_btn")->isHidden());

    // Back in full pinyin, the boxes show the stored flags again: {1, 0, 1} becomes {true, false,
    // true}.
    radio(&page, "quanpin_radioBtn")->click();
    QCOMPARE(config->GetPinyinMode(), 0);
    QCOMPARE(stored(), (QList<int>{1, 0, 1}));
    QCOMPARE(shown(), (QList<bool>{true, false, true}));
    QVERIFY(box(&page, "umode_checkbox")->isEnabled());
    QVERIFY(button(&page, "smart_pinyincorrect_btn")->isEnabled());
    QVERIFY(button(&page, "sp_set_btn")->isHidden());
}

void OlderModePageTest::buttonsOpenTheirDialog_data()
{
    // Each set button with the class name of the widget its click is expected to bring up.
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("dialogClass");
    QTest::newRow("双拼设置") << "sp_set_btn" << "SPSchemeViewDlg";
    QTest::newRow("纠错") << "smart_pinyincorrect_btn" << "PhoneCorrectDlg";
    QTest::newRow("模糊音") << "fuzzy_set_btn" << "FuzzyDialog";
    QTest::newRow("词语联想") << "word_associate_set_btn" << "SuggestsetWidget";
    QTest::newRow("自定义短语") << "selfdefined_phrase_set_btn" << "ToViewPhraseDialog";
}

void OlderModePageTest::buttonsOpenTheirDialog()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, dialogClass);
    // Shuangpin for its scheme button; full pinyin keeps the correction button enabled.
    const bool shuangpin = buttonName == QLatin1String("sp_set_btn");
    // For sp_set_btn this gives "[basic]\nenablefuzzy=1\npinyin_mode=1\n"; enablefuzzy=1 keeps
    // fuzzy_set_btn enabled for its row.
    loadSettings(QByteArray("[basic]\nenablefuzzy=1\npinyin_mode=") + (shuangpin ? "1" : "0") + "\n");
    ModeStackedWidget page;
    // Shown so that isVisible() can be checked before the click.
    page.show();
    QVERIFY(button(&page, qPrintable(buttonName))->isVisible());
    QVERIFY(button(&page, qPrintable(buttonName))->isEnabled());
    QString opened;
    // The callback records the class of the widget that came up and closes it: reject() for a
    // QDialog, close() for any other widget.
    ModalDriver driver([&](QWidget* dialog) {
        opened = QString::fromLatin1(dialog->metaObject()->className());
        if (auto* modal = qobject_cast<QDialog*>(dialog))
            modal->reject();
        else
            dialog->close();
    });
    button(&page, qPrintable(buttonName))->click();
    // The callback must have run, and the driver must not have needed its watchdog to end the
    // dialog.
    QVERIFY(driver.ActionRan());
    QVERIFY(!driver.NeededWatchdog());
    QCOMPARE(opened, dialogClass);
    // Opening a dialog records nothing: pinyin_mode has no pending entry, so value() returns a
    // null QString.
    QCOMPARE(pendingNow().value(QStringLiteral("pinyin_mode")), QString());
}

void OlderModePageTest::correctionDialogOpensWithTheStoredMask()
{
    // proofread_mask=5 is 0b101, and the test expects bits 0 and 2 to check the rules at positions
    // 0 and 2 of the list read below, gn and iou.
    loadSettings("[mode]\nproofread=1\nproofread_mask=5\n");
    ModeStackedWidget page;
    page.show();
    QList<bool> checks;
    // Reads the five rule boxes, then checks mg before rejecting, so the second opening shows
    // whether a cancelled edit comes back.
    auto readAndCancel = [&](QWidget* dialog) {
        checks.clear();
        for (const char* rule : {"gn", "mg", "iou", "uei", "uen"})
            checks << child<QCheckBox>(dialog, rule)->isChecked();
        // Changes left in the dialog must not come back next time.
        child<QCheckBox>(dialog, "mg")->setChecked(true);
        qobject_cast<QDialog*>(dialog)->reject();
    };
    // Two rounds, each with a fresh driver; both must read the stored mask, and the store still
    // holds 5 after both cancels.
    for (int round = 0; round < 2; ++round) {
        ModalDriver driver(readAndCancel);
        button(&page, "smart_pinyincorrect_btn")->click();
        QVERIFY(driver.ActionRan());
        QCOMPARE(checks, (QList<bool>{true, false, true, false, false}));
    }
    QCOMPARE(Config::Instance()->GetPhoneCorrectConfig(), 5);
}

void OlderModePageTest::mainWindowBuildsItOnceAndResetPassesItBy()
{
    loadSettings("[mode]\nenableumode=0\nproofread=0\n");
    TestWindow window;
    window.show();
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    QVERIFY(stack);
    // The first click builds the mode page under the window's stack and makes it current; the
    // second must reuse it, leaving one ModeStackedWidget.
    window.OnModelButtonClicked();
    auto* page = window.findChild<ModeStackedWidget*>();
    QVERIFY(page);
    QCOMPARE(page->parentWidget(), stack);
    QCOMPARE(stack->currentWidget(), page);
    window.OnModelButtonClicked();
    QCOMPARE(window.findChildren<ModeStackedWidget*>().size(), 1);

    // u-mode defaults to on (every box starts checked in checkBoxesStoreTheirKey), yet after reset
    // the store still holds 0, the box stays unchecked and nothing is pending: reset leaves this
    // page alone.
    child<QPushButton>(&window, "resetconfigbtn")->click();
    QCOMPARE(pendingNow(), Pending());
    QCOMPARE(Config::Instance()->GetUModeFlag(), 0);
    QVERIFY(!box(page, "umode_checkbox")->isChecked());
}

void OlderModePageTest::helpPicturesAreImages_data()
{
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QStringList>("pictures");
    // The tooltip texts are static members of the page; each row lists their img sources in the
    // order in which they appear.
    QTest::newRow("u-mode") << ModeStackedWidget::umodeToolTip
                            << QStringList{":/image/umode-tip.png", ":/image/bihua-tip.png", ":/image/chaifen-tip.png"};
    QTest::newRow("i-mode") << ModeStackedWidget::imodeToolTip
                            << QStringList{":/image/imodeTooltip.png", ":/image/imode-date.png"};
}

// Every picture a tooltip names is a resource that reads as an image of a
// size a tooltip can show.
void OlderModePageTest::helpPicturesAreImages()
{
    QFETCH(QString, tooltip);
    QFETCH(QStringList, pictures);
    ModeStackedWidget page;
    QStringList named;
    // Captures the quoted src of each img tag in order; for example <img src=":/image/a.png">
    // yields :/image/a.png.
    const QRegularExpression source(QStringLiteral("<img src=\"([^\"]+)\""));
    for (auto match = source.globalMatch(tooltip); match.hasNext();)
        named << match.next().captured(1);
    // Order and count must match exactly, so an added or dropped picture fails here.
    QCOMPARE(named, pictures);
    for (const QString& path : pictures) {
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        // Inclusive bounds: width 100 to 480 and height 40 to 120 pixels; a failure reports the
        // path with its size as WxH.
        QVERIFY2(image.width() >= 100 && image.width() <= 480 && image.height() >= 40 && image.height() <= 120,
                 qPrintable(QStringLiteral("%1 is %2x%3").arg(path).arg(image.width()).arg(image.height())));
    }
}

// QTEST_MAIN creates the application object that the widgets need, then runs the slots.
QTEST_MAIN(OlderModePageTest)
#include "tst_oldermodepage.moc"
