#pragma once

#include "configdescriptor.h"

#include <QMap>
#include <QString>

#include <array>

// The in-memory value of every setting: ints and texts by ConfigId, and the
// candidate-window colours in their own map (it may hold keys of its own).
class ConfigValues
{
public:
    int integer(ConfigId id) const { return m_ints[index(id)]; }
    void setInteger(ConfigId id, int value) { m_ints[index(id)] = value; }
    const QString& text(ConfigId id) const { return m_texts[index(id)]; }
    void setText(ConfigId id, const QString& value) { m_texts[index(id)] = value; }

    QMap<QString, int>& colours() { return m_colours; }
    const QMap<QString, int>& colours() const { return m_colours; }

private:
    static std::size_t index(ConfigId id) { return static_cast<std::size_t>(id); }

    std::array<int, kConfigKeyCount> m_ints{};
    std::array<QString, kConfigKeyCount> m_texts;
    QMap<QString, int> m_colours;
};
