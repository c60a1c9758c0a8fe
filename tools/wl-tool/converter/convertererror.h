#pragma once

// The texts of the failures the converters throw (as std::runtime_error).
// They only reach the log; the user is shown one general message.
namespace wlconverter::error {

inline constexpr const char* kConvertFailed = "convert failed!";
inline constexpr const char* kCannotOpen = "can not open file!";
inline constexpr const char* kInvalidFile = "invalid file!";
inline constexpr const char* kParseFailed = "parse file failed!";
inline constexpr const char* kEmptyItem = "an empty word item!";
inline constexpr const char* kCannotOpenInput = "无法打开输入文本文件！";
inline constexpr const char* kCannotOpenOutput = "无法打开输出文件！";
inline constexpr const char* kBadEncoding = "文件编码异常\n编码应为UTF-16LE或UTF8-BOM";

}  // namespace wlconverter::error
