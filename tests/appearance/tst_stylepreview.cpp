// The candidate-window preview, offscreen: for a table of settings the
// picture's size and the places of the frame, separator, caret, highlighted
// cell and candidates are read off the rendered image and compared with
// what the layout rules give for the same fonts; the baselines the pinyin
// and the numbers share with the hanzi, also when a fallback font draws
// the hanzi; plus the colour packing,
// the recolouring of the drawings and the stability of the picture.
#include "config.h"
#include "fixture.h"
#include "stylepreviewwidght.h"
#include "testenv.h"

#include <QDomDocument>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

namespace {

const char kChineseFamily[] = "Noto Sans CJK SC";
const char kEnglishFamily[] = "DejaVu Sans";

// One colour per element, none of them equal.
const QColor kBackground(240, 248, 255);
const QColor kLine(255, 0, 255);
const QColor kCompose(0, 0, 128);
const QColor kCaret(255, 0, 0);
const QColor kCell(0, 255, 0);
const QColor kSelected(0, 0, 0);
const QColor kOther(128, 0, 0);

int packed(const QColor& c)
{
    return c.red() | c.green() << 8 | c.blue() << 16;
}

QByteArray settingsFile(int fontHeight, int candidates, int vertical, const QByteArray& chineseFamily)
{
    QByteArray ini = "[skin]\n";
    ini += "chinese_font_name=" + chineseFamily + "\n";
    ini += "english_font_name=" + QByteArray(kEnglishFamily) + "\n";
    ini += "font_height=" + QByteArray::number(fontHeight) + "\n";
    ini += "candidates_per_line=" + QByteArray::number(candidates) + "\n";
    ini += "show_vertical_candidate=" + QByteArray::number(vertical) + "\n";
    const QPair<const char*, QColor> colours[] = {
        {"main_background_color", kBackground}, {"main_line_color", kLine},
        {"compose_string_color", kCompose},     {"compose_caret_color", kCaret},
        {"cell_background_color", kCell},       {"candidate_selected_color", kSelected},
        {"candidate_string_color", kOther},
    };
    for (const auto& colour : colours)
        ini += QByteArray(colour.first) + "=" + QByteArray::number(packed(colour.second)) + "\n";
    return ini;
}

// The layout as the rules give it, from fonts built the same way.
struct Expected {
    int h;
    int hanziW;
    int pinyinW;
    int textW;
    int textH;
    QList<int> candidateStart; // x of each label
    QList<int> candidateEnd;   // x after each candidate text
};

Expected expectedLayout(int fp, int shown)
{
    QFont chinese{QLatin1String(kChineseFamily)};
    chinese.setPixelSize(fp);
    QFont english{QLatin1String(kEnglishFamily)};
    english.setPixelSize(fp);
    QFont number(QStringLiteral("Courier New"));
    number.setPixelSize(std::max(1, 7 * fp / 8));
    number.setLetterSpacing(QFont::PercentageSpacing, 90);
    const QFontMetrics c(chinese), e(english), n(number);
    const QStringList samples = {"输入法", "输入", "数", "书", "属", "树", "术", "舒", "输"};
    const int sp = fp / 2 > 13 ? fp / 2 : 14;

    Expected x{};
    x.h = c.boundingRect(QStringLiteral("Tessel拼音")).height();
    x.hanziW = c.boundingRect(QStringLiteral("Tessel拼音")).width();
    x.pinyinW = e.boundingRect(QStringLiteral("shu'ru'fa")).width();
    int at = 17;
    for (int i = 0; i < shown; ++i) {
        const int numW = n.boundingRect(QStringLiteral("%1.").arg(i + 1)).width();
        const int candW = c.boundingRect(samples.at(i)).width();
        x.candidateStart << at;
        x.candidateEnd << at + numW + 3 + candW;
        at += numW + 3 + candW + sp;
    }
    const double u = fp * 0.0625;
    const int s = std::max(1, int(10 * u));
    x.textW = (at - 17) + fp / 8 + 2 * s + std::max(1, int(7 * u)) + sp + std::max(1, int(16 * u));
    x.textH = 2 * x.h + 14;
    return x;
}

// Whether `colour` is found within `slack` pixels of (x, y).
bool colourNear(const QImage& image, int x, int y, const QColor& colour, int slack = 1)
{
    for (int dy = -slack; dy <= slack; ++dy) {
        for (int dx = -slack; dx <= slack; ++dx) {
            const QPoint p(x + dx, y + dy);
            if (image.rect().contains(p) && image.pixelColor(p) == colour)
                return true;
        }
    }
    return false;
}

// The bounding box of the pixels of exactly `colour` inside `area`.
QRect boxOf(const QImage& image, const QColor& colour, const QRect& area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.rect().contains(x, y) && image.pixelColor(x, y) == colour)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The family whose glyphs the painter uses for `text` in `font` (the first
// one, when several draw it).
QString drawingFamily(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
}

// The lowest row of `area` holding a pixel of the text colour `ink` (its
// antialiased edges, closer to the background, do not count); -1 if none.
int inkBottom(const QImage& image, const QRect& area, const QColor& ink)
{
    const auto near = [&ink](const QColor& c) {
        return std::abs(c.red() - ink.red()) < 100 && std::abs(c.green() - ink.green()) < 100
               && std::abs(c.blue() - ink.blue()) < 100;
    };
    for (int y = std::min(area.bottom(), image.height() - 1); y >= std::max(0, area.top()); --y) {
        for (int x = std::max(0, area.left()); x <= std::min(area.right(), image.width() - 1); ++x) {
            if (near(image.pixelColor(x, y)))
                return y;
        }
    }
    return -1;
}

// Where the preview's Latin letters and numbers sit, read off its image:
// the composition line's "Tessel" and "shu'ru'fa", the first candidate's
// label "1." and its hanzi. Letters and digits without descenders end on
// their baseline.
struct Baselines {
    int sample = -1;     // bottom of "Tessel"
    int pinyin = -1;     // bottom of "shu'ru'fa"
    int number = -1;     // bottom of "1."
    int candidate = -1;  // bottom of "输入法"
};

Baselines baselinesOn(const QImage& image, const QString& chineseFamily, int fp)
{
    QFont chinese(chineseFamily);
    chinese.setPixelSize(fp);
    QFont number(QStringLiteral("Courier New"));
    number.setPixelSize(std::max(1, 7 * fp / 8));
    number.setLetterSpacing(QFont::PercentageSpacing, 90);
    const QFontMetrics c(chinese), n(number);
    const int h = c.boundingRect(QStringLiteral("Tessel拼音")).height();
    const int hanziW = c.boundingRect(QStringLiteral("Tessel拼音")).width();
    const int separatorY = 11 + 6 + h;
    const int numW = n.boundingRect(QStringLiteral("1.")).width();
    const int candW = c.boundingRect(QStringLiteral("输入法")).width();
    const int rowBottom = separatorY + 14 + h;

    Baselines b;
    b.sample = inkBottom(image, QRect(QPoint(17, 11), QPoint(17 + c.horizontalAdvance("Tessel") - 1, separatorY - 1)),
                         kCompose);
    b.pinyin = inkBottom(image, QRect(QPoint(17 + hanziW + 1, 11), QPoint(image.width() - 1, separatorY - 1)),
                         kCompose);
    b.number = inkBottom(image, QRect(QPoint(17, separatorY + 1), QPoint(17 + numW, rowBottom)), kSelected);
    b.candidate = inkBottom(image, QRect(QPoint(17 + numW + 3, separatorY + 1), QPoint(17 + numW + 3 + candW, rowBottom)),
                            kSelected);
    return b;
}

QImage render(StylePreviewWidght& preview)
{
    preview.show();
    if (!QTest::qWaitForWindowExposed(&preview))
        return QImage();
    // The first paint gives the widget the size of its picture.
    QTest::qWait(20);
    return preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class StylePreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void textsShareTheirBaselines_data();
    void textsShareTheirBaselines();
    void geometryOnTheImage_data();
    void geometryOnTheImage();
    void colourPacking_data();
    void colourPacking();
    void recolouring();
    void sameSettingsSamePicture();
    void changesReachThePictureOnlyThroughAnUpdate();

private:
    void load(int fontHeight, int candidates, int vertical = 0, const QByteArray& chineseFamily = kChineseFamily);
    Baselines baselinesFor(const QString& chineseFamily, int fontHeight);
};

void StylePreviewTest::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY2(QFontDatabase().families().contains(QLatin1String(kChineseFamily)),
             "the CJK font of scripts/setup is missing");
}

void StylePreviewTest::load(int fontHeight, int candidates, int vertical, const QByteArray& chineseFamily)
{
    QVERIFY(writeFixture(Config::configFilePath(), settingsFile(fontHeight, candidates, vertical, chineseFamily)));
    Config::Instance()->LoadConfig();
}

Baselines StylePreviewTest::baselinesFor(const QString& chineseFamily, int fontHeight)
{
    load(fontHeight, 5, 0, chineseFamily.toUtf8());
    StylePreviewWidght preview;
    const QImage image = render(preview);
    return image.isNull() ? Baselines() : baselinesOn(image, chineseFamily, fontHeight);
}

void StylePreviewTest::textsShareTheirBaselines_data()
{
    QTest::addColumn<QString>("chineseFamily");
    QTest::addColumn<int>("fontHeight");
    const QString missing = QStringLiteral("Quillon Missing Hei");
    for (int fp : {14, 18, 28, 48})
        QTest::newRow(qPrintable(QStringLiteral("not installed, %1px").arg(fp))) << missing << fp;
    QTest::newRow("installed CJK family, 18px") << QString::fromLatin1(kChineseFamily) << 18;
    QTest::newRow("installed family without hanzi, 18px") << QStringLiteral("DejaVu Sans") << 18;
}

// When the Chinese family cannot draw the hanzi (not installed, or without
// them), a fallback font draws them, and the line of "Tessel拼音" gets that
// font's ascent. The pinyin still stands on the sample's baseline, and the
// numbers stand where they stand when the font that draws the hanzi is the
// configured one.
void StylePreviewTest::textsShareTheirBaselines()
{
    QFETCH(QString, chineseFamily);
    QFETCH(int, fontHeight);

    const Baselines shown = baselinesFor(chineseFamily, fontHeight);
    QVERIFY(shown.sample > 0 && shown.pinyin > 0 && shown.number > 0 && shown.candidate > 0);
    QVERIFY2(std::abs(shown.pinyin - shown.sample) <= 1,
             qPrintable(QStringLiteral("pinyin ends at y %1, Tessel at y %2").arg(shown.pinyin).arg(shown.sample)));

    QFont configured(chineseFamily);
    configured.setPixelSize(fontHeight);
    const QString drawing = drawingFamily(configured, QStringLiteral("输入法"));
    QVERIFY(!drawing.isEmpty());
    const Baselines direct = baselinesFor(drawing, fontHeight);
    QVERIFY(direct.number > 0 && direct.candidate > 0);
    QVERIFY2(std::abs((shown.number - shown.candidate) - (direct.number - direct.candidate)) <= 1,
             qPrintable(QStringLiteral("\"1.\" ends %1 px from the hanzi's bottom, %2 px with %3 configured")
                            .arg(shown.candidate - shown.number)
                            .arg(direct.candidate - direct.number)
                            .arg(drawing)));
}

void StylePreviewTest::geometryOnTheImage_data()
{
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<int>("candidates");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<int>("shown");
    QTest::newRow("14px, 3") << 14 << 3 << 0 << 3;
    QTest::newRow("18px, 5 (defaults)") << 18 << 5 << 0 << 5;
    QTest::newRow("18px, 5, vertical looks the same") << 18 << 5 << 1 << 5;
    QTest::newRow("24px, 7") << 24 << 7 << 0 << 7;
    QTest::newRow("30px, 9") << 30 << 9 << 0 << 9;
    QTest::newRow("48px, 4") << 48 << 4 << 0 << 4;
    QTest::newRow("count 0: no candidate") << 18 << 0 << 0 << 0;
    QTest::newRow("count 12 shows the nine samples") << 18 << 12 << 0 << 9;
}

void StylePreviewTest::geometryOnTheImage()
{
    QFETCH(int, fontHeight);
    QFETCH(int, candidates);
    QFETCH(int, vertical);
    QFETCH(int, shown);
    load(fontHeight, candidates, vertical);

    StylePreviewWidght preview;
    const QImage image = render(preview);
    QVERIFY(!image.isNull());
    const Expected x = expectedLayout(fontHeight, shown);
    const int T = 6, B = 6, L = 12, R = 8;
    const int frameW = x.textW + L + R;
    const int frameH = x.textH + T + B;
    QCOMPARE(preview.size(), QSize(frameW + 30, frameH + 30));
    QCOMPARE(image.size(), preview.size());

    // Frame: outline on its top edge, fill right of the candidate row.
    QVERIFY(colourNear(image, 5 + frameW / 2, 5, kLine));
    QVERIFY(colourNear(image, 5 + frameW / 2, 5 + frameH, kLine));
    const int candY = 11 + 14 + x.h;
    QCOMPARE(image.pixelColor(17 + x.textW + 3, candY + x.h / 2), kBackground);
    // Outside the frame nothing is painted over the widget's background.
    QVERIFY(image.pixelColor(2, 2) != kBackground);

    // Separator under the composition line, at its right end.
    QVERIFY(colourNear(image, 17 + x.textW - 2, 11 + T + x.h, kLine));
    // Caret right after the pinyin, near the top of the line (without
    // candidates the frame is narrower than the composition line).
    const int caretX = 17 + x.hanziW + x.pinyinW + 1;
    if (caretX < image.width())
        QVERIFY(colourNear(image, caretX, 13, kCaret));

    // The highlighted cell begins just under the separator.
    const QRect below(17, 11 + T + x.h + 1, x.textW, x.textH + B - T - x.h - 1);
    const QRect cell = boxOf(image, kCell, below);
    if (shown == 0) {
        QVERIFY(cell.isNull());
        QVERIFY(boxOf(image, kOther, below).isNull());
        return;
    }
    QCOMPARE(cell.left(), 17);
    QCOMPARE(cell.top(), 11 + T + x.h + 1);
    QCOMPARE(cell.bottom(), 11 + x.textH - 1 + B);
    // Its right edge is one pixel past the first candidate's text.
    QCOMPARE(cell.right(), x.candidateEnd.first() + 1);

    // The other candidates: their pixels lie between the second label and
    // the end of the last text (the glyphs' ink may lean a pixel out).
    const QRect others = boxOf(image, kOther, below);
    if (shown == 1) {
        QVERIFY(others.isNull());
        return;
    }
    QVERIFY(!others.isNull());
    QVERIFY2(others.left() >= x.candidateStart.at(1) - 1,
             qPrintable(QStringLiteral("%1 < %2").arg(others.left()).arg(x.candidateStart.at(1))));
    QVERIFY2(others.right() <= x.candidateEnd.last() + 1,
             qPrintable(QStringLiteral("%1 > %2").arg(others.right()).arg(x.candidateEnd.last())));
    // ... and reach the last candidate's text.
    QVERIFY(others.right() >= x.candidateEnd.last() - fontHeight);
    QVERIFY(others.top() >= candY - 1);
}

void StylePreviewTest::colourPacking_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("packedValue");
    QTest::addColumn<QColor>("faded");
    QTest::newRow("64,128,255") << QColor(64, 128, 255) << (64 | 128 << 8 | 255 << 16) << QColor(216, 229, 255);
    QTest::newRow("white") << QColor(255, 255, 255) << 0xFFFFFF << QColor(255, 255, 255);
    QTest::newRow("black") << QColor(0, 0, 0) << 0 << QColor(204, 204, 204);
    QTest::newRow("red") << QColor(255, 0, 0) << 0xFF << QColor(255, 204, 204);
}

void StylePreviewTest::colourPacking()
{
    QFETCH(QColor, colour);
    QFETCH(int, packedValue);
    QFETCH(QColor, faded);
    QCOMPARE(StylePreviewWidght::TransFormColorToInt(colour), packedValue);
    QCOMPARE(StylePreviewWidght::TranshFromIntToColor(packedValue), colour);
    QCOMPARE(StylePreviewWidght::TransAlpaColor(colour), faded);
}

void StylePreviewTest::recolouring()
{
    const QString path = TestEnv::tmpDir() + QStringLiteral("/drawing.svg");
    QVERIFY(TestEnv::writeFile(path,
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                               "<g fill=\"none\"><g fill=\"#d0e2f0\"><path d=\"M0 0h5v5z\"/></g></g>"
                               "<G fill=\"#123456\"><g fill=\"#abcdef\"/></G>"
                               "<rect fill=\"#111111\"/>"
                               "<style>.st0{fill:#1173BB;}</style></svg>"));
    QDomDocument out;
    QVERIFY(out.setContent(StylePreviewWidght::GetSvgPicByteArray(path, QColor(255, 0, 0))));
    const QDomNodeList groups = out.elementsByTagName(QStringLiteral("g"));
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups.at(0).toElement().attribute("fill"), QStringLiteral("none"));
    QCOMPARE(groups.at(1).toElement().attribute("fill"), QStringLiteral("#FF0000"));
    // Only "g" is recoloured, in exactly that case, but the children of any element are visited.
    QCOMPARE(out.elementsByTagName("G").at(0).toElement().attribute("fill"), QStringLiteral("#123456"));
    QCOMPARE(groups.at(2).toElement().attribute("fill"), QStringLiteral("#FF0000"));
    QCOMPARE(out.elementsByTagName("rect").at(0).toElement().attribute("fill"), QStringLiteral("#111111"));

    // The expand dots are coloured through their style rule, and every
    // drawing of the preview is there and carries its colour as described.
    const QString dots = QString::fromUtf8(StylePreviewWidght::GetSvgPicByteArray(":/image/preview/tab.svg", Qt::red));
    QVERIFY(dots.contains(QLatin1String("fill:#1173BB;")));
    for (const char* drawing : {":/image/preview/left.svg", ":/image/preview/right.svg", ":/image/preview/logo_cand.svg"})
        QVERIFY2(StylePreviewWidght::GetSvgPicByteArray(QLatin1String(drawing), QColor(1, 2, 3)).contains("#010203"),
                 drawing);
    QVERIFY(StylePreviewWidght::GetSvgPicByteArray(":/image/preview/missing.svg", Qt::red).isEmpty());
}

void StylePreviewTest::sameSettingsSamePicture()
{
    load(18, 5);
    StylePreviewWidght preview;
    const QImage first = render(preview);
    preview.UpdateTheWidght();
    preview.UpdateTheWidght();
    QTest::qWait(20);
    const QImage second = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(second.size(), first.size());
    QVERIFY(second == first);
}

void StylePreviewTest::changesReachThePictureOnlyThroughAnUpdate()
{
    load(18, 5);
    StylePreviewWidght preview;
    const QImage before = render(preview);
    Config::Instance()->SetCandidatesNum(3);
    QTest::qWait(20);
    QCOMPARE(preview.grab().size(), before.size());

    preview.UpdateTheWidght();
    QTest::qWait(20);
    const QImage after = preview.grab().toImage();
    const Expected x = expectedLayout(18, 3);
    QCOMPARE(after.width(), x.textW + 20 + 30);
}

QTEST_MAIN(StylePreviewTest)
#include "tst_stylepreview.moc"
