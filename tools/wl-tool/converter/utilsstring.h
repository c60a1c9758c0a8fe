#pragma once

#include <cstddef>
#include <string>

namespace wlconverter::utils {

// Text conversions of the converters. The multi-byte form is UTF-8; the wide
// form is UTF-16 code units.
class String {
public:
    static std::string MB2UTF8(const std::string& text) { return text; }
    static std::string UTF82MB(const std::string& text) { return text; }

    // Buffer forms; lengths and capacities in bytes. 0 on success, -2 for an
    // invalid UTF-8 lead byte or a high surrogate without its low half.
    static int UTF8ToUTF16(const char* source, int length, char* target, int capacity);
    static int UTF16ToUTF8(const char* source, int bytes, char* target, int capacity);

    static std::u16string UTF82WC(const std::string& text);
    static std::u16string UTF82WC(const char* bytes, std::size_t length);
    static std::u16string MB2WC(const std::string& text) { return UTF82WC(text); }
    static std::u16string MB2WC(const char* bytes, std::size_t length) { return UTF82WC(bytes, length); }
    static std::string WC2UTF8(const std::u16string& text);
    static std::string WC2MB(const std::u16string& text) { return WC2UTF8(text); }

    // UTF-16LE bytes (an odd last byte is dropped) to the wide form.
    static std::u16string FromUTF16LE(const char* bytes, std::size_t length);
};

}  // namespace wlconverter::utils
