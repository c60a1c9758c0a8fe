// Frameless windows, the wheel-deaf combo box, the pointer-following slider,
// the painting of style-sheet backgrounds on custom widget classes, the look
// of an off framed button and the line that keeps its room.
#include "customize_mainwindow.h"
#include "customize_qwidget.h"
#include "customizecombobox.h"
#include "customizeslider.h"
#include "generalstyledefiner.h"
#include "roomkeepinglabel.h"
#include "stylesheetablewidget.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

// Builds a mouse event and delivers it synchronously, so its effect is visible as soon as this
// returns. The local and global points are given separately, so a test can set the global point
// from where it expects the pointer to be on screen, wherever the widget actually lies.
void SendMouse(QWidget* target, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Turns the wheel one notch over `target`. The event is marked as coming
// from the window system and handed to notify() directly (sendEvent would
// clear the mark), so that, as a real one, it travels on to the parents
// while nobody accepts it.
void SendWheel(QWidget* target)
{
    // The wheel turn happens at the centre of the target, so it lands inside the target and not on
    // its edge.
    const QPoint local(target->width() / 2, target->height() / 2);
    // The angle delta of (0, -120) is one standard notch toward the user. The pixel delta is
    // empty, so only the angle counts.
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

// The string "dialog" gives a bare CustomizeQWidget. Any other string, "mainwindow" included,
// gives a CustomizeMainWindow with a StyleSheetableWidget as its central widget. The caller owns
// the window through the returned pointer.
std::unique_ptr<QWidget> MakeFramelessWindow(const QString& kind)
{
    std::unique_ptr<QWidget> window;
    if (kind == QLatin1String("dialog")) {
        window.reset(new CustomizeQWidget);
    } else {
        auto* mainWindow = new CustomizeMainWindow;
        mainWindow->setCentralWidget(new StyleSheetableWidget);
        window.reset(mainWindow);
    }
    // A fixed size and place give each drag row the same known starting position.
    window->resize(300, 200);
    window->move(100, 100);
    // So that moves without a button reach the window too (pages with hover
    // effects turn tracking on); only the drag logic may then keep it still.
    window->setMouseTracking(true);
    return window;
}

} // namespace

// Qt Test runs the private slots in order. Each slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class BaseWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void dragsWithLeftButtonOnly_data();
    void dragsWithLeftButtonOnly();
    void dragEndsOnRelease_data();
    void dragEndsOnRelease();
    void dragStartsOnChildLabel();
    void windowsHaveNoFrame();

    void comboIgnoresWheelAndKeepsPageStill();
    void comboReportsFocusLoss();
    void comboPopupShowsTenRows();

    void sliderFollowsPointer_data();
    void sliderFollowsPointer();
    void sliderIgnoresPressAndWheel();

    void styleSheetBackgroundsArePainted();
    void offFramedButtonLooksOff_data();
    void offFramedButtonLooksOff();
    void lineKeepsItsRoom_data();
    void lineKeepsItsRoom();
};

// This runs once before every other slot. The style sheet is set for the whole application, so
// each widget built later is drawn with it. The check fails early if the sheet came back empty.
void BaseWidgetsTest::initTestCase()
{
    GeneralStyleDefiner::InitResources();
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
    QVERIFY(!qApp->styleSheet().isEmpty());
}

// Each kind gets four rows. The window is expected to move only when the left button is pressed
// and still held during the moves. Then it moves by exactly the travel.
void BaseWidgetsTest::dragsWithLeftButtonOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("heldWhileMoving");
    QTest::addColumn<QPoint>("travel");
    QTest::addColumn<QPoint>("expectedShift");

    for (const char* kind : {"dialog", "mainwindow"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::addRow("%s left 30 right", kind) << k << int(Qt::LeftButton) << int(Qt::LeftButton) << QPoint(30, 0)
                                                << QPoint(30, 0);
        QTest::addRow("%s left diagonal", kind) << k << int(Qt::LeftButton) << int(Qt::LeftButton)
                                                << QPoint(-12, 25) << QPoint(-12, 25);
        QTest::addRow("%s right button", kind) << k << int(Qt::RightButton) << int(Qt::RightButton)
                                               << QPoint(30, 0) << QPoint(0, 0);
        QTest::addRow("%s left press, move without button", kind)
            << k << int(Qt::LeftButton) << int(Qt::NoButton) << QPoint(30, 0) << QPoint(0, 0);
    }
}

void BaseWidgetsTest::dragsWithLeftButtonOnly()
{
    QFETCH(QString, kind);
    QFETCH(int, button);
    QFETCH(int, heldWhileMoving);
    QFETCH(QPoint, travel);
    QFETCH(QPoint, expectedShift);

    auto window = MakeFramelessWindow(kind);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The shift is measured from here, so the test holds wherever the platform actually put the
    // window.
    const QPoint start = window->pos();
    const QPoint local(10, 10);
    // The global point is derived from the window position, so global deltas of the moves equal
    // the travel.
    const QPoint global = start + local;
    const auto b = Qt::MouseButton(button);

    SendMouse(window.get(), QEvent::MouseButtonPress, local, global, b, b);
    // Two steps: the second move is measured from where the first one ended.
    const QPoint half(travel.x() / 2, travel.y() / 2);
    SendMouse(window.get(), QEvent::MouseMove, local + half, global + half, Qt::NoButton,
              Qt::MouseButtons(heldWhileMoving));
    SendMouse(window.get(), QEvent::MouseMove, local + travel, global + travel, Qt::NoButton,
              Qt::MouseButtons(heldWhileMoving));
    // The check comes before the release, so it sees the shift while the drag may still be going
    // on.
    QCOMPARE(window->pos() - start, expectedShift);
    SendMouse(window.get(), QEvent::MouseButtonRelease, local + travel, global + travel, b, Qt::NoButton);
}

void BaseWidgetsTest::dragEndsOnRelease_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("dialog") << QStringLiteral("dialog");
    QTest::newRow("mainwindow") << QStringLiteral("mainwindow");
}

// A five-pixel drag and a release far outside the window are followed by two more moves. Neither
// may move the window again.
void BaseWidgetsTest::dragEndsOnRelease()
{
    QFETCH(QString, kind);
    auto window = MakeFramelessWindow(kind);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QPoint local(10, 10);
    const QPoint global = window->pos() + local;

    SendMouse(window.get(), QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton);
    SendMouse(window.get(), QEvent::MouseMove, local + QPoint(5, 0), global + QPoint(5, 0), Qt::NoButton,
              Qt::LeftButton);
    // Released far outside the window: the window still gets the release.
    SendMouse(window.get(), QEvent::MouseButtonRelease, QPoint(900, 700), global + QPoint(900, 700),
              Qt::LeftButton, Qt::NoButton);
    // This is recorded after the release, so the later checks compare only what happened once the
    // drag ended.
    const QPoint afterDrag = window->pos();

    // Mouse tracking is on, so this move without a button reaches the window.
    SendMouse(window.get(), QEvent::MouseMove, QPoint(40, 40), global + QPoint(40, 40), Qt::NoButton,
              Qt::NoButton);
    QCOMPARE(window->pos(), afterDrag);
    // Even a move that claims the button is held needs a new press first.
    SendMouse(window.get(), QEvent::MouseMove, QPoint(60, 60), global + QPoint(60, 60), Qt::NoButton,
              Qt::LeftButton);
    QCOMPARE(window->pos(), afterDrag);
}

void BaseWidgetsTest::dragStartsOnChildLabel()
{
    CustomizeQWidget dialog;
    dialog.resize(300, 200);
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(QStringLiteral("模糊音设置"), &dialog);
    layout->addWidget(title);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();
    const QPoint local(5, 5);
    // The global point comes from the label's own mapping, because the press is sent to the label
    // and not to the dialog.
    const QPoint global = title->mapToGlobal(local);

    // The label passes the press on to the dialog, and the moves follow it.
    SendMouse(title, QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton);
    SendMouse(title, QEvent::MouseMove, local + QPoint(30, 0), global + QPoint(30, 0), Qt::NoButton,
              Qt::LeftButton);
    SendMouse(title, QEvent::MouseButtonRelease, local + QPoint(30, 0), global + QPoint(30, 0), Qt::LeftButton,
              Qt::NoButton);
    // This is checked after the release. The whole 30-pixel move must have carried the dialog.
    QCOMPARE(dialog.pos() - start, QPoint(30, 0));
}

// Only window flags and type are checked here, with no window shown.
void BaseWidgetsTest::windowsHaveNoFrame()
{
    CustomizeQWidget dialog;
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dialog.windowType(), Qt::Dialog);

    QWidget parent;
    CustomizeQWidget child(&parent);
    // The widget is constructed with a parent, yet it is still expected to be its own window.
    QVERIFY(child.isWindow());
    QVERIFY(child.windowFlags() & Qt::FramelessWindowHint);

    CustomizeMainWindow mainWindow;
    QVERIFY(mainWindow.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(mainWindow.isWindow());
}

// The page is 1200 pixels tall in a 240 by 160 area. After scrolling to 280, the label at y 300
// shows at 20 and the combo box at 360 shows at 80. Both are inside the view.
void BaseWidgetsTest::comboIgnoresWheelAndKeepsPageStill()
{
    QScrollArea area;
    area.resize(240, 160);
    auto* page = new QWidget;
    page->setFixedSize(220, 1200);
    auto* filler = new QLabel(QStringLiteral("候选词个数"), page);
    filler->setGeometry(10, 300, 150, 40);
    auto* combo = new CustomizeCombobox(page);
    combo->move(10, 360);
    for (int i = 3; i <= 9; ++i)
        combo->addItem(QString::number(i));
    // The items are 3 to 9, so index 2 is the item "5".
    combo->setCurrentIndex(2);
    area.setWidget(page);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.verticalScrollBar()->setValue(280);
    const int scroll = area.verticalScrollBar()->value();
    // This confirms the scroll took effect. Otherwise an unchanged value after the wheel would
    // prove nothing.
    QCOMPARE(scroll, 280);

    SendWheel(combo);
    // Neither the combo box value nor the page scroll may change.
    QCOMPARE(combo->currentIndex(), 2);
    QCOMPARE(area.verticalScrollBar()->value(), scroll);

    // The same turn over a label of the page does scroll it, so the page
    // would have moved had the combo box passed the wheel on.
    SendWheel(filler);
    QVERIFY(area.verticalScrollBar()->value() != scroll);
}

void BaseWidgetsTest::comboReportsFocusLoss()
{
    CustomizeCombobox combo;
    QSignalSpy spy(&combo, &CustomizeCombobox::focusOut);
    // The focus-out event is sent straight to the combo box, so no real focus or visible window is
    // needed. Exactly one emission is expected.
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&combo, &event);
    QCOMPARE(spy.count(), 1);
}

void BaseWidgetsTest::comboPopupShowsTenRows()
{
    QWidget window;
    window.resize(300, 600);
    auto* combo = new CustomizeCombobox(&window);
    combo->move(20, 20);
    // A 21-pixel font is set before showing. This checks that the box keeps its 120 by 26 size and
    // that the popup takes on the font.
    QFont large = combo->font();
    large.setPixelSize(21);
    combo->setFont(large);
    for (int i = 0; i < 15; ++i)
        combo->addItem(QStringLiteral("第%1项").arg(i + 1));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(combo->size(), QSize(120, 26));
    QVERIFY(qobject_cast<QListView*>(combo->view()));

    combo->showPopup();
    QAbstractItemView* view = combo->view();
    // An exact class-name match rules out a subclass of QListView being used as the popup view.
    QCOMPARE(QByteArray(view->metaObject()->className()), QByteArray("QListView"));
    QCOMPARE(view->font().pixelSize(), combo->font().pixelSize());
    // QTRY_VERIFY polls the event loop until the popup becomes visible, or it times out.
    QTRY_VERIFY(view->isVisible());
    const int rowHeight = view->sizeHintForRow(0);
    QVERIFY(rowHeight > 0);
    // Integer division accepts a viewport of 10 to just under 11 rows. With 30-pixel rows that is
    // a height of 300 to 329.
    QCOMPARE(view->viewport()->height() / rowHeight, 10);
    combo->hidePopup();
}

// With width 200 and range 0 to 100, the expected values fit min + x * (max - min) / width,
// rounded half up and clamped to the range. For example, x 50 gives 25, x 199 gives 99.5 and so
// 100, and x 1 gives 0.5 and so 1. The offset range gives 10 + 100 * 10 / 200 = 15. A right-button
// release, or a zero width, leaves the starting value.
void BaseWidgetsTest::sliderFollowsPointer_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("tracking");

    // These int copies let the event types and buttons go into the int columns.
    const int move = QEvent::MouseMove;
    const int release = QEvent::MouseButtonRelease;
    const int left = Qt::LeftButton;
    const int right = Qt::RightButton;
    const int none = Qt::NoButton;
    QTest::newRow("release at quarter") << 0 << 100 << 200 << 60 << release << left << none << 50 << 25 << false;
    QTest::newRow("release at last pixel rounds up") << 0 << 100 << 200 << 60 << release << left << none << 199
                                                     << 100 << false;
    QTest::newRow("release at left edge") << 0 << 100 << 200 << 60 << release << left << none << 0 << 0 << false;
    QTest::newRow("release of right button") << 0 << 100 << 200 << 60 << release << right << none << 50 << 60 << false;
    QTest::newRow("move to middle") << 0 << 100 << 200 << 10 << move << none << left << 100 << 50 << false;
    QTest::newRow("move rounds half up") << 0 << 100 << 200 << 10 << move << none << left << 1 << 1 << false;
    QTest::newRow("move left of slider") << 0 << 100 << 200 << 50 << move << none << left << -10 << 0 << false;
    QTest::newRow("move right of slider") << 0 << 100 << 200 << 50 << move << none << left << 250 << 100 << false;
    // This is the only row with tracking on. A move without a button is then expected to set 150 *
    // 100 / 200 = 75.
    QTest::newRow("move without button") << 0 << 100 << 200 << 10 << move << none << none << 150 << 75 << true;
    QTest::newRow("offset range") << 10 << 20 << 200 << 10 << move << none << left << 100 << 15 << false;
    // A range spanning all of int, with x 400 past the 200-pixel width, must end at the maximum
    // and not overflow.
    QTest::newRow("full int range") << INT_MIN << INT_MAX << 200 << 0 << move << none << left << 400 << INT_MAX << false;
    QTest::newRow("zero width") << 0 << 100 << 0 << 40 << move << none << left << 5 << 40 << false;
}

void BaseWidgetsTest::sliderFollowsPointer()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, width);
    QFETCH(int, start);
    QFETCH(int, type);
    QFETCH(int, button);
    QFETCH(int, buttons);
    QFETCH(int, x);
    QFETCH(int, expected);
    QFETCH(bool, tracking);

    CustomizeSlider slider;
    // Without tracking the framework delivers moves only while a button is
    // held; with it, every move counts, button or not.
    slider.setMouseTracking(tracking);
    slider.setOrientation(Qt::Horizontal);
    // Clearing the minimum size lets resize reach 0 or 200 exactly, which the next check confirms.
    slider.setMinimumSize(0, 0);
    slider.setRange(minimum, maximum);
    slider.setValue(start);
    slider.resize(width, 24);
    QCOMPARE(slider.width(), width);

    // The point is at y 12, the vertical middle of the 24-pixel height. The slider is never shown,
    // so the global point simply repeats the local one.
    const QPoint local(x, 12);
    SendMouse(&slider, QEvent::Type(type), local, local, Qt::MouseButton(button), Qt::MouseButtons(buttons));
    QCOMPARE(slider.value(), expected);
}

void BaseWidgetsTest::sliderIgnoresPressAndWheel()
{
    CustomizeSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setValue(10);
    slider.resize(200, 24);
    QCOMPARE(slider.focusPolicy(), Qt::NoFocus);

    // A press at 150 would map to 75 under the pointer rule, yet the value must stay 10.
    SendMouse(&slider, QEvent::MouseButtonPress, QPoint(150, 12), QPoint(150, 12), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(slider.value(), 10);
    SendWheel(&slider);
    QCOMPARE(slider.value(), 10);
}

void BaseWidgetsTest::styleSheetBackgroundsArePainted()
{
    // The expected border colour is checked at both opposite corners. White is expected in the
    // middle.
    const QColor border(51, 153, 214);

    CustomizeQWidget dialog;
    dialog.setObjectName(QStringLiteral("SampleDialog"));
    // The border style is applied to this one object through an id selector.
    dialog.setStyleSheet(QStringLiteral("#SampleDialog {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
    dialog.resize(120, 80);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QImage image = dialog.grab().toImage();
    QCOMPARE(image.pixelColor(0, 0), border);
    QCOMPARE(image.pixelColor(119, 79), border);
    QCOMPARE(image.pixelColor(60, 40), QColor(Qt::white));

    StyleSheetableWidget widget;
    widget.setStyleSheet(QStringLiteral("StyleSheetableWidget { background-color: rgb(10, 200, 30); }"));
    widget.resize(40, 40);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.grab().toImage().pixelColor(20, 20), QColor(10, 200, 30));

    CustomizeMainWindow mainWindow;
    mainWindow.setCentralWidget(new StyleSheetableWidget);
    // The 1-pixel margin leaves the outermost pixel outside the central widget. That pixel at (0,
    // 0) is expected to be (128, 128, 128).
    mainWindow.setContentsMargins(1, 1, 1, 1);  // room for the border, as the settings tool leaves
    mainWindow.resize(100, 80);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    QCOMPARE(mainWindow.grab().toImage().pixelColor(0, 0), QColor(128, 128, 128));
}

void BaseWidgetsTest::offFramedButtonLooksOff_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("framed button") << QStringLiteral("normalBtn");
    QTest::newRow("framed button of fixed height") << QStringLiteral("normal");
}

namespace {

// Pixels of the blue that marks what can be pressed (frame, text, filling),
// anti-aliased ones included.
int BluePixels(const QImage& image)
{
    // A pixel counts when its blue exceeds its red by more than 40. The border colour (51, 153,
    // 214) gives 163 and counts. White and greys give 0 and do not.
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            blue += colour.blue() - colour.red() > 40 ? 1 : 0;
        }
    }
    return blue;
}

} // namespace

// A framed button that is off shows nothing of the blue of one that can be
// pressed: neither its frame nor its text.
void BaseWidgetsTest::offFramedButtonLooksOff()
{
    QFETCH(QString, type);
    QWidget page;
    auto* button = new QPushButton(QStringLiteral("清空词库"), &page);
    // The dynamic property is set before the page is shown, so it is in place when the button is
    // first styled.
    button->setProperty("type", type);
    button->setGeometry(10, 10, 90, 30);
    page.resize(110, 50);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QImage on = button->grab().toImage();
    QVERIFY(BluePixels(on) > 0);
    button->setEnabled(false);
    const QImage off = button->grab().toImage();
    // This proves that disabling changed the rendering at all, before the blue count is checked.
    QVERIFY(off != on);
    QCOMPARE(BluePixels(off), 0);
    // Its text is still there to read.
    const QColor filling = off.pixelColor(4, 4);
    int text = 0;
    for (int y = 6; y < 24; ++y) {
        for (int x = 10; x < 80; ++x)
            text += off.pixelColor(x, y) != filling ? 1 : 0;
    }
    QVERIFY(text > 0);
    button->setEnabled(true);
    // Enabling again must give back the exact first image.
    QCOMPARE(button->grab().toImage(), on);
}

void BaseWidgetsTest::lineKeepsItsRoom_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("width");
    // An empty sheet keeps only the application sheet. In the other rows the sheet changes the
    // label font size in the second round.
    QTest::newRow("the tool's look") << QString() << 300;
    QTest::newRow("large text, narrow") << QStringLiteral("QLabel { font-size: 26px; }") << 160;
    QTest::newRow("small text, wide") << QStringLiteral("QLabel { font-size: 10px; }") << 700;
}

// A line between two others that says which texts it may show: hidden,
// showing either of them or a shorter one, the line below stays where it
// is, and the line's text has its room. A change of font while it is
// hidden is met as well.
void BaseWidgetsTest::lineKeepsItsRoom()
{
    QFETCH(QString, sheet);
    QFETCH(int, width);
    const QString shortText = QStringLiteral("其他程序正在使用用户词库, 等待中（最多30秒）");
    const QString longText = shortText + QStringLiteral("\n导入结束前输入框不能修改");
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->addWidget(new QLabel(QStringLiteral("用户词库")));
    auto* line = new RoomKeepingLabel;
    line->setIndent(22);
    line->SetTextsToKeepRoomFor({shortText, longText});
    // The line is hidden before the first show, so the first resting place is measured without it
    // ever having been visible.
    line->hide();
    layout->addWidget(line);
    auto* below = new QLabel(QStringLiteral("分类词库"));
    layout->addWidget(below);
    layout->addStretch();
    column.resize(width, 800);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // Activating the layout applies the current visibility and size at once, without waiting for a
    // queued layout request.
    const auto placeOfBelow = [&] {
        layout->activate();
        return below->geometry();
    };
    // The text is wrapped at the content width minus the indent. The 10000 height only keeps the
    // bounding rect from limiting the measured height.
    const auto fits = [&] {
        const QRect text = line->fontMetrics().boundingRect(QRect(0, 0, line->contentsRect().width() - line->indent(), 10000),
                                                            Qt::TextWordWrap, line->text());
        return text.height() <= line->contentsRect().height();
    };
    // Round 0 uses the application look. Round 1 first applies the row's sheet while the line is
    // hidden, then checks the same texts again.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            column.setStyleSheet(sheet);  // while the line is hidden
        // This is taken with the line hidden. Every show and hide that follows must leave the
        // label below exactly here.
        const QRect atRest = placeOfBelow();
        // The third text is shorter than both texts the line keeps room for.
        for (const QString& text : {longText, shortText, QStringLiteral("等待中")}) {
            line->setText(text);
            line->show();
            QCOMPARE(placeOfBelow(), atRest);
            QVERIFY2(fits(), qPrintable(QStringLiteral("%1 in %2x%3").arg(text).arg(line->width()).arg(line->height())));
            line->hide();
            QCOMPARE(placeOfBelow(), atRest);
        }
    }
}

// This creates the application object that the widgets need, then runs every private slot of the
// test class.
QTEST_MAIN(BaseWidgetsTest)
#include "tst_basewidgets.moc"
