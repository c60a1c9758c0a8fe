// Renders the message boxes and a sample of the styled widgets to PNG files
// in the build tree (QUILLON_WIDGETS_GALLERY_DIR) so the look can be judged
// by eye, and checks what can be checked without eyes: every image the
// styles name exists and loads, and the section-icon rules reach their labels.
#include "customize_mainwindow.h"
#include "customize_qwidget.h"
#include "customizecombobox.h"
#include "customizeqtextedit.h"
#include "customizeslider.h"
#include "customizetablewidgetforaddwordlib.h"
#include "generalstyledefiner.h"
#include "modaldriver.h"
#include "msgboxutils.h"
#include "stylesheetablewidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

// Stand-ins named like the settings pages, so the page-scoped rules apply.
class BasicConfigStackedWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};
// Q_OBJECT matters here: a style sheet type selector matches the meta-object class name, which
// without the macro would read QWidget. The moc code comes from the include of tst_gallery.moc at
// the end of the file.
class AdvancedConfigStackedWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class FeedbackStackedWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace {

// Every image lands in one directory, named by the compile-time QUILLON_WIDGETS_GALLERY_DIR.
// mkpath runs on each call and also succeeds when the directory already exists, so the tests can
// run in any order or alone.
QString GalleryPath(const QString& name)
{
    const QString dir = QStringLiteral(QUILLON_WIDGETS_GALLERY_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Collects the text inside each url(...) of a style sheet, in order and with duplicates kept. For
// example, "url( :/image/a.png )" gives ":/image/a.png" after trimming. A match stops at the first
// closing parenthesis.
QStringList ImageUrls(const QString& sheet)
{
    QStringList urls;
    QRegularExpression re(QStringLiteral("url\\(([^)]+)\\)"));
    auto it = re.globalMatch(sheet);
    while (it.hasNext())
        urls << it.next().captured(1).trimmed();
    return urls;
}

// The type property is set before the button is first shown, so it is already in place when the
// style sheet's property rules are applied at polish time. NoFocus keeps the sample buttons from
// drawing in a focused state in the grabs.
QPushButton* TypedButton(const QString& text, const char* type, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("type", type);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* TypedLabel(const QString& text, const char* type, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("type", type);
    return label;
}

// Returns a label with neither text nor pixmap. Whatever it shows, and its size, can only come
// from style rules matched by its object name, which mainWindowWithSectionIcons then checks.
QLabel* IconLabel(const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

// A dialog built the way the settings tool's dialogs are: frameless, blue
// border through its own style sheet, a title row, and the common controls.
CustomizeQWidget* SampleDialog()
{
    // The caller owns the returned top-level widget. Every widget below is parented to it or to
    // its body, so it is deleted with it.
    auto* dialog = new CustomizeQWidget;
    dialog->setObjectName(QStringLiteral("SampleDialog"));
    // The ID selector scopes the border rule to the dialog itself, so its children do not pick it
    // up. styledDialog reads this border back at pixel (0, 0).
    dialog->setStyleSheet(QStringLiteral("#SampleDialog  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
    auto* outer = new QVBoxLayout(dialog);
    // One-pixel margins keep the title bar and body from covering the border ring.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    auto* titleBar = new QFrame(dialog);
    titleBar->setFixedHeight(32);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(12, 0, 4, 0);
    titleRow->addWidget(TypedLabel(QStringLiteral("词语联想设置"), "h1", titleBar));
    titleRow->addStretch();
    // The close button has no text, so what it shows comes from its closeBtn style. It is squared
    // to 32 by 32 to match the title bar height.
    auto* close = TypedButton(QString(), "closeBtn", titleBar);
    close->setFixedSize(32, 32);
    titleRow->addWidget(close);
    outer->addWidget(titleBar);

    auto* body = new QWidget(dialog);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(20, 12, 20, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    int row = 0;

    grid->addWidget(TypedLabel(QStringLiteral("候选词个数"), "h2", body), row, 0);
    auto* combo = new CustomizeCombobox(body);
    // Items run from 3 to 9, so index 2 selects the third item and the combo shows 5.
    for (int i = 3; i <= 9; ++i)
        combo->addItem(QString::number(i));
    combo->setCurrentIndex(2);
    grid->addWidget(combo, row, 1);
    auto* tip = TypedButton(QString(), "tip", body);
    tip->setToolTip(QStringLiteral("常规选择第二、三候选"));
    grid->addWidget(tip, row, 2);
    ++row;

    grid->addWidget(TypedLabel(QStringLiteral("联想开关"), "h2", body), row, 0);
    auto* checks = new QHBoxLayout;
    checks->setSpacing(20);
    auto* on = new QCheckBox(QStringLiteral("启用词语联想"), body);
    on->setChecked(true);
    auto* off = new QCheckBox(QStringLiteral("显示联想提示"), body);
    // Checked and disabled, so the row shows the disabled-checked look beside the two enabled
    // states.
    auto* fixed = new QCheckBox(QStringLiteral("设置"), body);
    fixed->setChecked(true);
    fixed->setEnabled(false);
    checks->addWidget(on);
    checks->addWidget(off);
    checks->addWidget(fixed);
    checks->addStretch();
    grid->addLayout(checks, row, 1, 1, 3);
    ++row;

    grid->addWidget(TypedLabel(QStringLiteral("显示样式"), "h2", body), row, 0);
    auto* radios = new QHBoxLayout;
    radios->setSpacing(20);
    auto* group = new QButtonGroup(body);
    auto* horizontal = new QRadioButton(QStringLiteral("横排"), body);
    auto* vertical = new QRadioButton(QStringLiteral("竖排"), body);
    // locked is left out of the button group, so checking it does not uncheck horizontal. Two
    // radios therefore show as checked, one of them disabled.
    auto* locked = new QRadioButton(QStringLiteral("跟随系统"), body);
    group->addButton(horizontal);
    group->addButton(vertical);
    horizontal->setChecked(true);
    locked->setChecked(true);
    locked->setEnabled(false);
    radios->addWidget(horizontal);
    radios->addWidget(vertical);
    radios->addWidget(locked);
    radios->addStretch();
    grid->addLayout(radios, row, 1, 1, 3);
    ++row;

    grid->addWidget(TypedLabel(QStringLiteral("字体大小"), "h2", body), row, 0);
    auto* slider = new CustomizeSlider(body);
    slider->setOrientation(Qt::Horizontal);
    // Value 18 in the range 12 to 40 puts the handle about a fifth of the way along: (18 - 12) /
    // (40 - 12) is about 0.21.
    slider->setRange(12, 40);
    slider->setValue(18);
    slider->setFixedWidth(200);
    grid->addWidget(slider, row, 1, 1, 3);
    ++row;

    grid->addWidget(TypedLabel(QStringLiteral("方案名称"), "h2", body), row, 0);
    auto* edit = new QLineEdit(QStringLiteral("新建双拼方案"), body);
    // Set by hand, since TypedButton and TypedLabel only make buttons and labels.
    edit->setProperty("type", "NormalLineEdit");
    grid->addWidget(edit, row, 1, 1, 3);
    ++row;

    auto* text = new CustomizeQTextEdit(body);
    text->setPlainText(QStringLiteral("zhongguo 中国\nshurufa 输入法\npinyin 拼音\n"));
    text->setFixedHeight(80);
    grid->addWidget(text, row, 0, 1, 4);
    ++row;

    auto* table = new CustomizeTablewidgetForAddWordlib(body);
    table->setRowCount(2);
    table->setColumnCount(3);
    // Six names fill the 2 by 3 table row by row. i / 3 is the row and i % 3 the column, so i = 4
    // lands at row 1, column 1.
    const char* names[] = {"法律词库", "地名词库", "人名词库", "政府机构", "计算机", "医学词库"};
    for (int i = 0; i < 6; ++i)
        table->setItem(i / 3, i % 3, new QTableWidgetItem(QString::fromUtf8(names[i])));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setFixedHeight(64);
    grid->addWidget(table, row, 0, 1, 4);
    ++row;

    auto* links = new QHBoxLayout;
    links->addWidget(TypedButton(QStringLiteral("设置>>"), "normal-set-btn", body));
    links->addWidget(TypedButton(QStringLiteral("恢复默认"), "puretextbtn", body));
    links->addWidget(TypedButton(QStringLiteral("查看系统短语"), "noborderbtn", body));
    links->addStretch();
    grid->addLayout(links, row, 0, 1, 4);
    ++row;

    auto* buttons = new QHBoxLayout;
    auto* login = TypedButton(QStringLiteral("登录"), "radiusBtn", body);
    login->setFixedWidth(120);
    buttons->addWidget(login);
    buttons->addStretch();
    auto* disabled = TypedButton(QStringLiteral("保存"), "normal", body);
    disabled->setFixedWidth(80);
    // A disabled normal button sits next to the enabled normalBtn pair, so both states appear in
    // one row.
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    for (const char* t : {"确认", "取消"}) {
        auto* b = TypedButton(QString::fromUtf8(t), "normalBtn", body);
        b->setFixedSize(80, 30);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, row, 0, 1, 4);
    outer->addWidget(body);
    // The width is pinned at 480, while the height follows the layout's size hint, so the grid
    // gets the height it asks for.
    dialog->resize(480, dialog->sizeHint().height());
    return dialog;
}

// A main window like the settings tool's: side buttons on the left, a page
// with section icons on the right.
CustomizeMainWindow* SampleMainWindow(QList<QLabel*>* iconLabels)
{
    // As with SampleDialog, the caller owns the window. iconLabels receives each section icon
    // label in creation order.
    auto* window = new CustomizeMainWindow;
    window->setObjectName(QStringLiteral("SampleMainWindow"));
    window->setStyleSheet(QStringLiteral("#SampleMainWindow {border:1px solid #cccccc;}"));
    // The 1px margins keep the border from the #SampleMainWindow rule clear of the central widget.
    window->setContentsMargins(1, 1, 1, 1);
    auto* central = new StyleSheetableWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* side = new QWidget(central);
    side->setFixedWidth(150);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 12, 0, 0);
    sideColumn->setSpacing(0);
    auto* sideGroup = new QButtonGroup(side);
    const char* sections[] = {"基本", "高级", "外观", "词库", "账户", "关于", "反馈"};
    for (const char* s : sections) {
        auto* b = TypedButton(QString::fromUtf8(s), "sidebtn", side);
        b->setCheckable(true);
        sideGroup->addButton(b);
        sideColumn->addWidget(b);
    }
    // A QButtonGroup is exclusive by default, so checking the first side button (基本) marks it as
    // the one current section. The loop above has added seven buttons, so the list is never empty.
    sideGroup->buttons().first()->setChecked(true);
    sideColumn->addStretch();
    row->addWidget(side);

    auto* pages = new QWidget(central);
    auto* pageColumn = new QVBoxLayout(pages);
    pageColumn->setContentsMargins(20, 16, 20, 16);

    // A page stacked in the right column, and on it a section title with
    // its icon, or a row of controls indented below the last title.
    auto addPage = [&](QWidget* page) {
        // Each page gets its own vertical layout here. addSection and addRow cast page->layout()
        // to that layout, so addPage must run on a page before either of them; otherwise layout()
        // is null.
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        pageColumn->addWidget(page);
    };
    auto addSection = [&](QWidget* page, const char* icon, const char* title) {
        auto* line = new QHBoxLayout;
        // Every section icon label is handed to the caller, eight in all: four on the basic page,
        // three on the advanced page and one on feedback.
        QLabel* label = IconLabel(icon, page);
        iconLabels->append(label);
        line->addWidget(label);
        line->addWidget(TypedLabel(QString::fromUtf8(title), "h1", page));
        line->addStretch();
        static_cast<QVBoxLayout*>(page->layout())->addLayout(line);
    };
    auto addRow = [&](QWidget* page, const QList<QWidget*>& widgets) {
        auto* line = new QHBoxLayout;
        // The 24 px spacing indents the row under the section title above it.
        line->addSpacing(24);
        for (QWidget* widget : widgets)
            line->addWidget(widget);
        line->addStretch();
        static_cast<QVBoxLayout*>(page->layout())->addLayout(line);
    };

    auto* basic = new BasicConfigStackedWidget(pages);
    basic->setProperty("type", "stackedwidget");
    addPage(basic);
    addSection(basic, "basic_label", "常用设置");
    addSection(basic, "pinyin_icon_label", "输入模式");
    auto* quan = new QRadioButton(QStringLiteral("全拼"), basic);
    quan->setChecked(true);
    addRow(basic, {quan, new QRadioButton(QStringLiteral("双拼"), basic),
                   TypedButton(QStringLiteral("设置>>"), "normal-set-btn", basic)});
    addSection(basic, "smart_label", "智能选项");
    addSection(basic, "fastreply_label", "快捷短语");

    auto* advanced = new AdvancedConfigStackedWidget(pages);
    addPage(advanced);
    addSection(advanced, "key_label", "快捷键");
    auto* terms = TypedButton(QStringLiteral("阅读服务条款"), "puretextbtn", advanced);
    terms->setMinimumWidth(100);
    addRow(advanced, {TypedLabel(QStringLiteral("输入法管理"), "h2", advanced),
                      TypedButton(QStringLiteral("打开输入法管理"), "normal-set-btn", advanced), terms});
    addSection(advanced, "exp_logo_label", "用户体验计划");
    addSection(advanced, "other_label", "其他");

    auto* feedback = new FeedbackStackedWidget(pages);
    addPage(feedback);
    addSection(feedback, "feedback_label", "问题反馈");
    // The stretch after the three pages pushes the bottom button row to the foot of the right
    // column.
    pageColumn->addStretch();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(TypedButton(QStringLiteral("恢复本页默认设置"), "puretextbtn", pages));
    bottom->addStretch();
    for (const char* t : {"确定", "取消", "应用"}) {
        auto* b = TypedButton(QString::fromUtf8(t), "normalBtn", pages);
        b->setFixedSize(80, 30);
        bottom->addWidget(b);
    }
    pageColumn->addLayout(bottom);
    row->addWidget(pages);
    window->setCentralWidget(central);
    window->resize(640, 520);
    return window;
}

} // namespace

class GalleryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void imagesNamedByStylesExist();
    void messageBoxes_data();
    void messageBoxes();
    void questionBox();
    void styledDialog();
    void mainWindowWithSectionIcons();
};

void GalleryTest::initTestCase()
{
    // Resources are registered and the application sheet is installed once, before any test builds
    // a widget. Every widget is therefore polished with it; an empty sheet stops the run here.
    GeneralStyleDefiner::InitResources();
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
    QVERIFY(!qApp->styleSheet().isEmpty());
}

void GalleryTest::imagesNamedByStylesExist()
{
    QString sheets = GeneralStyleDefiner::ApplicationStyleSheet();
    // The combo box carries a style sheet of its own, so a temporary combo is built just to read
    // its urls.
    sheets += CustomizeCombobox().styleSheet();
    QStringList urls = ImageUrls(sheets);
    // The logo is added by hand, so it is checked even if no sheet names it.
    urls << QStringLiteral(":/image/logo.png");
    // More than 20 urls guards against the pattern matching nothing, which would let the loop
    // below pass without checking anything.
    QVERIFY(urls.size() > 20);
    // Duplicates are dropped so each file is read once.
    const QSet<QString> unique(urls.begin(), urls.end());
    for (const QString& url : unique) {
        QImageReader reader(url);
        const QImage image = reader.read();
        // On failure, the message names the url and the reader's error string.
        QVERIFY2(!image.isNull(), qPrintable(url + QLatin1String(": ") + reader.errorString()));
        QVERIFY2(image.width() >= 15 && image.height() >= 15, qPrintable(url));
    }
    // Beyond loading, the logo must be exactly 64 by 64.
    QCOMPARE(QImage(QStringLiteral(":/image/logo.png")).size(), QSize(64, 64));
}

void GalleryTest::messageBoxes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withCancel");

    // The rows cover a one-line notice, the cancel variant, an explicit line break, a long path
    // with no spaces to break at, a shorter title and a five-line message.
    QTest::newRow("notice") << "notice.png" << "系统提示" << "修改成功!" << false;
    QTest::newRow("question") << "notice-with-cancel.png" << "系统提示" << "确定要清空用户词库吗？" << true;
    QTest::newRow("two lines") << "notice-two-lines.png" << "系统提示"
                               << "中英文切换键与二三候选键冲突，\n请重新设置！" << false;
    QTest::newRow("long path") << "notice-long-path.png" << "系统提示"
                               << "导出成功！文件名[/home/user/Documents/quillon-export/user-wordlib-2024-01-07.txt]"
                               << false;
    QTest::newRow("short title") << "notice-domain.png" << "提示" << "域名配置错误!" << true;
    QTest::newRow("many lines") << "notice-many-lines.png" << "系统提示"
                                << "双拼方案校验失败：\n声母 zh 没有按键；\n韵母 iang 与 uang 使用同一按键；\n"
                                   "零声母 er 没有按键；\n请修改后再保存。"
                                << true;
}

void GalleryTest::messageBoxes()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, withCancel);

    bool saved = false;
    // The driver's action receives the open box. It grabs the box to a file and then presses
    // Escape to close it; the answer itself is not checked here.
    ModalDriver driver([&](QWidget* dialog) {
        saved = dialog->grab().save(GalleryPath(file));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    MsgBoxUtils::NoticeMsgBox(text, title, withCancel, nullptr);
    // ActionRan confirms the box appeared and the action ran; without it, saved staying false
    // would not say why the test failed.
    QVERIFY(driver.ActionRan());
    QVERIFY(saved);
}

void GalleryTest::questionBox()
{
    bool saved = false;
    ModalDriver driver([&](QWidget* dialog) {
        // Same pattern as messageBoxes, for the box that returns an answer.
        saved = dialog->grab().save(GalleryPath(QStringLiteral("question-with-return-value.png")));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    MsgBoxUtils::NoticeMsgBoxWithReturnValue(QStringLiteral("确定要删除吗？"), nullptr);
    QVERIFY(driver.ActionRan());
    QVERIFY(saved);
}

void GalleryTest::styledDialog()
{
    // unique_ptr deletes the top-level dialog, and with it all its children, when the test ends.
    std::unique_ptr<CustomizeQWidget> dialog(SampleDialog());
    dialog->show();
    // Waiting for exposure lets the dialog be polished and laid out before the grab.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QImage image = dialog->grab().toImage();
    QVERIFY(image.save(GalleryPath(QStringLiteral("styled-dialog.png"))));
    // Pixel (0, 0) lies on the 1px border. Its colour is the rgb(51, 153, 214) that BorderStyle
    // returns, as the borderStyle test in tst_msgbox pins.
    QCOMPARE(image.pixelColor(0, 0), QColor(51, 153, 214));
}

void GalleryTest::mainWindowWithSectionIcons()
{
    QList<QLabel*> icons;
    std::unique_ptr<CustomizeMainWindow> window(SampleMainWindow(&icons));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QImage image = window->grab().toImage();
    QVERIFY(image.save(GalleryPath(QStringLiteral("main-window-sample.png"))));

    // Eight labels: four on the basic page, three on advanced, one on feedback.
    QCOMPARE(icons.size(), 8);
    for (QLabel* label : qAsConst(icons)) {
        // The labels have no text, so these sizes can only come from the section-icon rules.
        // other_label is the one icon expected at 19 by 15.
        const QSize expected = label->objectName() == QLatin1String("other_label") ? QSize(19, 15) : QSize(16, 16);
        QCOMPARE(label->size(), expected);
        // Something other than the white page is drawn there: the icon.
        const QImage icon = label->grab().toImage();
        bool drawn = false;
        // The scan stops at the first non-white pixel. A label with nothing drawn fails the test
        // with its object name.
        for (int y = 0; y < icon.height() && !drawn; ++y)
            for (int x = 0; x < icon.width() && !drawn; ++x)
                drawn = icon.pixelColor(x, y) != QColor(Qt::white);
        QVERIFY2(drawn, qPrintable(label->objectName()));
    }
}

QTEST_MAIN(GalleryTest)
#include "tst_gallery.moc"
