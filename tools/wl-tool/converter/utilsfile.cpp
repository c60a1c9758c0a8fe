#include "utilsfile.h"

#include "regularfile.h"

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
    // A directory or a device would "open" but has no size to read, and a
    // FIFO would hold the open() for good.
    RegularFile::Found found = RegularFile::Found::Missing;
    const QByteArray read = RegularFile::Read(QByteArray::fromStdString(path), &found);
    if (found != RegularFile::Found::File)
        return false;
    bytes.assign(read.constData(), std::size_t(read.size()));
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
