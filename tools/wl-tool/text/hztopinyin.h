#pragma once

#include "pinyintable.h"
#include "refusedlines.h"

#include <QList>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace wl {

struct tagWORDITEM;
class CompactWords;
class SourceForm;
class LibraryRebuild;

// The tool's work directory (WorkDir::defaultPath(): XDG_CACHE_HOME +
// "quillon/", else "/tmp/quillon/" or this user's fallback), ending in "/";
// created private to the user when missing.
QString GetTmpDir();

// Gives hanzi their pinyin and moves words between the user's annotated word
// lists, the text word list and .uwl libraries.
//
// An annotated word list holds one word a line, each hanzi optionally
// followed by its pinyin ("银行hang"); lines that cannot be stored are
// collected with their reasons and shown to the user through the error file
// in the work directory.
class HzToPinYin {
public:
    struct ChineseCharacterAndPinyin {
        QString hz;
        QString py;  // empty when the text gave none
    };
    using Word = QList<ChineseCharacterAndPinyin>;
    using WordList = QList<Word>;

    struct ImportFormat {
        QString word;
        QString pinyin;
        int32_t frequency = 0;
    };

    static const char* const kMiddleFileName;     // "wordlib_middle_file.txt"
    static const char* const kErrorFileName;      // "wordlib_file_error_info.txt"
    static const char* const kOnlyHzFileName;     // "wordlib_only_hz.txt"
    static const char* const kCombineLibraryName; // "tmp_user.uwl"
    static const char* const kCreatedLibraryName; // "wordlib.uwl"
    static const char* const kDefaultLibraryName; // "用户词库"
    static const char* const kDefaultAuthor;      // "Tessel拼音输入法"
    static const char* const kImportFailed;       // "导库失败！"
    static const char* const kCannotParse;        // "解析[%1]失败!"
    static constexpr int kWordLengthLimit = 32;   // characters kept of an added word
    static constexpr int kWrittenCharacters = 8;  // characters a work-file line keeps
    static constexpr int kAddedFrequency = 10000;
    static constexpr int kMaxFrequencyDigits = 9;

    // Loads both reading tables from the program's resources.
    HzToPinYin();

    // ---- reading tables and annotation ----
    bool GetPinyin(const QString& hz, QString& out) const;
    bool GetDefaultPinYin(const QString& hz, QString& out) const;
    // True when the character's pinyin must be written next to it: it is
    // unknown or has more than one reading.
    bool IsNeedMarkPinYin(const QString& hz) const;
    static bool IsLibraryContainsThePinYin(const QString& readings, const QString& py);
    static bool IsChineseLetter(uint c);
    static bool IsEnglishLetter(uint c);
    // Whether the lower-case letters may form one syllable.
    static bool IsLegalPinYin(QStringView py);
    // Decides the pinyin of one character of line `line`; may fill `py`,
    // appends at most one message.
    bool VerifyChineseCharacterAndPinYin(const QString& hz, QString& py, int line, QStringList& messages) const;
    // Every reading of every character, readings of one character joined by
    // ",", characters by "'"; false when a character is unknown.
    bool GetPinYinOfOneWord(ImportFormat& item) const;

    // ---- work directory ----
    static bool MakeTempDir();
    // This run's "wordlib_middle_file.txt" (+ GetUuid()), in the run's own
    // directory.
    static QString UniqueMidFileName();
    // The suffix of the work files' names: empty.
    static QString GetUuid();
    static QString ErrorFilePath();
    static bool HasBom(const QByteArray& bytes);

    // ---- annotated word lists ----
    // Empties the work file, then reads the source.
    bool ProcessSourceFileToMiddleFile(const QString& path, WordList& words);
    bool ProcessSourceFileToMiddleFile(const std::string& path, WordList& words);
    bool ProcessSourceFileToMiddleFile(const std::string& path, const std::function<void(Word&)>& accepted,
                                       const std::function<bool(const QString&)>& quick = {});
    // Appends the accepted words; true when no line was refused. A source
    // that cannot be opened reads as empty.
    bool ProcessSourceFile(const QString& path, WordList& words);
    bool ProcessSourceFile(const std::string& path, WordList& words);
    // The same, handing each accepted word to `accepted` as it is read.
    // `quick`, when given, is tried first on each line that could be a word
    // and takes the line when it returns true.
    bool ProcessSourceFile(const std::string& path, const std::function<void(Word&)>& accepted,
                           const std::function<bool(const QString&)>& quick = {});
    // Reads the annotated list into `words` (each cut to `limit`
    // characters, -1: whole), as the create and append commands keep them;
    // false when it gave no word. `clean`: no line was refused.
    bool ReadCompactWords(const std::string& source, int limit, CompactWords& words, bool* clean);
    void ProcessLine(QString& line, int number, WordList& words, QList<QStringList>& messages, QStringList& lines);
    // The same for one word: true when the line gave it.
    bool AcceptLine(QString& line, int number, Word& word, QList<QStringList>& messages, QStringList& lines);
    // Reads one hanzi and the letters after it from `start`; returns where
    // the next unit starts, or `count` after an error (then `hz` is empty).
    int ProcessOneCharacter(const QVector<uint>& codes, int count, int start, int number, QStringList& messages,
                            QString& hz, QString& py) const;

    // Reads the lines of a word list brought as a file each by its own
    // shape: a word with its pinyin (and perhaps a frequency), a comment
    // (";" as well as "#"), or an annotated word that may end with its
    // frequency. Off by default: typed words are annotated words only.
    void SetReadAsFile(bool on) { m_readAsFile = on; }
    // Lines before line `number` (a header read on its own) are passed
    // over; they still count in the numbering.
    void SetFirstLine(int number) { m_firstLine = number; }
    // Takes a frequency off the end of the line; 0 when it has none.
    static int32_t TakeFrequency(QString& line);

    // ---- text word lists ----
    // A word line in the strict form "word pinyin[ frequency]", single
    // spaces, 2 to 8 syllables.
    static bool ProccessOneLineFromTxt(const QString& line);
    // A word followed by a frequency of at least 1000, annotated.
    bool ParseOneLineToImportFormat(QString& line, ImportFormat& item) const;
    static void WriteOneLineToFile(const ImportFormat& item, QTextStream& stream);
    static void RemoveTheCharacterOutOfLengthLimit(WordList& words);
    // Drops the words the map (stored key -> pinyin) or an earlier word
    // already holds; adds the kept ones to the map.
    static void WordDuplicateRemoval(QMap<QString, QString>& map, WordList& words);
    // The same with the stored pinyin by word (without "_"); adds the kept
    // words' pinyin to it.
    static void WordDuplicateRemoval(QHash<QString, QStringList>& stored, WordList& words);
    static bool AppendHeaderToTxtFile(const QString& path, const QString& name, const QString& author);
    static bool WriteProcessResultToFile(const WordList& words, const QString& path);

    // ---- error file ----
    // What this run last wrote to the error file: the refused lines it
    // lists and the reasons it gives, and whether the file was written. The
    // outcome line is made from it, never from reading the file back, which
    // another run may have replaced.
    struct ErrorReport {
        bool written = false;
        int listed = 0;
        QStringList reasons;
        QString path;  // the file written, where it is
    };
    static const ErrorReport& LastErrorReport();
    // Replaces the error file in one step with what `write` puts out; it
    // lists `listed` refused lines and gives `reasons`.
    static bool ReplaceErrorFile(const std::function<bool(QIODevice&)>& write, int listed,
                                 const QStringList& reasons);
    bool WriteErrorInfoToFileForShow() const;
    static bool WriteErrorInfoToFileForShow(const QString& text);
    void InsertRepeatWordIntoRecord(const QString& word);
    QStringList ErrorLines() const;
    QList<QStringList> ErrorMessages() const;
    int RefusedCount() const { return m_refused.Size(); }
    void ProcessResult(const WordList& words) const;
    void PrintErrorInfo() const;
    void WriteErrorInfoToLog(const QStringList& lines) const;

    // ---- commands ----
    static bool ConvertTxtToUwl(const std::string& text, const std::string& library);
    // The same without the printed report: `ok` and `failed` take the
    // counts of stored and refused word lines.
    static bool BuildLibrary(const std::string& text, const std::string& library, int* ok, int* failed);
    bool CreateNewUwl(const std::string& source, const std::string& name, const std::string& author,
                      const std::string& library);
    // The same with the header in UTF-8 and its editable flag.
    bool CreateLibrary(const std::string& source, const std::string& name, const std::string& author, int editable,
                       const std::string& library);
    bool AppendNewWordToUwl(const std::string& source, const std::string& library);
    // What a text append did: the lines that were no word lines, the words
    // in the library written, and the word lines its import refused.
    struct TextAppendCounts {
        int refused = 0;
        int stored = 0;
        int failedWords = 0;
    };
    // Adds a text word list or another input method's dictionary export to
    // a library; defined with the dictionary converters. The form of the
    // source is decided as SourceForm does, or given.
    static bool AppendTextToUwl(const std::string& source, const std::string& library,
                                TextAppendCounts* counts = nullptr);
    static bool AppendTextToUwl(const std::string& source, const SourceForm& form, const std::string& library,
                                TextAppendCounts* counts = nullptr);
    void ConvertFileToImportFomat(const std::string& source, const std::string& destination) const;
    static void ConvertUwlToTxt(const std::string& library, const std::string& text);
    static void ConvertUwlToTextWithoutHeader(const std::string& library, const std::string& text);
    bool ConverUwlToWordOnlyTxt(const std::string& library, const std::string& text) const;
    static void ConvertWordItemToStruct(const QMap<QString, QString>& map, WordList& words);
    void ParseWordItemToExportFormat(const WordList& words, QStringList& lines) const;
    static bool WritParseWordsToFile(const QStringList& lines, const std::string& path);
    // Renames the file to path + ".bak" in one step: an older backup is
    // replaced only by the rename itself. False when the rename fails.
    static bool MoveFileTobak(const std::string& path);
    QStringList GetWordFromMiddleFile(const std::string& library) const;

    // Puts the library file `built` in the place of `library` (kept as
    // library + ".bak"); false, and nothing changed, when `built` is no
    // library or cannot be put there.
    static bool InstallLibrary(const std::string& built, const std::string& library);
    // Whether the create or append command of this run wrote its library,
    // and then its word count and the word lines the library's import
    // refused (lines it never listed).
    bool LibraryWritten() const { return m_libraryWritten; }
    int StoredWords() const { return m_storedWords; }
    int FailedWords() const { return m_failedWords; }

private:
    // A word as the create and append commands keep it: characters and
    // "'"-joined syllables in UTF-8.
    struct WordText {
        std::string hanzi;
        std::string pinyin;
        int characters = 0;
        void Clear();
        template <typename Hanzi, typename Pinyin>
        void Add(const Hanzi& hz, const Pinyin& py);
    };

    // One line of the word-only export: the item's characters, each
    // followed by its syllable where the reading is not plain.
    void AppendOnlyWordLine(const tagWORDITEM* item, std::string& line) const;
    // The kept words' work lines into the rebuilt library; `words` is let go
    // as it is handed on.
    static void AddCompactWords(CompactWords& words, const std::vector<bool>& kept, LibraryRebuild& rebuild);
    // The plain line of an annotated list, without building a Word: hanzi
    // only (blanks aside), at least two, each with a single or a default
    // reading. False for anything else, which then goes the long way.
    bool QuickWord(const QString& line, int limit, WordText& text) const;
    // The reading a character gets when the line gives none, in UTF-8;
    // null when it has neither a single nor a default reading.
    const std::string* ChosenReading(ushort unit) const;
    bool NeedMarkUnit(ushort unit) const;
    void LoadZiLibFile();
    void LoadPolyphoneWithDefaultPronunciation();
    void RefuseLine(const QString& line, const QStringList& messages);
    void TakeCounts(const LibraryRebuild& rebuild);
    // A line in the shape of a word with its pinyin: true when it was one
    // (given to `accepted`, or refused with its reason).
    bool TakeWordPinyinLine(const QString& line, int number, const std::function<void(Word&)>& accepted);
    static QString Message(const char* text, int line);

    PinyinTable m_readings;
    PinyinTable m_defaults;
    RefusedLines m_refused;
    bool m_readAsFile = false;
    int m_firstLine = 1;
    bool m_libraryWritten = false;
    int m_storedWords = 0;
    int m_failedWords = 0;
    int32_t m_lineFrequency = 0;  // of the line being read
    mutable std::vector<signed char> m_needMark;  // per UTF-16 unit: -1 not known yet
    // The chosen readings met so far (a deque keeps them in place), and per
    // UTF-16 unit: 0 not known yet, -1 none, else 1 + the place of its reading.
    mutable std::deque<std::string> m_chosen;
    mutable std::vector<int32_t> m_chosenAt;
};

}  // namespace wl
