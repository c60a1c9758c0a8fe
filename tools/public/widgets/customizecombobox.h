#pragma once

#include <QComboBox>
#include <QString>

// The settings pages' combo box: fixed size, a plain list-view popup of at
// most ten rows, and deaf to the mouse wheel so that scrolling a page never
// changes a setting by accident. With nothing selected it shows its
// placeholder text, so that a stored value its list lacks is still seen.
class CustomizeCombobox : public QComboBox {
    Q_OBJECT

public:
    explicit CustomizeCombobox(QWidget* parent = nullptr);
    ~CustomizeCombobox() override;

    void showPopup() override;

signals:
    void focusOut();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_styleSheet;
    bool m_listViewSet = false;
};
