#pragma once

#include <QString>

class QLabel;

// Text that comes from the server (a library's name, a version), made fit
// to show to the user: never read as markup, and unable to turn around the
// sentence it stands in.
class PlainServerText {
public:
    // `text` without the bidirectional controls (marks, embeddings,
    // overrides, isolates).
    static QString Inline(const QString& text);
    // `label` shows `text` as it is, whatever it looks like.
    static void Show(QLabel* label, const QString& text);
    // A tool tip reads anything that looks like markup as markup; this one
    // shows `text` as it is.
    static QString ToolTip(const QString& text);
};
