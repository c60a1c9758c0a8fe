/*
 * Resolves a data-file name against a process-wide directory list set by SetDataDirs; each typed
 * getter only picks the subfolder passed to GetSubFilePath.
 */
#include "pathutils.h"

#include "utils.h"

namespace wl {

std::vector<std::string>& PathUtils::dirs()
{
    static std::vector<std::string> list;
    return list;
}

void PathUtils::SetDataDirs(const std::vector<std::string>& list) { dirs() = list; }

std::string PathUtils::GetSubFilePath(const std::string& name, const std::string& sub, bool for_writing)
{
    const std::vector<std::string>& list = dirs();
    // With no directories set the name comes back unchanged, as do absolute names below.
    if (list.empty())
        return name;
    if (!name.empty() && name[0] == '/')
        return name;
    if (name.empty())
        return list.front();
    // Writing always targets the first directory. Reading takes the first directory where the file
    // exists. No separator is added: dir "/a/", sub "zi" and name "x" give "/a/zi/x".
    if (for_writing)
        return list.front() + sub + "/" + name;
    for (const std::string& dir : list) {
        const std::string candidate = dir + sub + "/" + name;
        if (Utils::FileExists(candidate))
            return candidate;
    }
    return std::string();
}

std::string PathUtils::GetWordLibFilePath(const std::string& name, bool for_writing)
{
    return GetSubFilePath(name, "wordlib", for_writing);
}

std::string PathUtils::GetPhraseFilePath(const std::string& name) { return GetSubFilePath(name, "phrase", false); }

std::string PathUtils::GetZiFilePath(const std::string& name, bool for_writing)
{
    return GetSubFilePath(name, "zi", for_writing);
}

}  // namespace wl
