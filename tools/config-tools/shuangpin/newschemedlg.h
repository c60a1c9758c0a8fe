#pragma once

#include "customize_qwidget.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class SPKeyBoard;
class SpSchemeModel;

// The controls of the new-scheme dialog.
struct Ui_NewSchemeDlg {
    QWidget* new_scheme_title = nullptr;
    QLabel* logo_title_label = nullptr;
    QPushButton* close_btn = nullptr;
    QLabel* label_1 = nullptr;
    QLineEdit* new_scheme_name = nullptr;
    QLabel* label_4 = nullptr;
    QComboBox* basic_scheme_combo = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_6 = nullptr;
    QComboBox* syllable_combo = nullptr;
    QLabel* label_5 = nullptr;
    QComboBox* key_combo = nullptr;
    QLabel* label_3 = nullptr;
    QHBoxLayout* key_board_layout = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* cancel_btn = nullptr;
    void setupUi(QWidget* dialog);
};

// Builds a new user shuangpin scheme: a name, optionally an existing scheme
// to start from, a key for each part, previewed on a keyboard, saved as a
// new scheme file. Accepted after a successful save.
class NewSchemeDlg : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit NewSchemeDlg(QWidget* parent = nullptr);
    ~NewSchemeDlg() override;

    // Back to the starting state; called before every run.
    void ResetTheWidget();
    // Checks the typed name; a violation is shown in a message box.
    bool IsSpNameLegal();

    // The name the last successful save wrote.
    QString m_newSchemeName;

public slots:
    void SlotChangeBasicScheme(int index);
    void SlotGetAvailableKey(int index);
    void SlotCurrentKeyChanged(int index);
    void SlotConfirmScheme();

private:
    void InitWidget();
    void ConnectSignalToSlot();
    void ShowModel();

    Ui_NewSchemeDlg* ui = nullptr;
    SpSchemeModel* m_spSchemeModel = nullptr;
    SPKeyBoard* m_keyBoard = nullptr;
};
