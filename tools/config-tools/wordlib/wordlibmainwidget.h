#pragma once

#include <QWidget>

#include <memory>

class Ui_WordlibMainWidget;
class WordlibAddWidget;
class WordlibShowWidget;

// The word-library page of the settings tool: a stack that shows the list
// of libraries or, on request, the page that adds words to the user library.
class WordlibMainWidget : public QWidget {
    Q_OBJECT

public:
    explicit WordlibMainWidget(QWidget* parent = nullptr);
    ~WordlibMainWidget() override;

    // The page protocol: reset the selection to the built-in one (saved by
    // the main window), and read the libraries again after a login or logout.
    void ResetConfigInfo();
    void ReloadWordInfo();
    // The program is on its way out: the import and the clear the user
    // asked for are carried out, or given up when `sessionEnds` (see the
    // two pages); returns once neither changes the user library any more.
    void EndStepsUnderWay(bool sessionEnds);
    // The session is ending: see WordlibAddWidget::GiveUpImport and
    // WordlibShowWidget::GiveUpClear.
    void GiveUpAsSessionEnds();

    WordlibShowWidget* ShowWidget() const { return m_showWidget; }
    WordlibAddWidget* AddWidget() const { return m_addWidget; }

public slots:
    void ShowShowWidget();
    void ShowAddUserWordlibWidget();

private:
    std::unique_ptr<Ui_WordlibMainWidget> ui;
    WordlibShowWidget* m_showWidget = nullptr;
    WordlibAddWidget* m_addWidget = nullptr;
};
