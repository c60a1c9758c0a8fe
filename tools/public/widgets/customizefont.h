#pragma once

#include <QFont>
#include <QObject>

// The tool's three fonts: headings, body text and large display text.
class CustomizeFont : public QObject {
    Q_OBJECT

public:
    explicit CustomizeFont(QObject* parent = nullptr);
    ~CustomizeFont() override;

    static QFont GetH1Font();
    static QFont GetTextFont();
    static QFont GetBigFont();
};
