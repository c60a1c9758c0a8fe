#pragma once

#include "customize_qwidget.h"
#include "phrase.h"

#include <memory>

class Ui_ToViewPhraseDialog;

// The custom-phrase list: adds, edits and deletes phrases through the
// editing dialogs, opens the raw file editor and the system phrases, and
// sets the system-phrase switch and the default display position (应用:
// saved, then told to the engine; a failed save is said and the dialog
// stays open). Changed phrases are saved when the dialog closes, however it
// is closed.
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
    void SetStyleSheet();
    void SetDefaultPhrasePosition();
    // Stores the chosen display position in Config; true when it changed.
    bool SaveDefaultPhrasePoistion();
    void FillDataIntoTable();
    void RegisterSlots();
    void LoadPhrases();
    // Both phrase files from the model; a failure is shown to the user.
    void SavePhrases(bool realFileOnly = false);

    std::unique_ptr<Ui_ToViewPhraseDialog> ui;
    bool m_modified = false;
    QString m_pendingError;  // shown once the dialog is on screen
};
