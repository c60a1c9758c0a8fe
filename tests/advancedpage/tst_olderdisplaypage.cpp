// The older display and shortcut page: built from the store without
// recording anything, tool-bar bits changed one at a time, the inverted tray
// switch, the font-size slider's mapping, the combo boxes, fcitx's tool (a
// recording fake, or missing), and the main window's reset passing it by.
#include "config.h"
#include "configstackedwidget.h"
#include "customizecombobox.h"
#include "customizeslider.h"
#include "fcitxtoolfake.h"
#include "fixture.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "pagetest.h"
#include "serverini.h"
#include "testenv.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QtTest>

namespace {


// MainWindow with EndProcess turned into a no-op, so whatever the real window does at that point
// never happens while a test runs.
class TestWindow : public MainWindow {
protected:
    void EndProcess(int) override {}
};

} // namespace

// Each test builds a fresh ConfigStackedWidget, or a whole main window, over settings written just
// before it, then checks the widgets and what pendingNow() reports as recorded.
class OlderDisplayPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buildingShowsTheStoreAndRecordsNothing();
    void toolbarClicksChangeOneBit_data();
    void toolbarClicksChangeOneBit();
    void traySwitchIsInverted();
    void sliderMapping_data();
    void sliderMapping();
    void sliderOnlyStoresItsFourSizes();
    void combosWriteTheirIndex();
    void fcitxTool_data();
    void fcitxTool();
    void mainWindowBuildsItOnceAndResetPassesItBy();

private:
    void loadSettings(const QByteArray& ini);
};

// The server ini is made unreachable before any main window starts its version check, and the fake
// configuration tool is installed once for all tests.
void OlderDisplayPageTest::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(writeServerIniUnreachable());
    QVERIFY(FcitxToolFake::Install());
}

void OlderDisplayPageTest::init()
{
    // Every test starts from an almost empty store, so any key a test does not set keeps its
    // default, and with no fake starts left over from the test before.
    loadSettings("[skin]\n");
    TestEnv::clearFakeCalls();
}

void OlderDisplayPageTest::cleanup()
{
    // The main window's start-up version check runs on the pool; it must end
    // while the application still exists.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    // fcitxTool's missing row removes the fake, so it is put back after every test.
    QVERIFY(FcitxToolFake::Install());
}

void OlderDisplayPageTest::loadSettings(const QByteArray& ini)
{
    // Writes the fixture, reloads the store from it, then calls SendDbusMsg so nothing is pending;
    // the check fails the test early if a load ever leaves a change behind.
    QVERIFY(writeFixture(Config::configFilePath(), ini));
    Config::Instance()->LoadConfig();
    Config::Instance()->SendDbusMsg();
    QVERIFY(Config::Instance()->PendingChanges().isEmpty());
}

void OlderDisplayPageTest::buildingShowsTheStoreAndRecordsNothing()
{
    loadSettings("[basic]\nskinfont=20\nshortcutindex=2\nzirate=0\ncirate=2\n"
                 "[skin]\ntoolbar_config=203\nhide_tray=1\ncandidates_per_line=12\n");
    ConfigStackedWidget page;
    // Filling the widgets from the store must not count as a user change.
    QCOMPARE(pendingNow(), Pending());
    const struct {
        const char* name;
        bool checked;
    } boxes[] = {{"fan_jian_checkbox", true},        {"cn_en_checkbox", true},       {"punctuation_checkbox", true},
                 {"setting_checkbox", true},         {"pinyin_wubi_checkbox", true}, {"half_full_angle_checkbox", false},
                 {"special_symbol_checkbox", false}, {"toolbarSwitchSlider", false}};
    for (const auto& b : boxes)
        QVERIFY2(box(&page, b.name)->isChecked() == b.checked, b.name);
    // The setting box shows its stored bit but cannot be unchecked.
    QVERIFY(!box(&page, "setting_checkbox")->isEnabled());
    // 12 per line has no entry in the combo, so nothing is selected.
    QCOMPARE(child<CustomizeCombobox>(&page, "candidates_combo")->currentIndex(), -1);
    // Font size 20 is not one of the slider's sizes and falls back to index 2.
    QCOMPARE(child<CustomizeSlider>(&page, "font_size_slider")->value(), 2);
    QCOMPARE(child<CustomizeCombobox>(&page, "shortcut_combo")->currentIndex(), 2);
    QCOMPARE(child<CustomizeCombobox>(&page, "character_frequence_combo")->currentIndex(), 0);
    QCOMPARE(child<CustomizeCombobox>(&page, "phrase_frequence_combo")->currentIndex(), 2);
    // No sample picture for 20: the preview stays empty.
    QCOMPARE(child<QLabel>(&page, "font_size_area_label")->text(), QString());
}

void OlderDisplayPageTest::toolbarClicksChangeOneBit_data()
{
    // stored is the toolbar_config loaded, clicks how often boxName is clicked, and expected the
    // value the store must hold afterwards.
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("expected");
    // 203 is binary 11001011, so bits 0, 1, 3, 6 and 7 are set; punctuation owns bit 3, and 203 −
    // 8 = 195.
    QTest::newRow("标点 off") << 203 << "punctuation_checkbox" << 1 << 195;
    QTest::newRow("标点 off and on") << 203 << "punctuation_checkbox" << 2 << 203;
    // Half/full angle owns bit 2 (203 + 4 = 207), special symbols bit 4 (+16 = 219), pinyin/wubi
    // bit 7 (−128 = 75).
    QTest::newRow("全/半角 on") << 203 << "half_full_angle_checkbox" << 1 << 207;
    QTest::newRow("符号大全 on") << 203 << "special_symbol_checkbox" << 1 << 219;
    QTest::newRow("拼音/五笔 off") << 203 << "pinyin_wubi_checkbox" << 1 << 75;
    // cn_en owns bit 1 (−2); bits 5 and 8 belong to no box and must survive a click.
    QTest::newRow("unowned bits 5 and 8 stay") << 203 + 32 + 256 << "cn_en_checkbox" << 1 << 203 + 32 + 256 - 2;
}

void OlderDisplayPageTest::toolbarClicksChangeOneBit()
{
    QFETCH(int, stored);
    QFETCH(QString, boxName);
    QFETCH(int, clicks);
    QFETCH(int, expected);
    loadSettings("[skin]\ntoolbar_config=" + QByteArray::number(stored) + "\n");
    ConfigStackedWidget page;
    for (int i = 0; i < clicks; ++i)
        box(&page, qPrintable(boxName))->click();
    QCOMPARE(Config::Instance()->GetToolBarConfig(), expected);
    // Only one key is pending, and it carries the whole new mask, not just the bit that changed.
    QCOMPARE(pendingNow(), (Pending{{"tool_bar_config", QString::number(expected)}}));
}

void OlderDisplayPageTest::traySwitchIsInverted()
{
    // The box is checked when the tray is shown, so hide_tray=1 leaves it unchecked.
    loadSettings("[skin]\nhide_tray=1\n");
    ConfigStackedWidget page;
    QCheckBox* tray = box(&page, "toolbarSwitchSlider");
    QVERIFY(!tray->isChecked());
    tray->click();
    QCOMPARE(pendingNow(), (Pending{{"hide_tray", "0"}}));
    tray->click();
    QCOMPARE(pendingNow(), (Pending{{"hide_tray", "1"}}));
}

void OlderDisplayPageTest::sliderMapping_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("index");
    // Only 14, 18, 24 and 32 map to their own indices 1 to 4; every other size falls back to 2.
    QTest::newRow("14") << 14 << 1;
    QTest::newRow("15") << 15 << 2;
    QTest::newRow("18") << 18 << 2;
    QTest::newRow("24") << 24 << 3;
    QTest::newRow("31") << 31 << 2;
    QTest::newRow("32") << 32 << 4;
    QTest::newRow("13") << 13 << 2;
    QTest::newRow("40") << 40 << 2;
}

void OlderDisplayPageTest::sliderMapping()
{
    QFETCH(int, size);
    QFETCH(int, index);
    QCOMPARE(ConfigStackedWidget::GetPanelIndexFromFont(size), index);
    // Mapping the index back to a size and the size back again must give the same index.
    const int back = ConfigStackedWidget::GetPanelFontSizeByIndex(index);
    QCOMPARE(ConfigStackedWidget::GetPanelIndexFromFont(back), index);
}

void OlderDisplayPageTest::sliderOnlyStoresItsFourSizes()
{
    loadSettings("[basic]\nskinfont=20\n");
    ConfigStackedWidget page;
    auto* slider = child<CustomizeSlider>(&page, "font_size_slider");
    // Indices outside 1 to 4 give 18.
    QCOMPARE(ConfigStackedWidget::GetPanelFontSizeByIndex(0), 18);
    QCOMPARE(ConfigStackedWidget::GetPanelFontSizeByIndex(5), 18);
    QCOMPARE(slider->value(), 2);
    // Away from 2 and back: 20 becomes 18.
    const int sizes[] = {14, 18, 24, 32};
    // Each move stores the size for that index at once; ending on 2 stores 18, so the 20 that was
    // loaded is lost.
    for (int index : {4, 3, 1, 2}) {
        slider->setValue(index);
        QCOMPARE(Config::Instance()->GetPanelFontsize(), sizes[index - 1]);
    }
    // Only the last value remains pending.
    QCOMPARE(pendingNow(), (Pending{{"skinfont", "18"}}));
}

void OlderDisplayPageTest::combosWriteTheirIndex()
{
    ConfigStackedWidget page;
    child<CustomizeCombobox>(&page, "candidates_combo")->setCurrentIndex(4);
    child<CustomizeCombobox>(&page, "shortcut_combo")->setCurrentIndex(3);
    child<CustomizeCombobox>(&page, "character_frequence_combo")->setCurrentIndex(2);
    child<CustomizeCombobox>(&page, "phrase_frequence_combo")->setCurrentIndex(0);
    // The candidates combo stores its index plus three (4 gives 7); the other three combos store
    // their index as it is.
    QCOMPARE(pendingNow(),
             (Pending{{"candidates_per_line", "7"}, {"shortcutindex", "3"}, {"zirate", "2"}, {"cirate", "0"}}));
}

void OlderDisplayPageTest::fcitxTool_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed") << true;
    QTest::newRow("missing") << false;
}

// Only fcitx's own file is started; a program of that name first on PATH
// never is, also when fcitx's file is missing.
void OlderDisplayPageTest::fcitxTool()
{
    QFETCH(bool, installed);
    if (!installed)
        QVERIFY(FcitxToolFake::Remove());
    // After Remove, a program of that name is still found in the fake bin directory, so a lookup
    // on PATH would find it.
    QVERIFY(QFile::exists(TestEnv::fakeBinDir() + QStringLiteral("/fcitx-configtool")));
    ConfigStackedWidget page;
    QString warning;
    // Records any message box as title|text and closes it with Ok, so the click on the button
    // below does not block the test.
    ModalDriver driver([&](QWidget* dialog) {
        if (auto* message = qobject_cast<QMessageBox*>(dialog)) {
            warning = message->windowTitle() + QLatin1Char('|') + message->text();
            message->button(QMessageBox::Ok)->click();
        }
    });
    child<QPushButton>(&page, "set_fcitx_btn")->click();
    if (installed) {
        // Starting the tool is not waited for; poll for up to 20 seconds for exactly one start,
        // with no arguments.
        QTRY_COMPARE_WITH_TIMEOUT(FcitxToolFake::Starts().size(), 1, 20000);
        QCOMPARE(FcitxToolFake::Starts().first().args, QStringList());
        QCOMPARE(warning, QString());
    } else {
        QVERIFY(driver.ActionRan());
        QCOMPARE(warning, QStringLiteral("警告|fcitx配置工具不存在！"));
        QCOMPARE(FcitxToolFake::Starts().size(), 0);
    }
    // A detached start is not waited for; give a wrong one the time to show up.
    QTest::qWait(200);
    QCOMPARE(FcitxToolFake::PathCopyStarts().size(), 0);
}

void OlderDisplayPageTest::mainWindowBuildsItOnceAndResetPassesItBy()
{
    // Values that sit on the slider's own sizes and bits, so a reset that rewrote them would show
    // up.
    loadSettings("[basic]\nskinfont=24\n[skin]\ntoolbar_config=75\nhide_tray=1\n");
    TestWindow window;
    window.show();
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    QVERIFY(stack);
    // The first click builds the page and makes it the stack's current widget; the second must
    // show the same page and build no other.
    window.OnConfigButtonClicked();
    auto* page = window.findChild<ConfigStackedWidget*>();
    QVERIFY(page);
    QCOMPARE(stack->currentWidget(), page);
    window.OnConfigButtonClicked();
    QCOMPARE(window.findChildren<ConfigStackedWidget*>().size(), 1);

    // Reset must record nothing and leave the store and the page's slider at the loaded 24, index
    // 3.
    child<QPushButton>(&window, "resetconfigbtn")->click();
    QCOMPARE(pendingNow(), Pending());
    QCOMPARE(Config::Instance()->GetToolBarConfig(), 75);
    QCOMPARE(Config::Instance()->GetPanelFontsize(), 24);
    QCOMPARE(child<CustomizeSlider>(page, "font_size_slider")->value(), 3);
}

QTEST_MAIN(OlderDisplayPageTest)
#include "tst_olderdisplaypage.moc"
