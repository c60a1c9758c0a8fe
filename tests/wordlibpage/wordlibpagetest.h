#pragma once
// What the word-library page's test programs share: the isolated start, the
// engine's messages as an observer connection records them, the store
// pointed at a server, fake tools standing in for the word-library tool,
// answers to the file dialog, and what a library or the work directory
// holds.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class BusObserver;
class ForkedHolder;
class ModalAnswerer;
class QWidget;

namespace wordlibpagetest {

// The engine's messages as the observer records them.
extern const QString kLoad;
extern const QString kClear;
extern const QString kSave;
extern const QString kHold;
extern const QString kRelease;

const int kWaitMs = 60000;

// The page's world for one test program: checked isolation, its own bus
// and an observer on it, an installed-library folder of its own, and no
// server.
class PageTestEnv {
public:
    PageTestEnv();
    ~PageTestEnv();
    // From initTestCase.
    void SetUp();
    // From init: no user library, error file, login, selection or fake tool
    // of an earlier test; the messages so far are dropped.
    void Reset();
    // The engine's messages since the last call.
    QStringList Messages();
    // The installed-library folder the page scans (ends with "/").
    QString Installed() const { return m_installed; }

private:
    std::unique_ptr<BusObserver> m_bus;
    QString m_installed;
};

QString Md5(const QByteArray& data);
// Points the store (and with it the page's server client) at a server; 0:
// none that answers.
void PointAt(int port);
QString CloudDir();
// A fake tool standing in for the word-library tool; its path.
QString FakeTool(const QString& name, const QString& script);
// Answers the next file dialogs with `path`, typed into the name field.
void ChoosePath(ModalAnswerer& answerer, const QString& path);
// Words "characters pinyin" of a library, frequencies left out, sorted.
QStringList WordsOf(const QString& path);
// What the work directory holds, less the files the tool keeps under fixed
// names for a later look.
QStringList WorkDirEntries();
// Where the named controls of `page` are and how large, once the page has
// laid itself out after its last change: one line per control.
QStringList Placement(QWidget* page, const QStringList& names);
// Another settings window (a second process) whose run on `library` has its
// turn and keeps it until the test ends it; its report is "held" once it
// does, "behind" when a turn was taken before its own.
std::unique_ptr<ForkedHolder> AnotherWindowsRun(const QString& library);

} // namespace wordlibpagetest
