#pragma once

#include <QString>

// Messages to the candidate panel over the session bus. Everything is a
// fire-and-forget signal except the font size, which the panel takes as a
// blocking method call.
class DbusMessager
{
public:
    static void SendMsgToCandibar(const QString& name, int value);
    static void SendCandibarIntChange(QString key, int value);
    static void SendCandibarStrChange(QString key, QString value);
    // The first argument is unused; kept so callers can pass the setting name.
    static void SendCandibarFontSize(QString, int size);
};
