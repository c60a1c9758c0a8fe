#pragma once

#include <string>
#include <vector>

namespace wl {

// Locates data files below a list of data directories. The tool sets no
// directories, so every lookup returns the name it is given.
class PathUtils {
public:
    static void SetDataDirs(const std::vector<std::string>& dirs);
    static std::string GetSubFilePath(const std::string& name, const std::string& sub, bool for_writing);
    static std::string GetWordLibFilePath(const std::string& name, bool for_writing);
    static std::string GetPhraseFilePath(const std::string& name);
    static std::string GetZiFilePath(const std::string& name, bool for_writing);

private:
    static std::vector<std::string>& dirs();
};

}  // namespace wl
