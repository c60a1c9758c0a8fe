/*
 * Gives the page tests a shared fixture around the single Config store and a BusObserver.
 * RestoreDefaults puts the store back and drains the bus. SavedText reads one key back from the
 * config file as plain text. RunValueRow drives one table row from building the page, through the
 * pending names, to CheckApplied, which saves, reads the file, announces and compares the bus
 * lines. PageTestCase owns one observer per test class and restores the defaults before every test
 * function and data row.
 */
#include "pagetestsupport.h"

#include "busobserver.h"
#include "config.h"

#include <QFile>
#include <QPushButton>
#include <QScopedPointer>
#include <QtTest>

namespace PageTest {

bool RestoreDefaults(BusObserver* bus)
{
    Config* config = Config::Instance();
    config->resetDefaultOptionBasic();
    config->resetDefaultOptionWubi();
    config->resetDefaultOptionAdvanced();
    config->resetDefaultOptionSkin();
    // Keys of these pages that no page reset covers.
    config->SetFuzzySwitch(0);
    config->SetWBEnterCancel(0);
    config->SetWBNoCandidateCancel(0);
    // 31 sets all five correction rule bits.
    config->SetPhoneCorrectConfig(31);
    config->SendDbusMsg();
    bool ok = false;
    bus->takeAll(&ok);
    return ok;
}

QString SavedText(const QString& path)
{
    // For "basic/hz_output_mode" the group is "basic" and the key is "hz_output_mode". A line
    // "[basic]" opens the group, and a following "hz_output_mode=2" yields "2". A key line must
    // start at column one.
    const QString group = path.section(QLatin1Char('/'), 0, 0);
    const QString key = path.section(QLatin1Char('/'), 1);
    QFile file(Config::configFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool inGroup = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line.trimmed() == QLatin1Char('[') + group + QLatin1Char(']');
        else if (inGroup && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1).trimmed();
    }
    return QString();
}

QStringList PendingNames()
{
    QStringList names = Config::Instance()->PendingChanges().keys();
    names.sort();
    return names;
}

void RunValueRow(const ValueRow& row, const std::function<QWidget*()>& make, BusObserver* bus)
{
    QVERIFY(RestoreDefaults(bus));
    if (row.prepare) {
        row.prepare();
        Config::Instance()->SendDbusMsg();
        // Announcing and draining here keeps the prepared values out of the pending names checked
        // below and out of the bus lines that CheckApplied compares.
        bus->takeAll();
    }
    QScopedPointer<QWidget> page(make());
    QCOMPARE(PendingNames(), QStringList());
    row.act(page.data());
    QCOMPARE(PendingNames(), row.pending);

    CheckApplied(row.saved, row.announced, bus);
}

void CheckApplied(const QStringList& saved, const QStringList& announced, BusObserver* bus)
{
    QVERIFY(Config::Instance()->SaveConfig());
    for (const QString& line : saved) {
        const QString path = line.section(QLatin1Char('='), 0, 0);
        // A key missing from the file reads back as a null string, so the failure shows "path="
        // against the expected line.
        QCOMPARE(path + QLatin1Char('=') + SavedText(path), line);
    }
    Config::Instance()->SendDbusMsg();
    bool ok = false;
    QCOMPARE(bus->takeAll(&ok), announced);
    QVERIFY(ok);
}

void PressInTurn(QWidget* dialog, const QStringList& buttons)
{
    dialog->show();
    for (const QString& name : buttons) {
        QPushButton* button = dialog->findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        button->click();
    }
    QVERIFY(!dialog->isVisible());
}

} // namespace PageTest

void PageTestCase::Settle()
{
    Config::Instance()->SendDbusMsg();
    bool ok = false;
    m_bus->takeAll(&ok);
    QVERIFY(ok);
}

void PageTestCase::initTestCase()
{
    m_bus = new BusObserver;
    QVERIFY(m_bus->isConnected());
}

void PageTestCase::init()
{
    QVERIFY(PageTest::RestoreDefaults(m_bus));
}

void PageTestCase::cleanupTestCase()
{
    delete m_bus;
}
