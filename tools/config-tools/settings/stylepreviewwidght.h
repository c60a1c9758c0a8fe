#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>

class QDomElement;
class QFontMetrics;
class QPainter;
class StylePreviewModel;

// The painted sample of the candidate window on the appearance page: a
// rounded frame with a composition line (sample hanzi, pinyin, caret) over
// one row of numbered candidates, the first one highlighted, two page
// arrows, the expand dots and the logo. It shows the store's colours, fonts,
// font height and candidate count as they were at the last
// UpdateTheWidght(), saved or not, and gives itself the size of the picture
// when it paints.
class StylePreviewWidght : public QWidget {
    Q_OBJECT

public:
    explicit StylePreviewWidght(QWidget* parent = nullptr);
    ~StylePreviewWidght() override;

    void InitWidght();
    // Re-reads the settings from the store.
    void LoadConfig();
    // Re-reads the settings and schedules a repaint.
    void UpdateTheWidght();

    StylePreviewModel* model() const;

    static QColor TranshFromIntToColor(int value);
    static int TransFormColorToInt(const QColor& color);
    // The colour blended four fifths of the way towards white.
    static QColor TransAlpaColor(const QColor& color);
    // The drawing at `path` with the fill of its coloured groups replaced by `color`.
    static QByteArray GetSvgPicByteArray(const QString& path, const QColor& color);
    static void SetSVGBackColor(QDomElement elem, QString tag, QString attribute, QString value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Sizes that every drawing step uses; measured once per paint.
    struct Measures {
        int h = 0;        // height of the composition sample
        int hanziW = 0;   // width of the composition sample
        QVector<int> numW;
        QVector<int> candW;
        int arrow = 0;    // S: page-arrow side
        int arrowGap = 0; // g7: gap between the arrows
        int tabW = 0;
        int tabH = 0;
        int textW = 0;    // W
        int textH = 0;    // H
    };

    void Measure();
    void DrawBackGround(QPainter* painter);
    void DrawCompositionFrame(QPainter* painter);
    void DrawCandidateFrame(QPainter* painter);
    void DrawToolBar(QPainter* painter);
    void DrawSvgPicTotheRect(QPainter* painter, const QString& path, const QRect& rect, const QColor& color);
    void DrawTabSvgPicTotheRect(QPainter* painter, const QString& path, const QRect& rect, const QColor& color);

    QColor ColorOf(const char* key) const;
    QColor FadedColor() const;
    int Layout(const char* key) const;
    int ShownCandidates() const;

    StylePreviewModel* m_model = nullptr;
    QMap<QString, int> m_colors;
    QMap<QString, int> m_layout;
    QStringList m_candidates;
    int m_candidateCount = 5;

    QFont m_chineseFont;
    QFont m_englishFont;
    QFont m_numberFont;
    int m_fontHeight = 0;
    std::unique_ptr<QFontMetrics> m_chineseMetrics;
    std::unique_ptr<QFontMetrics> m_englishMetrics;
    std::unique_ptr<QFontMetrics> m_numberMetrics;
    int m_spacing = 14;

    int m_ascentCE = 0;
    int m_ascentCN = 0;
    Measures m_measures;
};
