#pragma once

#include <QString>

// One server-side configuration item, looked up by name through
// Config::GetConfigItemByJson. The fifth text holds the item's value.
struct ConfigItemStruct
{
    QString name;
    QString level = QStringLiteral("user");
    QString type = QStringLiteral("int");
    QString desc;
    QString value;
    int enable = 1;
    int version = 1;
};
