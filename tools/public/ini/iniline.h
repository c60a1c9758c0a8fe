#pragma once

#include <QByteArray>

class QIODevice;

// One kept line of an ini file, as the bytes that stand in the file (without
// its line end, which the line remembers so the file keeps its own style).
class IniLine
{
public:
    explicit IniLine(const QByteArray& kind);
    virtual ~IniLine();
    virtual void parse(const QByteArray& line) = 0;
    virtual void write(QIODevice* device) const = 0;
    virtual bool isSettingOf(const QByteArray& key) const = 0;

    // "IniCommentLine" or "IniSettingLine".
    const QByteArray& kind() const { return m_kind; }
    const QByteArray& lineEnd() const { return m_lineEnd; }
    void setLineEnd(const QByteArray& lineEnd) { m_lineEnd = lineEnd; }

private:
    QByteArray m_kind;
    QByteArray m_lineEnd = "\n";
};
