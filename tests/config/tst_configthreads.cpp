// The store as the daemon uses it: worker threads read, set, load and save
// while the main thread loads and saves. Nothing may crash, and every value
// read must be one that some thread actually set.

#include "config.h"
#include "fixture.h"
#include "testenv.h"

#include <QSet>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Each worker runs at most this many rounds, and the settings thread four times as many. The main
// thread runs exactly this many load-and-save rounds and then tells the workers to stop.
constexpr int kRounds = 150;

// One instance is shared by every thread of a test. Failed checks are counted instead of asserted,
// because QtTest's checks belong to the test thread. The count is compared with zero only after
// all threads are joined.
struct Failures
{
    std::atomic<int> count{0};
    // The main thread raises this when its rounds are done. Readers loop until then, and the
    // writer loops also end early on it.
    std::atomic<bool> stop{false};
    void check(bool ok)
    {
        if (!ok)
            ++count;
    }
};

} // namespace

class TestConfigThreads : public QObject
{
    Q_OBJECT

private slots:
    void firstInstanceIsShared();
    void readersSettersLoadsAndSaves();
};

void TestConfigThreads::firstInstanceIsShared()
{
    // This is a start gate: all eight threads call Config::Instance() at nearly the same moment,
    // so a race during first construction is likely rather than rare.
    std::atomic<bool> go{false};
    std::vector<Config*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            seen[i] = Config::Instance();
        });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();
    // Every pointer a thread saw must equal the one the test thread now gets, so concurrent first
    // calls produced a single shared store.
    for (Config* store : seen)
        QCOMPARE(store, Config::Instance());
}

void TestConfigThreads::readersSettersLoadsAndSaves()
{
    QVERIFY(writeFixture(TestEnv::configDir() + "server.ini", "[server]\nscheme=https\naddr=127.0.0.1\nport=443\n"));
    Config* store = Config::Instance();
    store->LoadConfig();

    // Each set holds the loaded value and the values the writer threads set. A reader that sees
    // anything else has read a value no thread wrote.
    const QSet<QString> urls = {"https://127.0.0.1:443", "https://127.0.0.2:8443", "https://127.0.0.3:9443"};
    const QSet<int> sizes = {18, 20, 22};
    // The other two entries are the selections the word-library thread alternates between on odd
    // and even rounds.
    const QSet<QString> libs = {",sifa.uwl,names.uwl,addr.uwl,government.uwl", ",a.uwl", ",b.uwl,c.uwl"};
    const QSet<QString> fonts = {"Droid Sans Fallback", "Font A", "Font B"};
    Failures failures;
    std::vector<std::thread> threads;

    // Readers, as the daemon's tasks do before every request.
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            while (!failures.stop) {
                failures.check(urls.contains(store->GetServerUrl()));
                failures.check(sizes.contains(store->GetPanelFontsize()));
                failures.check(libs.contains(store->SelectedWordlibs()));
                failures.check(fonts.contains(store->chineseFont()));
                // The colour map must keep exactly eight entries while the settings thread keeps
                // replacing it with changed copies.
                failures.check(store->GetColorMap().size() == 8);
                const QString id = Config::GetLoginId();
                // The login id is empty until the main thread sets "u1" in its first round, and it
                // must never read as anything else.
                failures.check(id.isEmpty() || id == QLatin1String("u1"));
            }
        });
    }
    // The professional word-library task: load, select, save.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds && !failures.stop; ++i) {
            // Loading first means reloads race with the other threads' in-memory sets as well as
            // with the main thread's saves.
            store->LoadConfig();
            store->SetSelectedWordlibs(i % 2 ? QStringLiteral(",a.uwl") : QStringLiteral(",b.uwl,c.uwl"));
            store->SaveWordlibConfig();
        }
    });
    // The backup-server probe: switch the address, then reload.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds && !failures.stop; ++i) {
            if (i % 2)
                store->set_domain(QStringLiteral("https"), QStringLiteral("127.0.0.2"), 8443);
            else
                store->set_domain(QStringLiteral("https"), QStringLiteral("127.0.0.3"), 9443);
            failures.check(urls.contains(store->GetServerUrl()));
            if (i % 10 == 0)
                store->LoadConfig();
        }
    });
    // A settings page changing values.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds * 4 && !failures.stop; ++i) {
            store->SetPanelFontsize(i % 2 ? 20 : 22);
            store->setChineseFont(i % 2 ? QStringLiteral("Font A") : QStringLiteral("Font B"));
            // The thread changes a copy and writes the whole map back, racing with the readers'
            // GetColorMap calls and the main thread's reloads.
            QMap<QString, int> colours = store->GetColorMap();
            colours[QStringLiteral("main_line_color")] = i;
            store->SetColorMap(colours);
            // Right after its own sets, this thread requires at least one pending change, whatever
            // the main thread's concurrent loads and saves do meanwhile.
            failures.check(store->PendingChanges().size() >= 1);
        }
    });

    for (int i = 0; i < kRounds; ++i) {
        store->LoadConfig();
        store->SaveConfig();
        // The login flag is set on rounds 0, 3, 6 and so on, and cleared on the others.
        Config::SetIsLogin(i % 3 == 0 ? 1 : 0);
        if (i == 0)
            Config::SetLoginId(QStringLiteral("u1"));
    }
    Config::SetIsLogin(0);
    // Stop is raised only after every main-thread round, so readers and writers overlap with all
    // of its loads and saves.
    failures.stop = true;
    for (std::thread& t : threads)
        t.join();
    // Only here, on the test thread, does the counted number of failures become the test's result.
    QCOMPARE(failures.count.load(), 0);
}

QTEST_GUILESS_MAIN(TestConfigThreads)
#include "tst_configthreads.moc"
