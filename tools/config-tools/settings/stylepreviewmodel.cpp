/*
 * Keeps the data that the candidate-window preview paints, and measures how text will really be
 * drawn. The constructor fixes the picture's margins and nine sample candidates. LoadFromConfig
 * then copies colours, font height, both fonts and the candidate count out of the Config singleton
 * and leaves the margins and samples alone. Getters return copies, and setters overwrite fields
 * with no check or signal. DrawnAscent and DrawnHeight lay text out in one unbounded line, so the
 * result reflects the fonts that actually render each character.
 */
#include "stylepreviewmodel.h"

#include "config.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <limits>

// Seeds the margins (left 12, right 8, top 6, bottom 6, centre gap 14) and the nine sample
// candidates; LoadFromConfig never touches either, so only setLocate_property_map alters the
// margins.
StylePreviewModel::StylePreviewModel(QObject* parent)
    : QObject(parent)
    , m_locatePropertyMap{
          {QStringLiteral("main_text_left_margin"), 12},
          {QStringLiteral("main_text_right_margin"), 8},
          {QStringLiteral("main_text_top_margin"), 6},
          {QStringLiteral("main_text_bottom_margin"), 6},
          {QStringLiteral("main_center_gap_height"), 14},
      }
    , m_candidates{
          QStringLiteral("输入法"), QStringLiteral("输入"), QStringLiteral("数"),
          QStringLiteral("书"), QStringLiteral("属"), QStringLiteral("树"),
          QStringLiteral("术"), QStringLiteral("舒"), QStringLiteral("输"),
      }
{
}

StylePreviewModel::~StylePreviewModel() = default;

void StylePreviewModel::LoadFromConfig()
{
    Config* config = Config::Instance();
    m_colorConfigMap = config->GetColorMap();
    m_fontHeight = config->fontHeight();
    m_chineseFont = QFont(config->chineseFont());
    m_englishFont = QFont(config->englishFont());
    m_candidateCount = config->GetCandidatesNum();
}

QMap<QString, int> StylePreviewModel::color_config_map() const
{
    return m_colorConfigMap;
}

void StylePreviewModel::setColor_config_map(const QMap<QString, int>& map)
{
    m_colorConfigMap = map;
}

QMap<QString, int> StylePreviewModel::locate_property_map() const
{
    return m_locatePropertyMap;
}

void StylePreviewModel::setLocate_property_map(const QMap<QString, int>& map)
{
    m_locatePropertyMap = map;
}

QFont StylePreviewModel::chineseFont() const
{
    return m_chineseFont;
}

void StylePreviewModel::setChineseFont(const QFont& font)
{
    m_chineseFont = font;
}

QFont StylePreviewModel::englishFont() const
{
    return m_englishFont;
}

void StylePreviewModel::setEnglishFont(const QFont& font)
{
    m_englishFont = font;
}

int StylePreviewModel::fontHeight() const
{
    return m_fontHeight;
}

void StylePreviewModel::setFontHeight(int height)
{
    m_fontHeight = height;
}

int StylePreviewModel::candidateCount() const
{
    return m_candidateCount;
}

void StylePreviewModel::setCandidateCount(int count)
{
    m_candidateCount = count;
}

QStringList StylePreviewModel::candidates() const
{
    return m_candidates;
}

namespace {

struct DrawnLine {
    int ascent;
    int descent;
};

// One unbounded line, laid out as QPainter::drawText lays it out.
DrawnLine LayOutLine(const QFont& font, const QString& text)
{
    // A QTextLayout, unlike QFontMetrics, picks a fallback font per character, so the line it
    // builds carries the ascent and descent of the fonts really used.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A width far beyond any sample keeps the whole text on a single line, so the ascent covers
    // every character.
    if (line.isValid())
        line.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();
    // When no line could be created, the primary font's own metrics are used instead, which ignore
    // any fallback font.
    if (!line.isValid()) {
        const QFontMetrics metrics(font);
        return {metrics.ascent(), metrics.descent()};
    }
    // The line's ascent and descent are the largest over all fonts in it, rounded to whole pixels.
    return {qRound(line.ascent()), qRound(line.descent())};
}

} // namespace

int StylePreviewModel::DrawnAscent(const QFont& font, const QString& text)
{
    return LayOutLine(font, text).ascent;
}

int StylePreviewModel::DrawnHeight(const QFont& font, const QString& text)
{
    const DrawnLine line = LayOutLine(font, text);
    return line.ascent + line.descent;
}
