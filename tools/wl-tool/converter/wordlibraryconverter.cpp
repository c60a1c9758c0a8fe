/*
 * Recognises a dictionary export by its first line and turns it into the text word list of
 * PinyinTesselTxt. The public convert rereads the first line with the locale codec, GBK, UTF-8 and
 * UTF-16 in turn. A line in the word list's own header form gets a UTF-16LE copy, and a line
 * matching an export pattern picks the importer. Text importers stream straight into
 * PinyinTesselTxt; other importers load a WordList that the exporter saves.
 */
#include "wordlibraryconverter.h"

#include "conversiondir.h"
#include "convertererror.h"
#include "pinyinbaidutxt.h"
#include "pinyingoogletxt.h"
#include "pinyinmicrosoftxml.h"
#include "pinyinqqtxt.h"
#include "pinyinsougoutxt.h"
#include "pinyintesseltxt.h"
#include "textoutput.h"

#include "pinyintextimporter.h"
#include "utilsfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>

#include <fstream>
#include <functional>
#include <stdexcept>

namespace wlconverter {

namespace {

// Characters of a first line looked at to tell the form.
constexpr qint64 kFirstLineLimit = 4096;

// Keeps what follows the last '/', so "/in/words.txt" gives "words.txt"; a path without '/' is
// kept whole.
std::string FileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct FirstLinePattern {
    QRegularExpression pattern;
    std::function<std::shared_ptr<WordLibraryImporter>()> make;
};

template <typename Importer>
FirstLinePattern Pattern(const char* pattern)
{
    return {QRegularExpression(QString::fromUtf8(pattern)), [] { return std::make_shared<Importer>(); }};
}

// Tried in this order; the first that matches the whole line wins.
const std::vector<FirstLinePattern>& Patterns()
{
    // Built once, on the first call. These sample lines match, in order: "中国 zhong'guo' 5", "中国 5
    // zhong guo", "'zhong'guo 中国", "<?xml encoding="UTF-8"?>" and "zhong'guo 中国 5".
    static const std::vector<FirstLinePattern> patterns = {
        Pattern<PinyinBaiduTxt>("^[一-龥]+\\s+([a-z]+')+\\s+\\d+$"),
        Pattern<PinyinGoogleTxt>("^[一-龥]+\\s+\\d+\\s+([a-z]+\\s)+[a-z]+$"),
        Pattern<PinyinSougouTxt>("^('[a-z]+)+\\s+[一-龥]+$"),
        Pattern<PinyinMicrosoftXML>("^\\<\\?xml.*\\?\\>$"),
        Pattern<PinyinQQTxt>("^([a-z]+')*[a-z]+\\s+[一-龥]+\\s+\\d+$"),
    };
    return patterns;
}

}  // namespace

std::string WordLibraryConverter::convert(const std::string& path, bool flag, const std::string& outputDirectory)
{
    const auto exporter = std::make_shared<PinyinTesselTxt>();
    const std::string output = outputDirectory + "/" + FileName(path);
    // An empty name selects the locale's codec. A first line that matches nothing, including the
    // empty line of an unreadable file, moves on to the next encoding.
    for (const char* encoding : {"", "GBK", "UTF8", "UTF16"}) {
        const QString line = getWordLibraryFileFirstLine(path, encoding);
        // The header test comes first, so a file already in word list form is only recopied and
        // never imported.
        if (isPinyinTessel(line))
            return PinyinTesselTxt::changeFileEncodingToUtf16LE(path, outputDirectory);
        if (const auto importer = getWordLibraryImporter(line)) {
            convert(importer, path, exporter, output, flag);
            return output;
        }
    }
    throw std::runtime_error(error::kConvertFailed);
}

void WordLibraryConverter::convert(const std::shared_ptr<WordLibraryImporter>& importer, const std::string& source,
                                   const std::shared_ptr<WordLibraryExporter>& exporter,
                                   const std::string& destination, bool)
{
    // A text export goes line by line into our own text form.
    const auto text = std::dynamic_pointer_cast<PinyinTextImporter>(importer);
    // Only a text importer paired with PinyinTesselTxt streams; every other pair goes through a
    // WordList.
    if (text && std::dynamic_pointer_cast<PinyinTesselTxt>(exporter)) {
        const std::string content = text->readText(source);
        std::ofstream out(utils::File::adaptPath(destination), std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error(error::kCannotOpen);
        PinyinTesselTxt::writeHeader(out);
        // The callback receives only the word and its pinyin, so every word is written with the
        // fixed PinyinTextImporter::kFrequency.
        text->forEachWord(content, [&out](const std::string& word, const std::string& pinyin) {
            PinyinTesselTxt::writeWord(out, word, pinyin, PinyinTextImporter::kFrequency);
        });
        // Flushing before the state test catches a failed write, which is reported with the same
        // error as a failed open.
        out.flush();
        if (!out)
            throw std::runtime_error(error::kCannotOpen);
        return;
    }
    exporter->saveToFile(importer->loadFromFile(source), destination, true);
}

QString WordLibraryConverter::getWordLibraryFileFirstLine(const std::string& path, const std::string& encoding)
{
    QFile file;
    if (!wl::TextOutput::OpenForReading(file, path))
        return QString();
    QTextStream stream(&file);
    // codecForName returns null for an unknown name, so that name also falls back to the locale's
    // codec.
    QTextCodec* codec = encoding.empty() ? nullptr : QTextCodec::codecForName(encoding.c_str());
    stream.setCodec(codec ? codec : QTextCodec::codecForLocale());
    // A first line that long is no header of a known form.
    QString line = stream.readLine(kFirstLineLimit);
    if (line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    return line;
}

std::shared_ptr<WordLibraryImporter> WordLibraryConverter::getWordLibraryImporter(const QString& line)
{
    // The first match in Patterns() order wins, and each call makes a new importer.
    for (const FirstLinePattern& candidate : Patterns()) {
        if (candidate.pattern.match(line).hasMatch())
            return candidate.make();
    }
    return nullptr;
}

bool WordLibraryConverter::isPinyinTessel(const QString& line)
{
    static const QRegularExpression pattern(QStringLiteral("^名称\\=.*$"));
    return pattern.match(line).hasMatch();
}

std::string WordLibraryConverter::convert(const std::string& path, bool flag)
{
    ConversionDir run;
    if (!run.isValid())
        throw std::runtime_error(run.errorString().toStdString());
    return run.keep(convert(path, flag, run.nativePath()));
}

}  // namespace wlconverter
