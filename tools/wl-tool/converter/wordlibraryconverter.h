#pragma once

#include "wordlibraryexporter.h"
#include "wordlibraryimporter.h"

#include <QString>

#include <memory>
#include <string>

namespace wlconverter {

// Turns another input method's dictionary export into our text word list.
// The form is recognised by the file's first line.
class WordLibraryConverter {
public:
    // Path of a file holding the content of `path` as a text word list (or,
    // for a text word list that already has its header, a UTF-16LE copy of
    // it). New files are written into `outputDirectory`, which the caller
    // owns: a private directory, so the source is never overwritten and no
    // other user can swap the result. Throws std::runtime_error when the
    // file cannot be converted. `flag` is not used.
    static std::string convert(const std::string& path, bool flag, const std::string& outputDirectory);
    // The same with a private run directory of its own (see ConversionDir)
    // for the new files; it stays as long as this process runs.
    static std::string convert(const std::string& path, bool flag);
    // Reads `source` with the importer and writes its words, with the header,
    // to `destination` with the exporter.
    static void convert(const std::shared_ptr<WordLibraryImporter>& importer, const std::string& source,
                        const std::shared_ptr<WordLibraryExporter>& exporter, const std::string& destination,
                        bool flag);

    // The first line without its line end (and without a byte-order mark),
    // decoded with the named codec; the locale's codec for an empty or
    // unknown name. Empty when the file cannot be read.
    static QString getWordLibraryFileFirstLine(const std::string& path, const std::string& encoding);
    // A new importer for the export whose first line this is, or none.
    static std::shared_ptr<WordLibraryImporter> getWordLibraryImporter(const QString& line);
    // The first line of our own text word list ("名称=...").
    static bool isPinyinTessel(const QString& line);
};

}  // namespace wlconverter
