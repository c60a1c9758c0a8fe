// Renders every registered page and dialog to a PNG file in the build tree
// (QUILLON_PAGE_GALLERY_DIR) and checks what can be checked without eyes:
// no visible label, button or check box shows less than its whole text.
// The pictures are taken with the tool's style sheet and with fixed sample
// settings, so they look the same on every machine that has the fonts of
// the setup script.
#include "galleryregistry.h"

#include "config.h"
#include "generalstyledefiner.h"
#include "serverini.h"
#include "testenv.h"
#include "toolapplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {

// The sample settings: the CJK family the setup script installs, a plain
// Latin family, the default colours and sizes.
const char kSampleSettings[] =
    "[skin]\n"
    "chinese_font_name=Noto Sans CJK SC\n"
    "english_font_name=DejaVu Sans\n"
    "font_height=18\n"
    "candidates_per_line=5\n";

void WriteSampleSettings()
{
    TestEnv::requireIsolation();
    QVERIFY(TestEnv::writeConfigFile(QStringLiteral("config.ini"), kSampleSettings));
    // Nothing answers there: the start-up version check fails at once.
    QVERIFY(writeServerIniUnreachable());
    Config::Instance()->LoadConfig();
}

QString GalleryPath(const QString& name)
{
    const QString dir = QStringLiteral(QUILLON_PAGE_GALLERY_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

bool ShownOnScreen(const QWidget* widget, const QWidget* top)
{
    return widget->isVisibleTo(top) && widget->width() > 0 && widget->height() > 0;
}

// A single-line text is cut off when the room the widget gives it is
// narrower than the text. Word-wrapped and rich-text labels, elided texts
// and images are left out: their size says nothing about clipping.
QStringList ClippedTexts(const QWidget* top)
{
    QStringList clipped;
    for (const QLabel* label : top->findChildren<QLabel*>()) {
        if (!ShownOnScreen(label, top) || label->wordWrap() || label->text().isEmpty()
            || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())
            || label->text().contains(QLatin1Char('\n')))
            continue;
        const int need = label->fontMetrics().horizontalAdvance(label->text());
        const int room = label->contentsRect().width() - 2 * label->margin();
        if (need > room + 1)
            clipped << QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(label->objectName(), label->text()).arg(need).arg(room);
    }
    for (const QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        if (!ShownOnScreen(button, top) || button->text().isEmpty())
            continue;
        const QSize hint = button->minimumSizeHint();
        if (hint.width() > button->width() + 1)
            clipped << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                           .arg(button->objectName(), button->text()).arg(hint.width()).arg(button->width());
    }
    return clipped;
}

} // namespace

class PageGalleryTest : public QObject {
    Q_OBJECT

private slots:
    // The look and the texts the settings tool gives every window at start-up.
    void initTestCase()
    {
        GeneralStyleDefiner::InitResources();
        qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
        ToolApplication::InstallQtTranslation(*qApp);
        WriteSampleSettings();
    }

    void render_data()
    {
        QTest::addColumn<int>("index");
        const auto& shots = GalleryRegistry::Shots();
        for (int i = 0; i < int(shots.size()); ++i)
            QTest::newRow(qPrintable(shots[i].name)) << i;
    }

    void render()
    {
        QFETCH(int, index);
        const GalleryShot& shot = GalleryRegistry::Shots().at(size_t(index));
        // A message box that opens while a shot is built would wait for a
        // click that never comes: it is closed and the shot fails instead.
        QStringList unexpected;
        QTimer watchdog;
        connect(&watchdog, &QTimer::timeout, [&unexpected] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                unexpected << modal->metaObject()->className();
                modal->close();
            }
        });
        watchdog.start(200);
        QScopedPointer<QWidget> widget(shot.make());
        watchdog.stop();
        QVERIFY2(unexpected.isEmpty(), qPrintable(QStringLiteral("a modal window opened: ") + unexpected.join(", ")));
        QVERIFY(widget);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.data()));
        QTest::qWait(50);
        const QImage image = widget->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(GalleryPath(shot.name)));
        const QStringList clipped = ClippedTexts(widget.data());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(PageGalleryTest)
#include "tst_pagegallery.moc"
