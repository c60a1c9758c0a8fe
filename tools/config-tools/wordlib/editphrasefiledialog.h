#pragma once

#include "customize_qwidget.h"

#include <memory>

class CustomizeQTextEdit;
class Ui_EditPhraseFileDialog;

// Edits the working phrase file as raw text, with a second page showing the
// installed instructions. "确定" replaces the file with the text as typed,
// keeping the previous file as ".bak".
class EditPhraseFileDialog : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit EditPhraseFileDialog(QWidget* parent = nullptr);
    ~EditPhraseFileDialog() override;

public slots:
    void OnEditButtonClicked();
    void OnInstructionButtonClicked();
    void OnOkButtonClicked();
    void OnCloseButtonClicked();

private:
    void Init();
    void SetCustomizeUI();
    void SetStyleSheet();
    void InsertWidgetIntoStackedWidget();
    void LoadDataIntoPhraseWidget();
    void LoadDataIntoInstructionWidget();
    void ChangeCurrentStackedIndex(int index);
    void RegisterSlots();

    std::unique_ptr<Ui_EditPhraseFileDialog> ui;
    CustomizeQTextEdit* m_phraseEdit = nullptr;
    CustomizeQTextEdit* m_instructionEdit = nullptr;
};
