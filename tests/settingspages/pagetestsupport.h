#pragma once
// What the page tests share: a store back at its defaults before each case,
// the main window's apply (save, then announce), config.ini read back as text,
// and one runner for the tables "control -> stored key -> file text -> bus".

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class BusObserver;

namespace PageTest {

// Every key the pages and dialogs here touch back at its default, nothing
// pending, and the bus drained. False when the bus did not answer.
bool RestoreDefaults(BusObserver* bus);

// The value of "group/key" as the text of config.ini holds it, or a null
// string when the file has no such line in that group.
QString SavedText(const QString& path);

// Sorted names of the pending changes.
QStringList PendingNames();

// Saves and announces as the main window does, then checks the "group/key=text"
// lines of config.ini and the lines the bus carried. Reports through QTest.
void CheckApplied(const QStringList& saved, const QStringList& announced, BusObserver* bus);

// One row of a value table: what the user does on a freshly built page and
// what must follow from it.
struct ValueRow {
    const char* name;
    std::function<void()> prepare;             // store values before the page is built (may be empty)
    std::function<void(QWidget* page)> act;    // the user's action
    QStringList pending;                       // sorted names recorded by the action
    QStringList saved;                         // "group/key=text" lines after SaveConfig
    QStringList announced;                     // bus lines after SendDbusMsg
};

// Builds the page with `make`, checks that building recorded nothing, runs
// the action, then checks pending changes, saves and announces as the main
// window does and checks the file and the bus. Reports through QTest.
void RunValueRow(const ValueRow& row, const std::function<QWidget*()>& make, BusObserver* bus);

template <typename T>
T* Child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Shows the dialog, clicks its buttons of these names in turn and checks
// that it is closed afterwards.
void PressInTurn(QWidget* dialog, const QStringList& buttons);

} // namespace PageTest

// Base of the page test classes: one observer of the bus, and the store back
// at its defaults before every case.
class PageTestCase : public QObject {
    Q_OBJECT

protected:
    // Announces what is pending and drops it from the observer, so that a
    // case sees only what follows.
    void Settle();

    BusObserver* m_bus = nullptr;

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
};
