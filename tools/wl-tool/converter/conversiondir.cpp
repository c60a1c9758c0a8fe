/*
 * Creates a private run directory through WorkDir when constructed, and removes it on destruction
 * unless keep() has marked a result inside it.
 */
#include "conversiondir.h"

#include "utils.h"

#include <QFile>

namespace wlconverter {

ConversionDir::ConversionDir() : m_path(m_work.createRunDir(QStringLiteral("convert-"))) {}

ConversionDir::~ConversionDir()
{
    if (!m_path.isEmpty() && !m_kept)
        m_work.removeRunDir(m_path);
}

std::string ConversionDir::nativePath() const
{
    return wl::Utils::PathBytes(path());
}

std::string ConversionDir::keep(const std::string& file)
{
    // m_path ends in "/", so a file in a sibling directory that merely shares the prefix does not
    // count as inside this one.
    if (isValid() && wl::Utils::PathText(file).startsWith(m_path))
        m_kept = true;
    return file;
}

}  // namespace wlconverter
