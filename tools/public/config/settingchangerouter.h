#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// Decides, for every pending setting change, whether the candidate panel,
// the input engine or both hear of it, and sends the messages in ascending
// order of the change names (the panel before the engine). The caller owns
// the map and empties it; the router changes nothing.
class SettingChangeRouter
{
public:
    static void Send(const QMap<QString, QVariant>& pending);
};
