/*
 * Writes word lists in the tool's own text format, and makes UTF-16LE copies of text word lists.
 * The one-argument conversion wraps the two-argument one in a ConversionDir. That directory is
 * removed when the conversion throws, and kept when the returned copy lies inside it.
 */
#include "pinyintesseltxt.h"

#include "conversiondir.h"
#include "convertererror.h"
#include "utilsfile.h"
#include "utilsstring.h"

#include <fstream>
#include <stdexcept>

namespace wlconverter {

namespace {

std::string FileName(const std::string& path)
{
    // Returns everything after the last '/', or the whole path when it has none.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void PinyinTesselTxt::writeHeader(std::ostream& out)
{
    out << "名称=用户词库\r\n"
        << "作者=Tessel输入法导库工具\r\n"
        << "编辑=1\r\n"
        << "\r\n";
}

void PinyinTesselTxt::writeWord(std::ostream& out, const std::string& word, const std::string& pinyin,
                                int32_t frequency)
{
    // Only the word goes through UTF82MB; the pinyin and the frequency are written as given.
    out << utils::String::UTF82MB(word) << ' ' << pinyin << ' ' << frequency << "\r\n";
}

void PinyinTesselTxt::saveToFile(const WordList& words, const std::string& path, bool withHeader)
{
    // A null list writes nothing, not even an empty file.
    if (!words)
        return;
    // Binary mode writes CR LF exactly as given, with no newline translation.
    std::ofstream out(utils::File::adaptPath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error(error::kCannotOpen);
    if (withHeader)
        writeHeader(out);
    for (const WordItemPtr& item : *words) {
        // A null item stops the write with kEmptyItem and leaves the file partly written.
        if (!item)
            throw std::runtime_error(error::kEmptyItem);
        writeWord(out, item->word, item->pinyin, item->frequency);
    }
    // A list that is not written in full is no conversion.
    out.flush();
    if (!out)
        throw std::runtime_error(error::kCannotOpen);
}

std::string PinyinTesselTxt::changeFileEncodingToUtf16LE(const std::string& path,
                                                        const std::string& outputDirectory)
{
    std::string bytes;
    if (!utils::File::readRegularFile(utils::File::adaptPath(path), bytes))
        throw std::runtime_error(error::kCannotOpenInput);
    const auto byte = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // A file that is already UTF-16LE is returned by its own path, and no copy is made.
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE)
        return path;
    // Besides FF FE, only UTF-8 with its byte-order mark is accepted; FE FF or plain UTF-8 throws
    // kBadEncoding.
    if (bytes.size() < 3 || byte(0) != 0xEF || byte(1) != 0xBB || byte(2) != 0xBF)
        throw std::runtime_error(error::kBadEncoding);

    const std::string target = outputDirectory + "/" + FileName(path);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error(error::kCannotOpenOutput);
    out.write("\xFF\xFE", 2);
    // The three byte-order-mark bytes are skipped, and writeWC emits each unit low byte first,
    // after the FF FE written above.
    utils::File::writeWC(out, utils::String::UTF82WC(bytes.data() + 3, bytes.size() - 3));
    out.flush();
    if (!out)
        throw std::runtime_error(error::kCannotOpenOutput);
    return target;
}

std::string PinyinTesselTxt::changeFileEncodingToUtf16LE(const std::string& path)
{
    ConversionDir run;
    if (!run.isValid())
        throw std::runtime_error(run.errorString().toStdString());
    // If the inner call throws, run is destroyed unmarked and its directory is removed.
    return run.keep(changeFileEncodingToUtf16LE(path, run.nativePath()));
}

}  // namespace wlconverter
