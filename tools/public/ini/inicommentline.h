#pragma once

#include "iniline.h"

// A line starting with "#": kept byte for byte. It also stands for a
// commented-out setting whose key its text begins with.
class IniCommentLine : public IniLine
{
public:
    IniCommentLine();
    void parse(const QByteArray& line) override;
    void write(QIODevice* device) const override;
    bool isSettingOf(const QByteArray& key) const override;

    const QByteArray& text() const { return m_text; }

private:
    QByteArray m_text;
};
