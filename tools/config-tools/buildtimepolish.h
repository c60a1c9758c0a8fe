#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

class QWidget;

// Notes the widgets that are polished while a page is being built and
// polishes them once more when the page is complete. Size computations
// during the build polish widgets before the page has given them the object
// names and properties its style sheet selects on; a second polish of those
// few is all they need, where moving a finished page under another parent
// would rework the style of every widget it holds.
class BuildTimePolish : public QObject {
public:
    // Notes from now on.
    BuildTimePolish();
    ~BuildTimePolish() override;

    // Stops noting and polishes again what was noted.
    void Repolish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVector<QPointer<QWidget>> m_polished;
    bool m_noting = true;
};
