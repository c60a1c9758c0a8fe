#pragma once

#include "customize_qwidget.h"
#include "phrase.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;

// The custom-phrase list: adds, edits and deletes phrases through the
// editing dialogs, opens the raw file editor and the system phrases, and
// sets the system-phrase switch and the default display position. Changed
// phrases are saved when the dialog closes, however it is closed.
class ToViewPhraseDialog : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit ToViewPhraseDialog(QWidget* parent = nullptr);
    ~ToViewPhraseDialog() override;

    void SetPhraseIsModified(bool modified) { m_modified = modified; }
    bool GetPhraseIsModified() const { return m_modified; }

public slots:
    void OnOptionPhraseClicked(int button_type, int phrase_index);
    void OnAddPhraseButtonClicked();
    void OnPhraseAddedOrChanged(PHRASE phrase, int phrase_index = -1);
    void OnEditePhraseFileButtonClicked();
    void OnViewSysPhraseButtonClicked();
    void OnApplyButtonClicked();
    void OnCloseButtonClicked();
    void OnCancelButtonClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Escape closes like the close button, through the close handler.
    void reject() override;

private:
    void Init();
    void SetUpCustomizeUI();
    QWidget* MakeTableArea();
    void SetStyleSheet();
    void SetDefaultPhrasePosition();
    void SaveDefaultPhrasePoistion();
    void FillDataIntoTable();
    void RegisterSlots();
    void LoadPhrases();
    // Both phrase files from the model; a failure is shown to the user.
    void SavePhrases(bool realFileOnly = false);

    bool m_modified = false;
    QString m_pendingError;  // shown once the dialog is on screen
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_editFileButton = nullptr;
    QComboBox* m_positionBox = nullptr;
    QTableWidget* m_table = nullptr;
    QCheckBox* m_sysPhraseBox = nullptr;
    QPushButton* m_viewSysButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
