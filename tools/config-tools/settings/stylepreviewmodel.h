#pragma once

#include <QFont>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// What the candidate-window preview shows: the sample texts, the fixed
// margins of the picture, and the appearance settings copied out of the
// store at the last refresh (colours, both fonts, font height, candidates
// per row). Holds no widget, so it can be filled and read anywhere.
class StylePreviewModel : public QObject {
    Q_OBJECT

public:
    explicit StylePreviewModel(QObject* parent = nullptr);
    ~StylePreviewModel() override;

    // Copies the appearance settings out of the store.
    void LoadFromConfig();

    QMap<QString, int> color_config_map() const;
    void setColor_config_map(const QMap<QString, int>& map);
    QMap<QString, int> locate_property_map() const;
    void setLocate_property_map(const QMap<QString, int>& map);

    QFont chineseFont() const;
    void setChineseFont(const QFont& font);
    QFont englishFont() const;
    void setEnglishFont(const QFont& font);
    int fontHeight() const;
    void setFontHeight(int height);
    int candidateCount() const;
    void setCandidateCount(int count);
    QStringList candidates() const;

    // How far below the top of its line the painter puts the baseline of
    // `text` in `font`: the largest ascent among the fonts that really draw
    // the text. A family that is not installed draws its hanzi in a
    // fallback font whose ascent can differ by several pixels from the
    // substitute's that QFontMetrics reports.
    static int DrawnAscent(const QFont& font, const QString& text);
    // The height of that line: the drawn ascent and the largest descent.
    static int DrawnHeight(const QFont& font, const QString& text);

private:
    QMap<QString, int> m_colorConfigMap;
    QFont m_chineseFont;
    QFont m_englishFont;
    int m_fontHeight = 16;
    QMap<QString, int> m_locatePropertyMap;
    int m_candidateCount = 5;
    QStringList m_candidates;
};
