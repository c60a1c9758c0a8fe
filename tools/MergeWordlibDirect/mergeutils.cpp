#include "mergeutils.h"

namespace merge {

bool Utils::SaveToFile(const std::string& path, const void* data, int64_t length)
{
    return ReplaceFile(path, data, length) || ReplaceFile(path, data, length);
}

}  // namespace merge
