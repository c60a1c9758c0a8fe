#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// Argument lists of many shapes a session-bus peer can send under a known
// signal or method name, for checking that a receiver takes only its own.
struct BusArguments {
    QVariantList values;
    QString signature;   // their D-Bus signature
};

// Every shape in the table but `expected`: no arguments, too few, too many,
// other basic types, arrays, a dictionary, a structure and a variant.
QList<BusArguments> WrongBusArguments(const QString& expected);
