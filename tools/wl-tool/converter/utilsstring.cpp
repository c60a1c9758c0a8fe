/*
 * Converts text between UTF-8, UTF-16 code units and raw UTF-16LE bytes for the converters. Buffer
 * conversions are delegated to wl::Utils and string conversions go through QString.
 */
#include "utilsstring.h"

#include "utils.h"

#include <QString>

namespace wlconverter::utils {

int String::UTF8ToUTF16(const char* source, int length, char* target, int capacity)
{
    return wl::Utils::UTF8ToUTF16(source, length, target, capacity);
}

int String::UTF16ToUTF8(const char* source, int bytes, char* target, int capacity)
{
    return wl::Utils::UTF16ToUTF8(source, bytes, target, capacity);
}

std::u16string String::UTF82WC(const std::string& text)
{
    return UTF82WC(text.data(), text.size());
}

std::u16string String::UTF82WC(const char* bytes, std::size_t length)
{
    // A null pointer or a zero length gives an empty string.
    if (!bytes || length == 0)
        return std::u16string();
    return QString::fromUtf8(bytes, static_cast<int>(length)).toStdU16String();
}

std::string String::WC2UTF8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

std::u16string String::FromUTF16LE(const char* bytes, std::size_t length)
{
    // A trailing odd byte is dropped: 5 bytes give 2 units.
    std::u16string units(length / 2, u'\0');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    return units;
}

}  // namespace wlconverter::utils
