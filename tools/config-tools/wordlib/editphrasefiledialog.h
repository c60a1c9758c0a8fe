#pragma once

#include "customize_qwidget.h"

class CustomizeQTextEdit;
class QButtonGroup;
class QPushButton;
class QStackedWidget;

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

    QPushButton* m_closeButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_instructionButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QStackedWidget* m_stackedWidget = nullptr;
    QButtonGroup* m_pageButtons = nullptr;
    CustomizeQTextEdit* m_phraseEdit = nullptr;
    CustomizeQTextEdit* m_instructionEdit = nullptr;
};
