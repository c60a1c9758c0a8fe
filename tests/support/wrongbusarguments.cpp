/*
 * Builds a fixed table of D-Bus argument lists, each tagged with its signature, and returns every
 * row whose signature differs from the one a receiver expects.
 */
#include "wrongbusarguments.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

QVariant Struct(int a, int b)
{
    // A hand-built structure of two ints, signature "(ii)", wrapped in a QVariant.
    QDBusArgument arg;
    arg.beginStructure();
    arg << a << b;
    arg.endStructure();
    return QVariant::fromValue(arg);
}

} // namespace

QList<BusArguments> WrongBusArguments(const QString& expected)
{
    const QVariant array = QVariant::fromValue(QList<int>{1, 2, 3});
    const QVariant dict = QVariantMap{{QStringLiteral("a"), 1}};
    // Filtering compares only the signature strings, so each must match what its values marshal
    // to.
    const QList<BusArguments> all = {
        {{}, QString()},
        {{0}, QStringLiteral("i")},
        {{0, 1}, QStringLiteral("ii")},
        {{0, 1, 9}, QStringLiteral("iii")},
        {{QStringLiteral("0"), 1}, QStringLiteral("si")},
        {{QStringLiteral("0")}, QStringLiteral("s")},
        {{array, 5}, QStringLiteral("aii")},
        {{5, array}, QStringLiteral("iai")},
        {{array, array}, QStringLiteral("aiai")},
        {{array}, QStringLiteral("ai")},
        {{dict, 1}, QStringLiteral("a{sv}i")},
        {{Struct(0, 1)}, QStringLiteral("(ii)")},
        {{QVariant::fromValue(QDBusVariant(0)), 1}, QStringLiteral("vi")},
        {{0.5, 1}, QStringLiteral("di")},
        {{true, 1}, QStringLiteral("bi")},
        {{uint(0), 1}, QStringLiteral("ui")},
        {{qlonglong(0), 1}, QStringLiteral("xi")},
        {{QVariant::fromValue(uchar(0)), 1}, QStringLiteral("yi")},
        {{QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))), 1}, QStringLiteral("oi")},
    };
    QList<BusArguments> wrong;
    for (const BusArguments& args : all) {
        // Exact string comparison: with expected "s", every row but {"0"} comes back. With a
        // signature absent from the table, such as "as", all 19 rows come back.
        if (args.signature != expected)
            wrong << args;
    }
    return wrong;
}
