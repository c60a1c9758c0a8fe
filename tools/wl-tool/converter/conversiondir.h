#pragma once

#include "workdir.h"

#include <QString>

#include <string>

namespace wlconverter {

// A private directory of one conversion inside the work directory: a
// converted copy never lands beside the source or anywhere another user can
// swap it. It goes, with what is in it, when the object does, unless the
// conversion's result lies in it and is handed to the caller (keep()); then
// it stays locked as a live run's until the process ends, and the next
// sweep of dead runs removes it.
class ConversionDir {
public:
    ConversionDir();
    ~ConversionDir();
    ConversionDir(const ConversionDir&) = delete;
    ConversionDir& operator=(const ConversionDir&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // Without the final "/": the converters add their own.
    QString path() const { return m_path.left(m_path.size() - 1); }
    // path() as the file system names it.
    std::string nativePath() const;
    QString errorString() const { return m_work.errorString(); }

    // Keeps the directory when `file` lies in it; returns `file`.
    std::string keep(const std::string& file);

private:
    WorkDir m_work;
    QString m_path;   // with the final "/"; empty when none could be made
    bool m_kept = false;
};

}  // namespace wlconverter
