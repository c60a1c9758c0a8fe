#pragma once

#include "customize_qwidget.h"
#include "phrase.h"

#include <memory>

class Ui_AddPhrase;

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
    std::unique_ptr<Ui_AddPhrase> ui;
};
