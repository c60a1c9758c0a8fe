#pragma once

#include "customize_qwidget.h"

class NewSchemeDlg;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;
class SPKeyBoard;

// The controls of the scheme manager.
struct Ui_SPSchemeViewDlg {
    QWidget* scheme_title_widget = nullptr;
    QLabel* logo_title_label = nullptr;
    QPushButton* close_btn = nullptr;
    QLabel* current_scheme_label = nullptr;
    QComboBox* scheme_combo = nullptr;
    QPushButton* edit_btn = nullptr;
    QPushButton* delete_scheme_btn = nullptr;
    QPushButton* new_scheme_btn = nullptr;
    QHBoxLayout* key_board_layout = nullptr;
    QPushButton* reset_scheme_btn = nullptr;
    QPushButton* confirm_btn = nullptr;
    QPushButton* cancal_btn = nullptr;
    void setupUi(QWidget* dialog);
};

// The shuangpin scheme manager: the user chooses the active scheme, sees it
// on a keyboard, and creates, edits and deletes schemes of their own. The
// choice is reported only through Config::SetSpSchemeName (a pending
// change that the main window saves and announces).
class SPSchemeViewDlg : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit SPSchemeViewDlg(QWidget* parent = nullptr);
    ~SPSchemeViewDlg() override;

    // Fills the scheme list again and selects the active scheme.
    void RefreshTheSchemeList();
    // Selects and shows the active scheme and sets the buttons.
    void LoadTheConfig();

public slots:
    void CustomProjectChanged();
    void SlotSubmitTheDlg();
    void SlotDeleteSPScheme();
    void SlotCreateNewScheme();
    void SlotSchemeChanged();
    void SlotResetThescheme();
    void SlotEditSchema();

private:
    void InitWidget();
    void ConnectSignalToSlot();
    void ChangeTheKeyBoardView(QString path);
    void ChangeTheDeleteBtnState(QString name);
    void SelectScheme(const QString& name);
    static void DeleteSchemeFiles(const QString& name);

    Ui_SPSchemeViewDlg* ui = nullptr;
    SPKeyBoard* m_keyBoard = nullptr;
    NewSchemeDlg* m_newSchemeDlg = nullptr;
};
