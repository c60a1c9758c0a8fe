#pragma once

#include <QWidget>

#include <memory>

class QButtonGroup;
class Ui_ConfigStackedWidget;

// The older display and shortcut page: candidates per row, the tool-bar
// switch and buttons, the panel's font size with a sample picture, the quick
// switch, fcitx's configuration tool and frequency adjustment. The main window
// builds it on request but offers no side button for it. It reads the store
// once, when built, and connects its controls last, so building records
// nothing; each change then goes to the store at once.
class ConfigStackedWidget : public QWidget {
    Q_OBJECT

public:
    explicit ConfigStackedWidget(QWidget* parent = nullptr);
    ~ConfigStackedWidget() override;

    // Panel font size of a slider position (1 to 4), and back.
    static int GetPanelFontSizeByIndex(int index);
    static int GetPanelIndexFromFont(int size);

private slots:
    void OnCandidatesChangedSlot(int index);
    void OnTraySwitchChanged(int flag);
    void SlotToolbarStatusChanged(int id);
    void OnFontSizeChangedSlot(int index);
    void OnShortcutChanged(int index);
    void OnCharacterFrequenceChanged(int index);
    void OnPhraseFrequenceChanged(int index);
    void ConfigFcitxSlot();
    void OnTimeoutUpdate();

private:
    void InitWidget();
    void InitConfig();
    void ConnectSignalToSlot();
    void ShowFontSample(int size);

    std::unique_ptr<Ui_ConfigStackedWidget> ui;
    QButtonGroup* m_toolbarGroup = nullptr;
};
