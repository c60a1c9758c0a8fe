#pragma once

#include <QWidget>

#include <memory>

class Ui_PhraseOptionWidget;

// The "删除" and "编辑" buttons of one row of the phrase list; carries the
// key of the row's phrase in the phrase model.
class PhraseOptionWidget : public QWidget {
    Q_OBJECT

public:
    explicit PhraseOptionWidget(int phrase_index, QWidget* parent = nullptr);
    ~PhraseOptionWidget() override;

signals:
    // button_index: 0 edit, 1 delete (sent only once the user confirmed).
    void OptionPhraseButtonClicked(int button_index, int phrase_index);

public slots:
    void OnEditButtonClicked();
    void OnDeleteButtonClicked();

private:
    std::unique_ptr<Ui_PhraseOptionWidget> ui;
    int m_phraseIndex;
};
