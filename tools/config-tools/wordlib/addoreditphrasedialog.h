#pragma once

#include "customize_qwidget.h"
#include "phrase.h"

class CustomizeQTextEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Enters a new custom phrase or changes one. Checks the input and hands the
// finished record back through SignalToSavePhrase; writes no file.
class AddOrEditPhraseDialog : public CustomizeQWidget {
    Q_OBJECT

public:
    // `phrase` is read only while the dialog is built, and only when editing.
    AddOrEditPhraseDialog(PHRASE_TITLE kind, int phrase_index, const PHRASE* phrase, QWidget* parent = nullptr);
    ~AddOrEditPhraseDialog() override;

signals:
    void SignalToSavePhrase(PHRASE phrase, int phrase_index);

public slots:
    void OnOkButtonClicked();
    void OnCloseButtonClicked();

private:
    void Init(const PHRASE* phrase);
    void SetUpCustomizeUI();
    void SetDialogTitle();
    void SetStyleSheet();
    void FillPhraseDataToEveryCell(const PHRASE& phrase);
    bool ValidPhrase(QString& message) const;
    void WrapPhrase(PHRASE& phrase) const;

    PHRASE_TITLE m_kind;
    int m_phraseIndex;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QComboBox* m_positionBox = nullptr;
    CustomizeQTextEdit* m_contentEdit = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
