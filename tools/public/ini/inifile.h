#pragma once

#include "inigroup.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

// The model of an ini file: its groups and kept lines in file order.
class IniFile
{
public:
    IniFile();
    ~IniFile();

    void read(QIODevice* device);
    // Applies "group/key" -> value changes in ascending key order.
    void merge(const QMap<QString, QString>& changes);
    void write(QIODevice* device) const;
    // Releases the groups, one by one.
    void clear();

    const std::vector<std::unique_ptr<IniGroup>>& groups() const { return m_groups; }

private:
    IniGroup* findGroup(const QByteArray& name) const;
    void rememberLineEnd(const QByteArray& lineEnd);

    std::vector<std::unique_ptr<IniGroup>> m_groups;
    // Line end for lines the editor adds: the one of the first line kept.
    QByteArray m_lineEnd;
};
