/*
 * Paints a sample candidate window from settings copied out of a StylePreviewModel that the widget
 * owns. LoadConfig refreshes the model from the store, copies its maps, fonts and count, sizes the
 * fonts and rebuilds their metrics; UpdateTheWidght adds a repaint. Each paint runs Measure, which
 * fills m_measures from those metrics, and then draws the frame, the composition line and the
 * candidate row in that order. The order matters because the background step sets the baseline
 * offsets that the later steps read, and it resizes the widget to the frame. Icons come from SVG
 * resources that a DOM pass recolours before rendering.
 */
#include "stylepreviewwidght.h"

#include "stylepreviewmodel.h"

#include <QDomDocument>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextOption>

#include <algorithm>

namespace {

const QString kCompositionSample = QStringLiteral("Tessel拼音");
const QString kPinyinSample = QStringLiteral("shu'ru'fa");
const char kLeftArrow[] = ":/image/preview/left.svg";
const char kRightArrow[] = ":/image/preview/right.svg";
const char kExpandDots[] = ":/image/preview/tab.svg";
const char kLogo[] = ":/image/preview/logo_cand.svg";
// An inline style fill in the expand-dots drawing that the attribute pass does not reach;
// DrawTabSvgPicTotheRect swaps this exact text for the wanted colour.
const char kExpandDotsFill[] = "fill:#1173BB;";
// The picture starts at (5, 5); its text area at (17, 11).
constexpr int kFrameOrigin = 5;
// Twelve pixels right of and six below the frame origin, the same as the model's default left and
// top margins.
constexpr int kTextLeft = 17;
constexpr int kTextTop = 11;
// Room the widget leaves around the frame.
constexpr int kOuterRoom = 30;
constexpr int kFrameRadius = 8;
// The sample holds nine candidates; a larger configured count shows nine.
constexpr int kMaxShownCandidates = 9;

// Draws text into the rectangle from topLeft to bottomRight with a default QTextOption; callers
// shift text by moving only the top-left and reuse their line's bottom-right.
void drawTextFrom(QPainter* painter, const QPointF& topLeft, const QPoint& bottomRight, const QString& text)
{
    painter->drawText(QRectF(topLeft, QPointF(bottomRight)), text, QTextOption());
}

} // namespace

StylePreviewWidght::StylePreviewWidght(QWidget* parent)
    : QWidget(parent)
{
    InitWidght();
}

StylePreviewWidght::~StylePreviewWidght()
{
    // The model was created without a parent, so the widget deletes it itself.
    delete m_model;
}

void StylePreviewWidght::InitWidght()
{
    // The model is created only once; a second call just reloads the settings.
    if (!m_model)
        m_model = new StylePreviewModel(nullptr);
    LoadConfig();
}

StylePreviewModel* StylePreviewWidght::model() const
{
    return m_model;
}

void StylePreviewWidght::LoadConfig()
{
    m_model->LoadFromConfig();

    m_colors = m_model->color_config_map();
    m_layout = m_model->locate_property_map();
    m_candidates = m_model->candidates();
    m_candidateCount = m_model->candidateCount();

    m_englishFont = m_model->englishFont();
    m_chineseFont = m_model->chineseFont();
    m_numberFont = QFont(QStringLiteral("Courier New"));

    m_fontHeight = m_model->fontHeight();
    // A size field being edited may hold 0 for a moment; a font needs at
    // least one pixel.
    const int pixels = std::max(1, m_fontHeight);
    m_englishFont.setPixelSize(pixels);
    m_chineseFont.setPixelSize(pixels);
    // Numbers use seven eighths of the font height, e.g. 16 gives 14 pixels, drawn at 90% letter
    // spacing.
    m_numberFont.setPixelSize(std::max(1, 7 * m_fontHeight / 8));
    m_numberFont.setLetterSpacing(QFont::PercentageSpacing, 90);

    // The metrics are rebuilt after the pixel sizes are set, so every measurement in Measure
    // follows the current height.
    m_chineseMetrics = std::make_unique<QFontMetrics>(m_chineseFont);
    m_englishMetrics = std::make_unique<QFontMetrics>(m_englishFont);
    m_numberMetrics = std::make_unique<QFontMetrics>(m_numberFont);

    // The gap after each candidate is half the font height once that exceeds 13, else 14; e.g. 30
    // gives 15, while 26 gives 14.
    m_spacing = m_fontHeight / 2 > 13 ? m_fontHeight / 2 : 14;
}

void StylePreviewWidght::UpdateTheWidght()
{
    LoadConfig();
    update();
}

// ---------------------------------------------------------------- colours

QColor StylePreviewWidght::TranshFromIntToColor(int value)
{
    // The low byte is red, the next green and the third blue, e.g. 0x0000FF gives pure red; the
    // top byte is ignored and alpha is always opaque.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, 255);
}

int StylePreviewWidght::TransFormColorToInt(const QColor& color)
{
    // Inverse of TranshFromIntToColor; alpha is dropped.
    return color.red() | color.green() << 8 | color.blue() << 16;
}

QColor StylePreviewWidght::TransAlpaColor(const QColor& color)
{
    // Maps 0 to 204 and 255 to 255, so every component lands in the top fifth of its range.
    const auto fade = [](int component) { return std::min(255, component / 5 + 204); };
    return QColor(fade(color.red()), fade(color.green()), fade(color.blue()), 255);
}

QColor StylePreviewWidght::ColorOf(const char* key) const
{
    // A key missing from the colour map reads as 0, which draws opaque black.
    return TranshFromIntToColor(m_colors.value(QLatin1String(key), 0));
}

QColor StylePreviewWidght::FadedColor() const
{
    return TransAlpaColor(ColorOf("compose_string_color"));
}

int StylePreviewWidght::Layout(const char* key) const
{
    // The centre gap falls back to 14, as in the model's default; any other missing margin counts
    // as 0.
    const int fallback = qstrcmp(key, "main_center_gap_height") == 0 ? 14 : 0;
    return m_layout.value(QLatin1String(key), fallback);
}

int StylePreviewWidght::ShownCandidates() const
{
    // The result is never below zero, never above nine and never above the number of samples; e.g.
    // a count of 12 shows 9, and a count of -1 shows none.
    return std::clamp(m_candidateCount, 0, std::min(kMaxShownCandidates, int(m_candidates.size())));
}

// ---------------------------------------------------------------- painting

void StylePreviewWidght::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Measure runs before any drawing because every step reads m_measures.
    Measure();
    // A failing step must not keep the others from drawing.
    const auto step = [&painter](auto draw) {
        try {
            draw(&painter);
        } catch (...) {
        }
    };
    step([this](QPainter* p) { DrawBackGround(p); });
    step([this](QPainter* p) { DrawCompositionFrame(p); });
    step([this](QPainter* p) { DrawCandidateFrame(p); });
    // Called outside the guard; it draws nothing.
    DrawToolBar(&painter);
}

void StylePreviewWidght::Measure()
{
    Measures& m = m_measures;
    // One sample string fixes both the line height and where the pinyin starts.
    const QRect sample = m_chineseMetrics->boundingRect(kCompositionSample);
    m.h = sample.height();
    m.hanziW = sample.width();

    const int count = ShownCandidates();
    m.numW.resize(count);
    m.candW.resize(count);
    int row = 0;
    for (int i = 0; i < count; ++i) {
        // Each candidate adds its number, 3 pixels, its text and the spacing, the same advance
        // DrawCandidateFrame uses.
        m.numW[i] = m_numberMetrics->boundingRect(QStringLiteral("%1.").arg(i + 1)).width();
        m.candW[i] = m_chineseMetrics->boundingRect(m_candidates.at(i)).width();
        row += m.numW[i] + 3 + m.candW[i] + m_spacing;
    }

    // Icons scale with the font height in sixteenths. At 16 pixels the arrow is 10, the gap 7 and
    // the dots 16 by 4, and none falls below 1.
    const double unit = m_fontHeight * 0.0625;
    m.arrow = std::max(1, int(10 * unit));
    m.arrowGap = std::max(1, int(7 * unit));
    m.tabW = std::max(1, int(16 * unit));
    m.tabH = std::max(1, int(4 * unit));
    // The text width covers the row, an eighth of the height before the arrows, both arrows with
    // their gap, one more spacing and the dots.
    m.textW = row + m_fontHeight / 8 + 2 * m.arrow + m.arrowGap + m_spacing + m.tabW;
    // Two lines of text, composition and candidates, with the centre gap between them.
    m.textH = 2 * m.h + Layout("main_center_gap_height");
}

void StylePreviewWidght::DrawBackGround(QPainter* painter)
{
    const Measures& m = m_measures;
    // Offsets that put the pinyin and the numbers on the baselines of the
    // hanzi beside them, from the fonts that draw each text.
    const int compositionAscent = StylePreviewModel::DrawnAscent(m_chineseFont, kCompositionSample);
    // The candidates are measured joined, so a fallback font used by any one of them counts.
    const int candidateAscent = StylePreviewModel::DrawnAscent(m_chineseFont, m_candidates.join(QString()));
    // Positive when the hanzi rise higher than the pinyin, which then moves down by the
    // difference.
    m_ascentCE = compositionAscent - StylePreviewModel::DrawnAscent(m_englishFont, kPinyinSample);
    m_ascentCN = candidateAscent - StylePreviewModel::DrawnAscent(m_numberFont, QStringLiteral("123456789."));

    const QPen pen(ColorOf("main_line_color"), 1, Qt::SolidLine);
    painter->setPen(pen);

    const int top = Layout("main_text_top_margin");
    // With the model's default margins, the frame is textW + 20 wide and textH + 12 tall.
    const QRect frame(kFrameOrigin, kFrameOrigin,
                      m.textW + Layout("main_text_left_margin") + Layout("main_text_right_margin"),
                      m.textH + top + Layout("main_text_bottom_margin"));
    QPainterPath path;
    path.addRoundedRect(QRectF(frame), kFrameRadius, kFrameRadius, Qt::AbsoluteSize);
    painter->fillPath(path, QBrush(ColorOf("main_background_color"), Qt::SolidPattern));
    painter->strokePath(path, pen);

    // The separator lies one line height below the top margin under the text top; e.g. top 6 and h
    // 20 put it at y 37.
    const int separatorY = kTextTop + top + m.h;
    painter->drawLine(kTextLeft, separatorY, kTextLeft + m.textW, separatorY);

    // The widget is resized while painting, so its size follows the last painted frame plus 30
    // pixels.
    setFixedSize(frame.width() + kOuterRoom, frame.height() + kOuterRoom);
}

void StylePreviewWidght::DrawCompositionFrame(QPainter* painter)
{
    const Measures& m = m_measures;
    const QRect line(kTextLeft, kTextTop, m.textW, m.h);

    painter->setPen(ColorOf("compose_string_color"));
    painter->setFont(m_chineseFont);
    drawTextFrom(painter, line.topLeft(), line.bottomRight(), kCompositionSample);

    // The pinyin sits on the hanzi's baseline.
    painter->setFont(m_englishFont);
    drawTextFrom(painter, QPointF(kTextLeft + m.hanziW, kTextTop + m_ascentCE), line.bottomRight(), kPinyinSample);

    const int pinyinW = m_englishMetrics->boundingRect(kPinyinSample).width();
    // The caret stands one pixel past the end of the pinyin and stops 3/16 of the font height
    // above the line's bottom.
    const int caretX = kTextLeft + m.hanziW + pinyinW + 1;
    painter->setPen(QPen(ColorOf("compose_caret_color"), 1));
    painter->drawLine(caretX, kTextTop, caretX, kTextTop + m.h - 3 * m_fontHeight / 16);
}

void StylePreviewWidght::DrawCandidateFrame(QPainter* painter)
{
    const Measures& m = m_measures;
    const int top = Layout("main_text_top_margin");
    // The candidate line starts one centre gap below the composition line's bottom.
    const int candY = kTextTop + Layout("main_center_gap_height") + m.h;
    const QRect row(kTextLeft, candY, m.textW, m.h);

    int x = kTextLeft;
    for (int i = 0; i < m.numW.size(); ++i) {
        // Only the first candidate gets a highlight cell, reaching from just under the separator
        // to the bottom margin and 4 pixels wider than its number and text.
        if (i == 0) {
            const QRect cell(QPoint(kTextLeft, kTextTop + top + m.h + 1),
                             QPoint(kTextLeft + m.numW[i] + m.candW[i] + 4,
                                    kTextTop + m.textH - 1 + Layout("main_text_bottom_margin")));
            painter->fillRect(cell, ColorOf("cell_background_color"));
        }
        painter->setPen(ColorOf(i == 0 ? "candidate_selected_color" : "candidate_string_color"));
        painter->setFont(m_numberFont);
        // Numbers move down by m_ascentCN so that their baseline meets the hanzi's.
        drawTextFrom(painter, QPointF(x, candY + m_ascentCN), row.bottomRight(), QStringLiteral("%1.").arg(i + 1));
        painter->setFont(m_chineseFont);
        drawTextFrom(painter, QPointF(x + m.numW[i] + 3, candY), row.bottomRight(), m_candidates.at(i));
        // This is the same advance as in Measure, so x ends where the arrows begin.
        x += m.numW[i] + 3 + m.candW[i] + m_spacing;
    }

    // Centred on the candidates' line as its fonts draw it.
    const int candidateH = StylePreviewModel::DrawnHeight(m_chineseFont, m_candidates.join(QString()));
    // Adds half the difference between the drawn candidate height and the measured line height to
    // the candidate line, plus the number offset.
    const int arrowTop = candY + (candidateH - m.h) / 2 + m_ascentCN;
    const QRect left(x + m_fontHeight / 8, arrowTop, m.arrow, m.arrow);
    // The left arrow is drawn in the faded colour, the right one in the full composition colour.
    DrawSvgPicTotheRect(painter, QLatin1String(kLeftArrow), left, FadedColor());
    const QRect right(left.left() + m.arrow + m.arrowGap, arrowTop, m.arrow, m.arrow);
    DrawSvgPicTotheRect(painter, QLatin1String(kRightArrow), right, ColorOf("compose_string_color"));
    // The dots sit one spacing after the right arrow.
    const QRect dots(right.left() + m.arrow + m_spacing,
                     candY + (candidateH - m.arrow) / 2 + m_ascentCN, m.tabW, m.tabH);
    DrawTabSvgPicTotheRect(painter, QLatin1String(kExpandDots), dots, FadedColor());

    const int side = top + m.h - 4;
    const int frameW = m.textW + Layout("main_text_left_margin") + Layout("main_text_right_margin");
    // The logo is a square of side top + h - 4 whose right edge is at frameW; e.g. top 6 and h 20
    // give side 22 at y 6 + 4 - 1 = 9.
    const QRect logo(frameW - side, top + (top + 3) / 2 - 1, side, side);
    DrawSvgPicTotheRect(painter, QLatin1String(kLogo), logo, FadedColor());
}

void StylePreviewWidght::DrawToolBar(QPainter*)
{
    // The sample shows the candidate window only.
}

// ---------------------------------------------------------------- drawings

QByteArray StylePreviewWidght::GetSvgPicByteArray(const QString& path, const QColor& color)
{
    // If the file fails to open or parse, an empty array is returned, which renderSvg skips, so
    // that icon is left undrawn.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QDomDocument document;
    const bool parsed = document.setContent(file.readAll());
    file.close();
    if (!parsed)
        return QByteArray();
    // Only g elements whose fill already starts with '#' are recoloured; toByteArray(1) serialises
    // the result with a one-space indent.
    SetSVGBackColor(document.documentElement(), QStringLiteral("g"), QStringLiteral("fill"), color.name());
    return document.toByteArray(1);
}

void StylePreviewWidght::SetSVGBackColor(QDomElement elem, QString tag, QString attribute, QString value)
{
    // The new value is uppercased; the walk recurses into element children only, passing over text
    // and other nodes.
    if (elem.tagName() == tag) {
        const QString current = elem.attribute(attribute);
        if (current.startsWith(QLatin1Char('#')))
            elem.setAttribute(attribute, value.toUpper());
    }
    for (QDomNode child = elem.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            SetSVGBackColor(child.toElement(), tag, attribute, value);
    }
}

namespace {

void renderSvg(QPainter* painter, const QByteArray& svg, const QRect& rect)
{
    // Empty or unparsable data draws nothing.
    if (svg.isEmpty())
        return;
    QSvgRenderer renderer(svg);
    if (renderer.isValid())
        renderer.render(painter, QRectF(rect.left(), rect.top(), rect.width(), rect.height()));
}

} // namespace

void StylePreviewWidght::DrawSvgPicTotheRect(QPainter* painter, const QString& path, const QRect& rect,
                                             const QColor& color)
{
    renderSvg(painter, GetSvgPicByteArray(path, color), rect);
}

void StylePreviewWidght::DrawTabSvgPicTotheRect(QPainter* painter, const QString& path, const QRect& rect,
                                                const QColor& color)
{
    QString text = QString::fromUtf8(GetSvgPicByteArray(path, color));
    // The DOM pass recoloured the groups; this text swap also recolours the inline style fill,
    // which that pass leaves alone.
    text.replace(QLatin1String(kExpandDotsFill), QStringLiteral("fill:%1;").arg(color.name()));
    renderSvg(painter, text.toUtf8(), rect);
}
