#include "utilsfile.h"

#include <sys/stat.h>

#include <fstream>
#include <istream>
#include <ostream>

namespace wlconverter::utils {

long long File::fileSize(std::istream& stream)
{
    stream.clear();
    if (!stream.seekg(0, std::ios::end))
        return -1;
    const std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    return size < 0 ? -1 : static_cast<long long>(size);
}

bool File::readRegularFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    // A directory or a device would "open" but has no size to read.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    const long long size = fileSize(stream);
    if (size < 0)
        return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !stream.read(&bytes[0], static_cast<std::streamsize>(size)))
        return false;
    return true;
}

void File::writeWC(std::ostream& stream, const std::u16string& text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace wlconverter::utils
