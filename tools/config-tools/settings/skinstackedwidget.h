#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QComboBox;
class QPushButton;
class QStandardItemModel;
class StylePreviewWidght;
class Ui_SkinConfigStackedWidget;

// The appearance page: which buttons the candidate panel's status bar shows,
// the orientation and size of the candidate window, Tab expansion, both
// fonts, the font size and the eight colours, over a painted preview.
// Every edit goes to the store at once through its recording setters; the
// main window saves and announces on Apply or OK. Loading shows the stored
// values with the controls' slots detached, so it records nothing; a reset
// keeps them attached, so the shown defaults are recorded again.
class SkinStackedWidget : public QWidget {
    Q_OBJECT

public:
    explicit SkinStackedWidget(QWidget* parent = nullptr);
    ~SkinStackedWidget() override;

    void LoadConfigInfo();

    // Families that write Simplified or Traditional Chinese, each once, sorted.
    static QStringList GetChineseFontList();
    // Every family of the font database, in its order.
    static QStringList GetEnglishFontList();

    // The colour form of the store: red | green << 8 | blue << 16, opaque.
    static QColor TranshFromIntToColor(int value);
    static int TransFormColorToInt(QColor color);

public slots:
    void ResetConfigInfo();

    void OnCandidatesChangedSlot(int index);
    void SlotAlwaysKeepExpandMode(int state);
    void SlotSetExpandModeLine(int index);
    void SlotCandidatesDirectChanged(int id, bool checked);
    void SlotAllowTabExpand(int state);
    void SlotToolbarConfigToggled(int id, bool checked);
    void SlotCurrentChineseFontIndexChanged(int index);
    void SlotCurrentEnglishFontIndexChanged(int index);
    void SlotHideToolbarStateChanged(int state);
    void SlotOnColorSelectBtnClicked();
    void SlotColorItemChanged(int index);
    void SlotFontSizeChanged(const QString& text);
    void OnFontSizeComboFocusOUt();
    void SlotCurrentFontHeightIndexChanged(int index);

protected:
    // Swallows wheel events over the page's combo boxes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitWidget();
    void InitFontLists();
    void InitPreview();
    void ConnectSignalToSlot();
    void DisconnectSignals();
    void resetColors();
    void SlotDrawColorToTheBtn(QPushButton* button, QColor color);
    void ShowFont(QComboBox* combo, const QString& family);
    void ShowToolbarBits(const QList<int>& bits);
    void ShowOrientation(bool vertical);
    void SetTabControlsEnabled(bool enabled);
    QString CurrentColorKey() const;
    void RefreshPreview();

    std::unique_ptr<Ui_SkinConfigStackedWidget> ui;
    QButtonGroup* m_toolbarGroup = nullptr;
    QButtonGroup* m_orientationGroup = nullptr;
    StylePreviewWidght* m_preview = nullptr;
    QStandardItemModel* m_chineseFontModel = nullptr;
    QStandardItemModel* m_englishFontModel = nullptr;
};
