/*
 * Helpers shared by the word-library page's test programs. PageTestEnv::SetUp checks isolation,
 * connects a bus observer and redirects the catalog's installed folder, and it must run before
 * Reset or Messages, which use that observer. Reset returns user files and config to a blank state
 * between tests. The free functions point the config at a server, install fake tools, answer file
 * dialogs with a typed path, list a library's words or the work directory's leftovers, report
 * widget geometry, and start a second process that takes a library turn.
 */
#include "wordlibpagetest.h"

#include "../notify/busobserver.h"
#include "config.h"
#include "configbus.h"
#include "forkedholder.h"
#include "libraryturn.h"
#include "modalanswerer.h"
#include "serverini.h"
#include "testenv.h"
#include "uwlfixture.h"
#include "wordlibaddwidget.h"
#include "wordlibcatalog.h"
#include "wordlibtool.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QWidget>
#include <QtTest>

namespace wordlibpagetest {

// kLoad, kClear and kSave end just before their string argument, while kHold and kRelease are
// whole messages including their integer argument.
const QString kLoad = QStringLiteral("engine loadWordlib s:");
const QString kClear = QStringLiteral("engine clearUserWordlib s:");
const QString kSave = QStringLiteral("engine saveUserWordlib s:");
const QString kHold = QStringLiteral("engine userWordlibCanSave i:0");
const QString kRelease = QStringLiteral("engine userWordlibCanSave i:1");

PageTestEnv::PageTestEnv() = default;
PageTestEnv::~PageTestEnv() = default;

void PageTestEnv::SetUp()
{
    // Checked first, before any bus or file is touched.
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(ConfigBus::instance()->init());
    // Created only after ConfigBus has initialised, and verified connected before any test relies
    // on its records.
    m_bus.reset(new BusObserver);
    QVERIFY(m_bus->isConnected());
    m_installed = TestEnv::root() + QStringLiteral("/installed-wordlib/");
    QVERIFY(QDir().mkpath(m_installed));
    // The catalog now scans this per-run folder instead of its usual one.
    WordlibCatalog::SetInstalledDirForTests(m_installed);
    // Every test program starts pointed at no server that answers.
    PointAt(0);
}

void PageTestEnv::Reset()
{
    // Removes the user word-library folder under the config directory, with everything in it.
    QDir(TestEnv::configDir() + QStringLiteral("wordlib")).removeRecursively();
    QFile::remove(WordlibAddWidget::ErrorFilePath());
    QDir().rmdir(WordlibAddWidget::ErrorFilePath());  // left by a failed test of what else may be there
    Config::SetIsLogin(0);
    Config::Instance()->SetSelectedWordlibs(QString());
    // The empty program and zero wait clear what an earlier test set for the tool.
    WordlibTool::SetProgramForTests(QString());
    WordlibTool::SetLockWaitForTests(0);
    // Drains what the bus carried so far; the list is dropped.
    Messages();
}

QStringList PageTestEnv::Messages()
{
    bool ok = false;
    // takeAll reports through ok whether its marker round-trip completed; the messages are
    // returned either way, with only a warning on failure.
    const QStringList seen = m_bus->takeAll(&ok);
    if (!ok)
        qWarning("the bus marker did not come back");
    return seen;
}

QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

void PointAt(int port)
{
    // A positive port writes an ini for that port; any other value writes one naming a server that
    // cannot be reached.
    QVERIFY(port > 0 ? writeServerIni(port) : writeServerIniUnreachable());
    // The selection is saved before LoadConfig and set again afterwards, so reloading the config
    // does not change which libraries are selected.
    const QString selection = Config::Instance()->SelectedWordlibs();
    Config::Instance()->LoadConfig();
    Config::Instance()->SetSelectedWordlibs(selection);
}

QString CloudDir()
{
    return WordlibCatalog::DefaultCloudDir();
}

QString FakeTool(const QString& name, const QString& script)
{
    // An empty path means the fake could not be installed.
    if (!TestEnv::installFakeProgram(name, script))
        return QString();
    return TestEnv::fakeBinDir() + QLatin1Char('/') + name;
}

void ChoosePath(ModalAnswerer& answerer, const QString& path)
{
    // Typed into the name field, not through selectFile(): that fills the
    // field only while it has no focus, and when the dialog gets focus first
    // (as on some machines) the answer would be another file or folder, or
    // none, and the dialog would stay open.
    answerer.OnFileDialog([path](QFileDialog* dialog) {
        const QFileInfo info(path);
        // A directory path is used as the start directory; for a file, its parent is used.
        dialog->setDirectory(info.isDir() ? path : info.absolutePath());
        // The full path goes into the name field, so acceptance picks exactly that file or folder
        // whatever directory the dialog shows.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

QStringList WordsOf(const QString& path)
{
    QStringList words;
    // A missing file gives an empty list without running the script.
    if (!QFile::exists(path))
        return words;
    for (const QString& line : uwlfixture::WordLines(path))
        words << line.section(QLatin1Char(' '), 0, 1);
    // Sorted so that comparisons do not depend on the order the script printed.
    words.sort();
    return words;
}

QStringList WorkDirEntries()
{
    QStringList entries = QDir(WorkDir::defaultPath()).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    // These files are dropped from the list, so a test sees only other leftovers.
    for (const char* kept : {"wordlib_middle_file.txt", "tessel_middle.txt", "tmp_user.uwl", "wordlib_only_hz.txt",
                             "wordlib_file_error_info.txt", "wl-tools-log.txt"})
        entries.removeAll(QString::fromLatin1(kept));
    return entries;
}

QStringList Placement(QWidget* page, const QStringList& names)
{
    // Applies any pending layout change before geometry is read, so the positions reflect the
    // page's latest state.
    page->layout()->activate();
    QStringList places;
    for (const QString& name : names) {
        auto* control = page->findChild<QWidget*>(name);
        if (!control) {
            places << name + QStringLiteral(" missing");
            continue;
        }
        // Position relative to the page's top-left corner, not the control's direct parent.
        const QPoint at = control->mapTo(page, QPoint(0, 0));
        // One line such as "addButton at 10,20 80x24" per control.
        places << QStringLiteral("%1 at %2,%3 %4x%5").arg(name).arg(at.x()).arg(at.y()).arg(control->width()).arg(
                      control->height());
    }
    return places;
}

std::unique_ptr<ForkedHolder> AnotherWindowsRun(const QString& library)
{
    // The lambda runs in the forked child, and its returned bytes are the child's report.
    return std::make_unique<ForkedHolder>([library] {
        // Held until the child ends, as a run holds it until it is done.
        const LibraryTurn* turn = new LibraryTurn(library);
        // "held" when Come() grants the turn, "behind" when it does not.
        return QByteArray(turn->Come() ? "held" : "behind");
    });
}

} // namespace wordlibpagetest
