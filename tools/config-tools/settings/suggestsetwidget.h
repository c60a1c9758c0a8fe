#pragma once

#include "customize_qwidget.h"

#include <QMap>
#include <QString>

class QComboBox;
class Ui_suggestset;

// The three settings of word association: from which syllable on words are
// suggested, where the suggestion stands among the candidates and how many
// are offered. Only "确认" writes them.
class SuggestsetWidget : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit SuggestsetWidget(QWidget* parent = nullptr);
    ~SuggestsetWidget() override;

    // Selects the built-in defaults in the lists without writing.
    virtual void reset();

signals:
    // Declared for a listener of the dialog's changes; nothing listens and it
    // is never emitted: "确认" writes the three values into the store itself,
    // and the openers read the store, not the dialog.
    void settingChanged(QMap<QString, QString> settings);
    // Emitted after "确认" has stored the values.
    void CloseSuggestSetWidget();

public slots:
    // Selects the stored values; the opener calls it before every opening.
    void ReloadWidget();

private slots:
    void onButtonOkClicked();
    void onButtonCancelClicked();
    void onButtonResetClicked();

private:
    void FillLists();
    void SetStyleProperties();
    void ConnectSignalToSlot();

    Ui_suggestset* ui = nullptr;
};
