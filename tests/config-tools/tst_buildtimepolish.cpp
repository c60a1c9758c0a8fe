// Widgets polished while a page is built get their style again once the
// page has named them and set their properties; nothing else is touched.
#include "buildtimepolish.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

namespace {

const char kSheet[] = "QLabel[type=\"h1\"] { font-size: 31px; } #title { font-size: 29px; }";
// The size of a label that no rule above selects.
const int kPlain = 0;

int plainPixelSize(QWidget* area)
{
    QLabel label(area);
    label.ensurePolished();
    return label.font().pixelSize();
}

} // namespace

class TestBuildTimePolish : public QObject {
    Q_OBJECT

private slots:
    void lateNamesAndPropertiesTakeEffect_data();
    void lateNamesAndPropertiesTakeEffect();
    void widgetsPolishedLaterAreLeftAlone();
    void widgetGoneBeforeTheEnd();
};

void TestBuildTimePolish::lateNamesAndPropertiesTakeEffect_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("repolish");
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("property, polished again") << QByteArray("h1") << QString() << true << 31;
    QTest::newRow("name, polished again") << QByteArray() << QStringLiteral("title") << true << 29;
    // Without the second polish the late property is lost: the fault this repairs.
    QTest::newRow("property, not polished again") << QByteArray("h1") << QString() << false << kPlain;
    QTest::newRow("nothing late") << QByteArray() << QString() << true << kPlain;
}

void TestBuildTimePolish::lateNamesAndPropertiesTakeEffect()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, name);
    QFETCH(bool, repolish);
    QFETCH(int, pixelSize);

    QWidget area;
    area.setStyleSheet(QLatin1String(kSheet));
    if (pixelSize == kPlain)
        pixelSize = plainPixelSize(&area);
    BuildTimePolish polish;
    auto* label = new QLabel(QStringLiteral("默认状态"), &area);
    label->ensurePolished();  // as a size computation during the build does
    if (!property.isEmpty())
        label->setProperty("type", QString::fromLatin1(property));
    if (!name.isEmpty())
        label->setObjectName(name);
    if (repolish)
        polish.Repolish();
    QCOMPARE(label->font().pixelSize(), pixelSize);
}

void TestBuildTimePolish::widgetsPolishedLaterAreLeftAlone()
{
    QWidget area;
    area.setStyleSheet(QLatin1String(kSheet));
    const int plain = plainPixelSize(&area);
    BuildTimePolish polish;
    polish.Repolish();
    auto* later = new QLabel(&area);
    later->ensurePolished();
    later->setProperty("type", QStringLiteral("h1"));
    polish.Repolish();
    QCOMPARE(later->font().pixelSize(), plain);
}

void TestBuildTimePolish::widgetGoneBeforeTheEnd()
{
    QWidget area;
    area.setStyleSheet(QLatin1String(kSheet));
    BuildTimePolish polish;
    QPointer<QLabel> gone = new QLabel(&area);
    gone->ensurePolished();
    auto* kept = new QLabel(&area);
    kept->ensurePolished();
    kept->setObjectName(QStringLiteral("title"));
    delete gone;
    polish.Repolish();
    QCOMPARE(kept->font().pixelSize(), 29);
}

QTEST_MAIN(TestBuildTimePolish)
#include "tst_buildtimepolish.moc"
