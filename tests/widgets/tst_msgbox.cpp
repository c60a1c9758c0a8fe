// The modal notice and question boxes: which button gives which answer, what
// they show, who owns them, and that the notice can be dragged by its title.
#include "customizemessageboxdialog.h"
#include "customizemessageboxwithreturnvaluedialog.h"
#include "generalstyledefiner.h"
#include "modaldriver.h"
#include "msgboxutils.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Drives one answer by name. escape and enter become key clicks on the dialog; ok, close and
// cancel become left clicks on a button found by object name. The notice box's cancel is
// cancel_push_btn and the question box's is cancel_push_button, so cancel picks whichever the
// dialog has. A missing button fails through QVERIFY2, which returns from this helper and marks
// the running test failed.
void Act(QWidget* dialog, const QString& action)
{
    if (action == QLatin1String("escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (action == QLatin1String("enter")) {
        QTest::keyClick(dialog, Qt::Key_Return);
    } else {
        const QString name = action == QLatin1String("ok") ? QStringLiteral("ok_push_button")
                           : action == QLatin1String("close") ? QStringLiteral("close_push_button")
                           : dialog->findChild<QPushButton*>(QStringLiteral("cancel_push_btn"))
                               ? QStringLiteral("cancel_push_btn")
                               : QStringLiteral("cancel_push_button");
        auto* button = dialog->findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

// Returns null when no label has that name. Callers dereference the result, so these names must
// stay in step with the dialogs.
QLabel* Label(QWidget* dialog, const char* name)
{
    return dialog->findChild<QLabel*>(QString::fromLatin1(name));
}

// Whether the label shows its whole text: it is laid out at least as tall
// as its text needs at its width, and lies inside the dialog.
bool ShowsWholeText(QWidget* dialog, QLabel* label)
{
    // Word-wrapped labels report height-for-width, so the needed height is measured at the label's
    // actual width; otherwise the size hint's height is used.
    const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                  : label->sizeHint().height();
    const QRect inDialog(label->mapTo(dialog, QPoint(0, 0)), label->size());
    // All three must hold: the label is tall enough, no narrower than its minimum width, and
    // wholly within the dialog's rect in dialog coordinates.
    return label->height() >= needed && label->width() >= label->minimumSizeHint().width()
        && dialog->rect().contains(inDialog);
}

} // namespace

class MsgBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void noticeAnswers_data();
    void noticeAnswers();
    void noticeShowsTitleAndMessage_data();
    void noticeShowsTitleAndMessage();
    void noticeIgnoresParentAndIsGoneAfterwards();
    void noticeDragsByTitleRow();
    void questionAnswers_data();
    void questionAnswers();
    void questionSurvivesItsParentGoingAway();
    void borderStyle();
    void okAndCancelStandApart_data();
    void okAndCancelStandApart();
};

void MsgBoxTest::initTestCase()
{
    GeneralStyleDefiner::InitResources();
    // Same setup as the gallery test, so the boxes are measured with the application sheet in
    // place.
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
}

void MsgBoxTest::noticeAnswers_data()
{
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("expected");

    // Both modes get ok, enter, close button and escape, eight rows in all. cancel exists only in
    // the with-cancel mode, making nine. Only ok and Enter answer true.
    for (bool withCancel : {false, true}) {
        const char* mode = withCancel ? "with cancel" : "ok only";
        QTest::addRow("%s: ok", mode) << withCancel << QStringLiteral("ok") << true;
        QTest::addRow("%s: enter", mode) << withCancel << QStringLiteral("enter") << true;
        QTest::addRow("%s: close button", mode) << withCancel << QStringLiteral("close") << false;
        QTest::addRow("%s: escape", mode) << withCancel << QStringLiteral("escape") << false;
    }
    QTest::newRow("with cancel: cancel") << true << QStringLiteral("cancel") << false;
}

void MsgBoxTest::noticeAnswers()
{
    QFETCH(bool, withCancel);
    QFETCH(QString, action);
    QFETCH(bool, expected);

    // Seeded with the opposite of the expected value, so the final compare passes only if the
    // action really read the cancel button.
    bool cancelShown = !withCancel;
    bool okShown = false;
    ModalDriver driver([&](QWidget* dialog) {
        // Both buttons are expected to exist in every notice box, with cancel merely hidden when
        // withCancel is false. A null from findChild would crash here.
        cancelShown = dialog->findChild<QPushButton*>(QStringLiteral("cancel_push_btn"))->isVisible();
        okShown = dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button"))->isVisible();
        Act(dialog, action);
    });
    const bool result = MsgBoxUtils::NoticeMsgBox(QStringLiteral("确定要删除吗？"), QStringLiteral("系统提示"),
                                                  withCancel, nullptr);
    QVERIFY(driver.ActionRan());
    // NeededWatchdog staying false means the action closed the box by itself.
    QVERIFY(!driver.NeededWatchdog());
    QCOMPARE(result, expected);
    QVERIFY(okShown);
    QCOMPARE(cancelShown, withCancel);
}

void MsgBoxTest::noticeShowsTitleAndMessage_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");

    QTest::newRow("one line") << QStringLiteral("系统提示") << QStringLiteral("修改成功!") << 1;
    QTest::newRow("line break") << QStringLiteral("提示")
                                << QStringLiteral("删除当前双拼方案\n删除后将使用Tessel双拼?") << 2;
    QTest::newRow("long path wraps")
        << QStringLiteral("系统提示")
        << QStringLiteral("导出成功！文件名[/home/user/Documents/quillon-export/user-wordlib-2024-01-07.txt]") << 2;
    QTest::newRow("five lines grow the box")
        << QStringLiteral("系统提示")
        << QStringLiteral("双拼方案校验失败：\n声母 zh 没有按键；\n韵母 iang 与 uang 使用同一按键；\n零声母 er 没有按键；\n"
                          "请修改后再保存。")
        << 5;
}

void MsgBoxTest::noticeShowsTitleAndMessage()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, lines);

    QString shownTitle, shownText;
    int height = 0;
    int lineSpacing = 0;
    bool whole = false;
    // Everything is read inside the action, because the box is gone once NoticeMsgBox returns.
    ModalDriver driver([&](QWidget* dialog) {
        QLabel* content = Label(dialog, "content_label");
        shownTitle = Label(dialog, "title_label")->text();
        shownText = content->text();
        height = content->height();
        lineSpacing = content->fontMetrics().lineSpacing();
        whole = ShowsWholeText(dialog, content);
        Act(dialog, QStringLiteral("ok"));
    });
    QVERIFY(MsgBoxUtils::NoticeMsgBox(text, title, false, nullptr));
    QCOMPARE(shownTitle, title);
    QCOMPARE(shownText, text);
    QVERIFY2(whole, "the message is cut off");
    // Each expected line needs at least one line spacing of height. For example, five lines at a
    // spacing of 17 px need 85 px or more.
    QVERIFY2(height >= lines * lineSpacing, qPrintable(QStringLiteral("height %1").arg(height)));
}

void MsgBoxTest::noticeIgnoresParentAndIsGoneAfterwards()
{
    QWidget window;
    window.show();
    QPointer<QWidget> seen;
    // Seeded with the window, so the compare below passes only if the action saw a null parent.
    QWidget* parentSeen = &window;
    Qt::WindowModality modality = Qt::NonModal;
    QString windowTitle;
    ModalDriver driver([&](QWidget* dialog) {
        seen = dialog;
        parentSeen = dialog->parentWidget();
        modality = dialog->windowModality();
        windowTitle = dialog->windowTitle();
        Act(dialog, QStringLiteral("ok"));
    });
    // The window is passed as parent, yet the box is expected to be parentless and application
    // modal. Its window title should be 提示窗口 rather than the given title, and it should be deleted
    // by the time the call returns.
    QVERIFY(MsgBoxUtils::NoticeMsgBox(QStringLiteral("注册成功"), QStringLiteral("提示"), false, &window));
    QVERIFY(driver.ActionRan());
    QCOMPARE(parentSeen, nullptr);
    QCOMPARE(modality, Qt::ApplicationModal);
    QCOMPARE(windowTitle, QStringLiteral("提示窗口"));
    // The QPointer clears when the dialog is deleted, so null here means the box did not outlive
    // the call.
    QVERIFY(seen.isNull());
}

void MsgBoxTest::noticeDragsByTitleRow()
{
    QPoint shift;
    ModalDriver driver([&](QWidget* dialog) {
        QLabel* title = Label(dialog, "title_label");
        const QPoint before = dialog->pos();
        const QPoint local(5, 5);
        const QPoint global = title->mapToGlobal(local);
        const QPoint travel(30, 12);
        // Events go straight to the title label: a press at (5, 5), a move by (30, 12) with the
        // left button held, then a release. The dialog must follow by exactly that offset.
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(title, &press);
        QMouseEvent move(QEvent::MouseMove, local + travel, global + travel, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(title, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + travel, global + travel, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(title, &release);
        // Measured before Act closes the box.
        shift = dialog->pos() - before;
        Act(dialog, QStringLiteral("ok"));
    });
    // A one-argument call, so the remaining parameters take their defaults.
    QVERIFY(MsgBoxUtils::NoticeMsgBox(QStringLiteral("修改成功!")));
    QCOMPARE(shift, QPoint(30, 12));
}

void MsgBoxTest::questionAnswers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ok") << QStringLiteral("ok") << true;
    QTest::newRow("cancel") << QStringLiteral("cancel") << false;
    QTest::newRow("close button") << QStringLiteral("close") << false;
    QTest::newRow("escape") << QStringLiteral("escape") << false;
}

void MsgBoxTest::questionAnswers()
{
    QFETCH(QString, action);
    QFETCH(bool, expected);

    QWidget window;
    window.show();
    QWidget* parentSeen = nullptr;
    bool bothShown = false;
    QString text;
    ModalDriver driver([&](QWidget* dialog) {
        // Unlike the notice box, the question box keeps the parent it is given, which is compared
        // below.
        parentSeen = dialog->parentWidget();
        bothShown = dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button"))->isVisible()
                 && dialog->findChild<QPushButton*>(QStringLiteral("cancel_push_button"))->isVisible();
        text = Label(dialog, "content_label")->text();
        Act(dialog, action);
    });
    const bool result = MsgBoxUtils::NoticeMsgBoxWithReturnValue(QStringLiteral("确定要清空用户词库吗？"), &window);
    QVERIFY(driver.ActionRan());
    QVERIFY(!driver.NeededWatchdog());
    QCOMPARE(result, expected);
    QCOMPARE(parentSeen, &window);
    QVERIFY(bothShown);
    QCOMPARE(text, QStringLiteral("确定要清空用户词库吗？"));
}

void MsgBoxTest::questionSurvivesItsParentGoingAway()
{
    auto* window = new QWidget;
    window->show();
    // The action deletes the parent while the box is open. The call must still return, and with
    // false.
    ModalDriver driver([&](QWidget*) { delete window; });
    QVERIFY(!MsgBoxUtils::NoticeMsgBoxWithReturnValue(QStringLiteral("确定要删除吗？"), window));
    QVERIFY(driver.ActionRan());
}

void MsgBoxTest::borderStyle()
{
    // Pinned character for character, spaces included, since SampleDialog splices it into a rule
    // and styledDialog reads the colour back.
    QCOMPARE(GeneralStyleDefiner::BorderStyle(), QStringLiteral(" border : 1px solid rgb(51, 153, 214); "));
}

void MsgBoxTest::okAndCancelStandApart_data()
{
    QTest::addColumn<bool>("question");
    QTest::newRow("notice with Cancel") << false;
    QTest::newRow("question") << true;
}

// 确定 and 取消 side by side keep a gap between them, as the tool's other
// button rows do.
void MsgBoxTest::okAndCancelStandApart()
{
    QFETCH(bool, question);
    const QString text = QStringLiteral("确定要清空用户词库吗？");
    // Built directly rather than through MsgBoxUtils, so there is no modal loop to drive.
    // QScopedPointer deletes the dialog when the test ends.
    QScopedPointer<QWidget> dialog;
    if (question) {
        dialog.reset(new CustomizeMessageBoxWithReturnValueDialog(text));
    } else {
        auto* notice = new CustomizeMessageBoxDialog(text);
        // The assertions below expect this call to make the notice show its cancel button.
        notice->EnableWithReturnValue(true);
        dialog.reset(notice);
    }
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button"));
    auto* cancel = dialog->findChild<QPushButton*>(question ? QStringLiteral("cancel_push_button")
                                                            : QStringLiteral("cancel_push_btn"));
    QVERIFY(ok && cancel && ok->isVisible() && cancel->isVisible());
    // The gap is cancel's left edge minus ok's right edge, in dialog coordinates. For example, ok
    // at x = 200 with width 80 and cancel at x = 290 give a gap of 10, the least that passes.
    const int gap = cancel->mapTo(dialog.data(), QPoint(0, 0)).x()
                  - (ok->mapTo(dialog.data(), QPoint(0, 0)).x() + ok->width());
    QVERIFY2(gap >= 10, qPrintable(QStringLiteral("gap between 确定 and 取消: %1 px").arg(gap)));
    // Cancel must also lie wholly inside the dialog.
    QVERIFY(dialog->rect().contains(QRect(cancel->mapTo(dialog.data(), QPoint(0, 0)), cancel->size())));
}

QTEST_MAIN(MsgBoxTest)
#include "tst_msgbox.moc"
