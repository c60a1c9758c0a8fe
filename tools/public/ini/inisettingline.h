/*
 * Declares the setting line whose value IniGroup::set changes in place through setValue, leaving
 * its key and its line end as they were read.
 */
#pragma once

#include "iniline.h"

// "key=value", split at the first "="; neither side is trimmed.
class IniSettingLine : public IniLine
{
public:
    IniSettingLine();
    void parse(const QByteArray& line) override;
    void write(QIODevice* device) const override;
    bool isSettingOf(const QByteArray& key) const override;

    const QByteArray& key() const { return m_key; }
    const QByteArray& value() const { return m_value; }
    void setValue(const QByteArray& value) { m_value = value; }

private:
    QByteArray m_key;
    QByteArray m_value;
};
