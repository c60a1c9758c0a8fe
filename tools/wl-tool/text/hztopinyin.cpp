/*
 * Turns annotated word lists (hanzi, optional per-character pinyin, optional trailing frequency)
 * into word-library files, and turns libraries back into text. Two resource tables, loaded in the
 * constructor, give every reading of a character and a default reading for polyphones; line checks
 * and ChosenReading both read them. ProcessSourceFile reads a list line by line: each line is
 * taken by the quick path, accepted as a Word by AcceptLine, or refused into m_refused with its
 * messages. Accepted words go into CompactWords, which drops repeats (KeptWords) and hands work
 * lines in blocks to LibraryRebuild. Refused lines and failure reasons end up in the error file,
 * which is replaced whole in the work directory; the last report is kept in a function-local
 * static for callers.
 */
#include "hztopinyin.h"

#include "atomicfile.h"
#include "compactwords.h"
#include "libraryrebuild.h"
#include "log.h"
#include "regularfile.h"
#include "textlines.h"
#include "textoutput.h"
#include "utils.h"
#include "wordlibhandler.h"
#include "wordpinyinline.h"
#include "workdir.h"
#include "workfiles.h"
#include "writefailure.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// The tables live in a static library, so their resources are registered by
// hand (outside any namespace, as the macro requires).
static void InitPinyinTableResources()
{
    // The constructor calls this before loading ":/file_des" and ":/dy_default", so the resource
    // paths resolve when the tables are read.
    Q_INIT_RESOURCE(pinyintables);
}

namespace wl {

// GetUuid appends nothing, so the work file name is exactly this string, placed by
// WorkFiles::Path.
const char* const HzToPinYin::kMiddleFileName = "wordlib_middle_file.txt";
const char* const HzToPinYin::kErrorFileName = "wordlib_file_error_info.txt";
const char* const HzToPinYin::kOnlyHzFileName = "wordlib_only_hz.txt";
const char* const HzToPinYin::kCombineLibraryName = "tmp_user.uwl";
const char* const HzToPinYin::kCreatedLibraryName = "wordlib.uwl";
const char* const HzToPinYin::kDefaultLibraryName = "用户词库";
const char* const HzToPinYin::kDefaultAuthor = "Tessel拼音输入法";
// kImportFailed is the reason written to the error file whenever a build or an append fails;
// kCannotParse takes the library path as %1.
const char* const HzToPinYin::kImportFailed = "导库失败！";
const char* const HzToPinYin::kCannotParse = "解析[%1]失败!";

namespace {

// Each message gets the 1-based line number as %1 (Message or Formatted); those with brackets also
// take the hanzi as %2, and kPolyphone takes the list of readings as %3.
const char* const kNoHanziBeforePinyin = "第%1行拼音前没有汉字";
const char* const kIllegalCharacter = "第%1行含有非法字符，请验证！";
const char* const kSingleCharacter = "第%1行是单个汉字,不能作为词存入词库!";
const char* const kPolyphone = "第%1行[ %2 ]是多音字，请在[ %3 ]里选择一个读音标注！";
const char* const kIllegalPinyin = "第%1行[ %2 ]标注的读音非法！";
const char* const kParseFailed = "第%1行[ %2 ]解析失败，请检查";
const char* const kNoReading = "第%1行[ %2 ]在字库中未找到读音，请标注一个读音！";
const char* const kAlreadyStored = "[%1]在词库中已存在！";
const char* const kLineTooLong = "第%1行太长,不能作为词存入词库!";
const char* const kPinyinMismatch = "第%1行[ %2 ]不能读成每个汉字一个音节,不能作为词存入词库!";
// Characters of an over-long line kept for the error file.
constexpr int kShownOfLongLine = 100;

// The longest syllable IsLegalPinYin accepts, in letters.
constexpr int kMaxSyllableLetters = 6;
// ProccessOneLineFromTxt accepts a pinyin of 2 to 8 syllables, both ends included.
constexpr int kMinStrictSyllables = 2;
constexpr int kMaxStrictSyllables = 8;
// ParseOneLineToImportFormat drops lines whose frequency is below this.
constexpr int kMinImportFrequency = 1000;


// The literals here are UTF-8, so fromUtf8 keeps the Chinese messages intact whatever the local
// codec is.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A null `readings` (the default) fills only %1 and %2. Any non-null string, even an empty one,
// goes to the three-argument arg.
QString Formatted(const char* text, int line, const QString& hz, const QString& readings = QString())
{
    return readings.isNull() ? Text(text).arg(QString::number(line), hz)
                             : Text(text).arg(QString::number(line), hz, readings);
}

// Encodes unit by unit through AppendUTF8Unit, the same encoding used for the single-unit overload
// below.
void AppendUtf8(const QString& text, std::string& out)
{
    for (const QChar c : text)
        Utils::AppendUTF8Unit(c.unicode(), out);
}

// These overloads let WordText::Add take a QString, a single UTF-16 unit or text that is already
// UTF-8.
void AppendUtf8(ushort unit, std::string& out) { Utils::AppendUTF8Unit(unit, out); }

void AppendUtf8(const std::string& utf8, std::string& out) { out += utf8; }

// Lines without whitespace, the usual case, are left as they are with no copy. Otherwise every
// space goes, inner ones too, so "你 好" becomes "你好".
void RemoveWhiteSpace(QString& line)
{
    if (std::none_of(line.cbegin(), line.cend(), [](QChar c) { return c.isSpace(); }))
        return;
    QString kept;
    kept.reserve(line.size());
    for (const QChar c : qAsConst(line)) {
        if (!c.isSpace())
            kept.append(c);
    }
    line = kept;
}

// Any negative limit takes every unit; otherwise only the first `limit` units. Each unit of a Word
// holds one character.
QString HanziOf(const HzToPinYin::Word& word, int limit = -1)
{
    QString text;
    for (int i = 0; i < word.size() && (limit < 0 || i < limit); ++i)
        text += word[i].hz;
    return text;
}

// Joins the syllables with "'", e.g. {ni, hao} gives "ni'hao"; an empty syllable still gets its
// separator.
QString PinyinOf(const HzToPinYin::Word& word, int limit = -1)
{
    QStringList syllables;
    for (int i = 0; i < word.size() && (limit < 0 || i < limit); ++i)
        syllables << word[i].py;
    return syllables.join(QLatin1Char('\''));
}

// A short write counts as a failure: the written count must equal the UTF-8 byte length.
bool WriteText(QFile& file, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

// Accepted only when the content is at least 3072 bytes, a whole multiple of 1024 and starts with
// the 4-byte signature: 4096 bytes passes the size checks, 4000 does not.
bool IsLibraryContent(const QByteArray& content)
{
    const qint64 size = content.size();
    return size >= 3072 && size % 1024 == 0 && std::memcmp(content.constData(), &WORDLIB_SIGNATURE, 4) == 0;
}

// AtomicFile writes beside the target and commit puts the new content in place, keeping a backup.
// The outcome goes to WriteFailure::Note, and the error text is filled only on failure.
bool ReplaceLibraryOnce(const QByteArray& content, const std::string& library, QString* error)
{
    AtomicFile out(QByteArray::fromStdString(library));
    out.setKeepBackup(true);
    if (out.open())
        out.device()->write(content);
    const bool written = out.commit();
    WriteFailure::Note(out, written);
    if (!written)
        *error = out.errorString();
    return written;
}

// Puts the finished library `built` in the place of `library`, keeping the
// previous file as library + ".bak".
bool ReplaceLibrary(const std::string& built, const std::string& library)
{
    // The built file is read whole and checked before anything is replaced, so content that fails
    // the library check never reaches `library`.
    QFile in;
    if (!TextOutput::OpenForReading(in, built))
        return false;
    const QByteArray content = in.readAll();
    in.close();
    if (!IsLibraryContent(content))
        return false;
    QString error;
    if (ReplaceLibraryOnce(content, library, &error))
        return true;
    // The second try follows creating the directory, since the first one can fail for a missing
    // parent. Only the last error is logged.
    Utils::ForceCreateDirectory(library);
    if (ReplaceLibraryOnce(content, library, &error))
        return true;
    qWarning().noquote() << error;
    return false;
}

}  // namespace

bool HzToPinYin::InstallLibrary(const std::string& built, const std::string& library)
{
    return ReplaceLibrary(built, library);
}

// Tries to create the work directory, then returns its path either way; MakeTempDir only warns on
// failure.
QString GetTmpDir()
{
    HzToPinYin::MakeTempDir();
    return WorkDir::defaultPath();
}

// ---------------------------------------------------------------- tables

HzToPinYin::HzToPinYin()
{
    // The resources must be registered before either table is loaded.
    InitPinyinTableResources();
    LoadZiLibFile();
    LoadPolyphoneWithDefaultPronunciation();
}

void HzToPinYin::LoadZiLibFile() { m_readings.Load(QStringLiteral(":/file_des")); }

void HzToPinYin::LoadPolyphoneWithDefaultPronunciation() { m_defaults.Load(QStringLiteral(":/dy_default")); }

// `out` is left untouched for an unknown character; a known one may get several readings separated
// by ",".
bool HzToPinYin::GetPinyin(const QString& hz, QString& out) const
{
    if (!m_readings.Contains(hz))
        return false;
    out = m_readings.Readings(hz);
    return true;
}

// Only the first listed default is used, e.g. "de,di" gives "de".
bool HzToPinYin::GetDefaultPinYin(const QString& hz, QString& out) const
{
    if (!m_defaults.Contains(hz))
        return false;
    out = m_defaults.Readings(hz).section(QLatin1Char(','), 0, 0);
    return true;
}

// True for characters missing from the table and for polyphones (a "," in their readings): their
// pinyin must be written out.
bool HzToPinYin::IsNeedMarkPinYin(const QString& hz) const
{
    return !m_readings.Contains(hz) || m_readings.Readings(hz).contains(QLatin1Char(','));
}

// Blanks are taken out of each listed reading before comparing, so "zhong, chong" matches "chong".
bool HzToPinYin::IsLibraryContainsThePinYin(const QString& readings, const QString& py)
{
    for (QString reading : readings.split(QLatin1Char(','))) {
        RemoveWhiteSpace(reading);
        if (reading == py)
            return true;
    }
    return false;
}

// The CJK Unified Ideographs block up to U+9FA5 and Extension A up to U+4DB5. Characters outside,
// including supplementary planes, are refused.
bool HzToPinYin::IsChineseLetter(uint c) { return (c >= 0x3400 && c <= 0x4DB5) || (c >= 0x4E00 && c <= 0x9FA5); }

bool HzToPinYin::IsEnglishLetter(uint c) { return c >= 'a' && c <= 'z'; }

// Checks only letter pairs the spelling never has; an empty syllable passes. "shi" and "fiao"
// pass, while "hi", "gi", "au" and "jv" fail.
bool HzToPinYin::IsLegalPinYin(QStringView py)
{
    if (py.size() > kMaxSyllableLetters)
        return false;
    if (py.isEmpty())
        return true;
    const auto at = [&py](int i) { return py[i].toLatin1(); };
    // No syllable starts with u, v or i in this spelling.
    if (at(0) == 'u' || at(0) == 'v' || at(0) == 'i')
        return false;
    for (int i = 1; i < py.size(); ++i) {
        const char c = at(i);
        const char p = at(i - 1);
        // Rejects "au", "eu", "uu" and "vu"; "ou" passes because o is not listed.
        if (c == 'u' && (p == 'a' || p == 'e' || p == 'u' || p == 'v'))
            return false;
        // ü is written v after l and n (lv, nv); after j, q, x and y it is u.
        if (c == 'v' && (p == 'j' || p == 'q' || p == 'x' || p == 'y'))
            return false;
        if (c == 'i') {
            if (p == 'g' || p == 'i' || p == 'o' || p == 'v' || p == 'w')
                return false;
            // "hi" is allowed only as chi, shi or zhi: the letter before h must be c, s or z, and
            // an h at the start fails.
            if (p == 'h' && (i < 2 || (at(i - 2) != 'c' && at(i - 2) != 's' && at(i - 2) != 'z')))
                return false;
            if (p == 'f' && !(i + 2 < py.size() && at(i + 1) == 'a' && at(i + 2) == 'o'))
                return false;
        }
    }
    return true;
}

// Four cases. Character unknown: a legal pinyin must be given. Known and pinyin given: it must be
// one of the readings, and the message depends on its legality. Known, no pinyin, single reading:
// that reading is filled into `py`. Polyphone: its default reading is filled in, otherwise the
// readings are listed in the message.
bool HzToPinYin::VerifyChineseCharacterAndPinYin(const QString& hz, QString& py, int line,
                                                 QStringList& messages) const
{
    QString readings;
    if (!GetPinyin(hz, readings)) {
        if (py.isEmpty()) {
            messages << Formatted(kNoReading, line, hz);
            return false;
        }
        if (!IsLegalPinYin(py)) {
            messages << Formatted(kIllegalPinyin, line, hz);
            return false;
        }
        return true;
    }
    if (!py.isEmpty()) {
        if (IsLibraryContainsThePinYin(readings, py))
            return true;
        messages << Formatted(IsLegalPinYin(py) ? kParseFailed : kIllegalPinyin, line, hz);
        return false;
    }
    if (!readings.contains(QLatin1Char(','))) {
        py = readings;
        return true;
    }
    QString fallback;
    if (GetDefaultPinYin(hz, fallback)) {
        py = fallback;
        return true;
    }
    messages << Formatted(kPolyphone, line, hz, readings);
    return false;
}

// Joins the readings of each UTF-16 unit with "'". A polyphone adds its whole comma list, and any
// unit missing from the table fails the item. An empty word gives an empty pinyin and true.
bool HzToPinYin::GetPinYinOfOneWord(ImportFormat& item) const
{
    QString pinyin;
    pinyin.reserve(item.word.size() * 8);
    for (const QChar unit : qAsConst(item.word)) {
        const QString* readings = m_readings.Find(unit.unicode());
        if (!readings)
            return false;
        pinyin += *readings;
        pinyin += QLatin1Char('\'');
    }
    pinyin.chop(1);
    item.pinyin = pinyin;
    return true;
}

// ---------------------------------------------------------------- work directory

bool HzToPinYin::MakeTempDir()
{
    // The work directory is created if needed; a failure is logged with its reason.
    WorkDir dir;
    if (dir.ensure())
        return true;
    qWarning().noquote() << dir.errorString();
    return false;
}

// The work files keep their fixed names: they live in the run's own
// directory (see WorkFiles), which keeps runs at the same time apart.
QString HzToPinYin::GetUuid() { return QString(); }

// WorkFiles::Path places the name in the run's own work directory.
QString HzToPinYin::UniqueMidFileName() { return WorkFiles::Path(Text(kMiddleFileName) + GetUuid()); }

QString HzToPinYin::ErrorFilePath() { return WorkDir::defaultPath() + Text(kErrorFileName); }

// Needs more than two bytes that start with the UTF-8 byte order mark; exactly the three BOM bytes
// qualify.
bool HzToPinYin::HasBom(const QByteArray& bytes) { return bytes.size() > 2 && bytes.startsWith("\xEF\xBB\xBF"); }

// ---------------------------------------------------------------- annotated word lists

bool HzToPinYin::ProcessSourceFileToMiddleFile(const QString& path, WordList& words)
{
    return ProcessSourceFileToMiddleFile(Utils::PathBytes(path), words);
}

bool HzToPinYin::ProcessSourceFileToMiddleFile(const std::string& path, WordList& words)
{
    // Collects every accepted word into the list; the result is true when no line of this file was
    // refused.
    return ProcessSourceFileToMiddleFile(path, [&words](Word& word) { words.append(word); });
}

bool HzToPinYin::ProcessSourceFileToMiddleFile(const std::string& path, const std::function<void(Word&)>& accepted,
                                               const std::function<bool(const QString&)>& quick)
{
    // The words go to the library in memory, never through the work file:
    // it is not made, so no empty file is left behind.
    MakeTempDir();
    // A true result means this file added no refused line.
    return ProcessSourceFile(path, accepted, quick);
}

bool HzToPinYin::ProcessSourceFile(const QString& path, WordList& words)
{
    return ProcessSourceFile(Utils::PathBytes(path), words);
}

bool HzToPinYin::ProcessSourceFile(const std::string& path, WordList& words)
{
    // Same as above without the work directory step; refusals are still recorded in m_refused.
    return ProcessSourceFile(path, [&words](Word& word) { words.append(word); });
}

bool HzToPinYin::ProcessSourceFile(const std::string& path, const std::function<void(Word&)>& accepted,
                                   const std::function<bool(const QString&)>& quick)
{
    // The result compares the count of refusals before and after, so refusals left by an earlier
    // file do not fail this one.
    const int refusedBefore = m_refused.Size();
    QFile file;
    // A file that cannot be opened delivers no words and adds no refusal, so the result is true.
    if (!TextOutput::OpenForReading(file, path))
        return true;
    TextLines lines(&file);
    QString line;
    // `number` starts at 1 and advances for every line, skipped ones too, so messages name the
    // line as the file shows it.
    for (int number = 1; lines.Next(line); ++number) {
        if (number < m_firstLine)
            continue;
        // "#" lines, the form every error-file line takes, are always skipped. ";" lines are
        // skipped only when reading as a file.
        if (line.startsWith(QLatin1Char('#')) || (m_readAsFile && line.trimmed().startsWith(QLatin1Char(';'))))
            continue;
        // An over-long line is refused with only its first kShownOfLongLine characters kept.
        if (lines.TooLong()) {
            RefuseLine(line.left(kShownOfLongLine), {Message(kLineTooLong, number)});
            continue;
        }
        // In file mode the word-pinyin-frequency shape is tried first; once it takes the line,
        // accepted or refused, the line is done.
        if (m_readAsFile && TakeWordPinyinLine(line, number, accepted))
            continue;
        // A refused line is listed as the user wrote it, frequency included.
        QString asWritten = line;
        // The frequency comes off before parsing so its digits are not seen as illegal characters;
        // outside file mode it stays 0.
        m_lineFrequency = m_readAsFile ? TakeFrequency(line) : 0;
        // The quick path takes plain hanzi lines whose characters all have a chosen reading,
        // without building a Word; other lines get the full check and its messages.
        if (quick && quick(line))
            continue;
        Word word;
        QList<QStringList> messages;
        QStringList refused;
        if (AcceptLine(line, number, word, messages, refused))
            accepted(word);
        // Blanks are taken out so a refused line is listed as hanzi, pinyin and frequency run
        // together.
        RemoveWhiteSpace(asWritten);
        // AcceptLine adds at most one refused line; its messages sit at the same index.
        for (int i = 0; i < refused.size(); ++i)
            RefuseLine(asWritten, messages.value(i));
    }
    return m_refused.Size() == refusedBefore;
}

// Returns false only when the line lacks the shape, leaving it to the annotated path. Every other
// outcome, a refusal included, returns true.
bool HzToPinYin::TakeWordPinyinLine(const QString& line, int number, const std::function<void(Word&)>& accepted)
{
    WordPinyinLine shape;
    if (!WordPinyinLine::Read(line, shape))
        return false;
    QString refused = line;
    RemoveWhiteSpace(refused);
    // toUcs4 makes a supplementary character one code, which then fails the Chinese-letter check.
    const QVector<uint> codes = shape.word().toUcs4();
    if (codes.size() < 2) {
        RefuseLine(refused, {Message(kSingleCharacter, number)});
        return true;
    }
    if (!std::all_of(codes.begin(), codes.end(), [](uint c) { return IsChineseLetter(c); })) {
        RefuseLine(refused, {Message(kIllegalCharacter, number)});
        return true;
    }
    QStringList syllables;
    if (!shape.Syllables(syllables)) {
        RefuseLine(refused, {Text(kPinyinMismatch).arg(QString::number(number), shape.pinyin())});
        return true;
    }
    Word word;
    // Syllables succeeded, which the mismatch message above treats as one syllable per character.
    for (int i = 0; i < codes.size(); ++i)
        word.append({QString::fromUcs4(&codes[i], 1), syllables[i]});
    // Set before `accepted` runs, which reads m_lineFrequency.
    m_lineFrequency = shape.frequency();
    accepted(word);
    return true;
}

// A word list may give a word's frequency after it ("你好 3000"): the
// digits at the end of the line are taken off it.
int32_t HzToPinYin::TakeFrequency(QString& line)
{
    // Example "你好 3000": end 7 after trailing blanks, start 3, the line becomes "你好 " and 3000 is
    // returned. No digits, a line of digits only, more than kMaxFrequencyDigits digits or a value
    // of 0 leave the line unchanged and give 0.
    int end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    int start = end;
    while (start > 0 && line.at(start - 1) >= QLatin1Char('0') && line.at(start - 1) <= QLatin1Char('9'))
        --start;
    if (start == end || start == 0 || end - start > kMaxFrequencyDigits)
        return 0;
    const int32_t frequency = line.midRef(start, end - start).toInt();
    if (frequency <= 0)
        return 0;
    line.truncate(start);
    return frequency;
}

// Same as AcceptLine, appending the accepted word to `words`.
void HzToPinYin::ProcessLine(QString& line, int number, WordList& words, QList<QStringList>& messages,
                             QStringList& lines)
{
    Word word;
    if (AcceptLine(line, number, word, messages, lines))
        words.append(word);
}

bool HzToPinYin::AcceptLine(QString& line, int number, Word& word, QList<QStringList>& messages,
                            QStringList& lines)
{
    // Blanks are taken out in place, so the caller's line, later listed if refused, loses them as
    // well.
    RemoveWhiteSpace(line);
    if (line.isEmpty())
        return false;
    const QVector<uint> codes = line.toUcs4();
    const int count = codes.size();
    QStringList lineMessages;
    bool failed = false;
    // Records the line and its messages once, at the points that return false.
    const auto refuse = [&] {
        messages.append(lineMessages);
        lines.append(line);
    };
    // A unit that ends the line in error leaves the word as read so far:
    // under two characters it is told as a single hanzi too ("中国1" keeps
    // only 中). A line without any hanzi is told only what its unit said,
    // which already names the missing hanzi or the stray character.
    const bool anyHanzi = std::any_of(codes.begin(), codes.end(), [](uint c) { return IsChineseLetter(c); });
    // Example "中国1": the first unit is 中. The second reads 国, meets "1", reports an illegal
    // character and returns an empty hz; the word then has one character, so the single-character
    // message is added too.
    for (int index = 0; index < count;) {
        ChineseCharacterAndPinyin unit;
        index = ProcessOneCharacter(codes, count, index, number, lineMessages, unit.hz, unit.py);
        if (unit.hz.isEmpty()) {
            if (anyHanzi && word.size() < 2)
                lineMessages << Message(kSingleCharacter, number);
            refuse();
            return false;
        }
        // A failed check does not stop the loop: the remaining characters are still checked, so
        // one refusal carries every message.
        if (!VerifyChineseCharacterAndPinYin(unit.hz, unit.py, number, lineMessages))
            failed = true;
        word.append(unit);
    }
    // E.g. "中zhong" gives one unit and is refused as a single character.
    if (word.size() < 2) {
        lineMessages << Message(kSingleCharacter, number);
        refuse();
        return false;
    }
    if (failed) {
        refuse();
        return false;
    }
    return true;
}

// Reads one hanzi and the letters after it, returning the index of the next hanzi or `count`.
// "中zhong国" from 0 gives 中, "zhong" and index 6. Letters before any hanzi, or any other character,
// end the line with an empty hz.
int HzToPinYin::ProcessOneCharacter(const QVector<uint>& codes, int count, int start, int number,
                                    QStringList& messages, QString& hz, QString& py) const
{
    hz.clear();
    py.clear();
    for (int i = start; i < count; ++i) {
        const uint c = codes[i];
        if (IsChineseLetter(c)) {
            if (!hz.isEmpty())
                return i;
            hz = QString::fromUcs4(&c, 1);
        } else if (IsEnglishLetter(c)) {
            if (hz.isEmpty()) {
                messages << Message(kNoHanziBeforePinyin, number);
                return count;
            }
            py += QChar(c);
        } else {
            messages << Message(kIllegalCharacter, number);
            // The caller takes an empty hz as the end of the line in error; letters read so far
            // may stay in py.
            hz.clear();
            return count;
        }
    }
    return count;
}

void HzToPinYin::RefuseLine(const QString& line, const QStringList& messages)
{
    m_refused.Append(line, messages);
}

// Only %1 is filled: the line number.
QString HzToPinYin::Message(const char* text, int line) { return Text(text).arg(line); }

// ---------------------------------------------------------------- text word lists

bool HzToPinYin::ProccessOneLineFromTxt(const QString& line)
{
    // Read in place, piece by piece between single blanks, as splitting the
    // line at every blank (empty pieces counted) would give them.
    const QStringView text(line);
    // Needs one blank between word and pinyin, and at most one more before the last piece; a third
    // blank anywhere rejects the line.
    const int firstBlank = text.indexOf(QLatin1Char(' '));
    if (firstBlank < 0)
        return false;
    const QStringView word = text.left(firstBlank);
    const QStringView rest = text.mid(firstBlank + 1);
    const int secondBlank = rest.indexOf(QLatin1Char(' '));
    if (secondBlank >= 0 && rest.mid(secondBlank + 1).contains(QLatin1Char(' ')))
        return false;
    const QStringView pinyin = secondBlank < 0 ? rest : rest.left(secondBlank);
    int syllables = 0;
    // Counts the "'" separators; the last syllable is added after the loop. "ni'hao" leaves the
    // loop at 1 and becomes 2.
    for (int start = 0;; ++syllables) {
        const int end = pinyin.indexOf(QLatin1Char('\''), start);
        const QStringView syllable = end < 0 ? pinyin.mid(start) : pinyin.mid(start, end - start);
        for (const QChar c : syllable) {
            if (!IsEnglishLetter(c.unicode()))
                return false;
        }
        if (!IsLegalPinYin(syllable))
            return false;
        if (end < 0)
            break;
        start = end + 1;
    }
    // Counts the last syllable. Example "你好 ni'hao 5" gives 2 syllables and a two-character word,
    // so it is accepted.
    ++syllables;
    if (syllables < kMinStrictSyllables || syllables > kMaxStrictSyllables)
        return false;
    // Surrogates are no Chinese letters: unit by unit is enough.
    if (word.size() < 2)
        return false;
    return std::all_of(word.begin(), word.end(), [](QChar c) { return IsChineseLetter(c.unicode()); });
}

bool HzToPinYin::ParseOneLineToImportFormat(QString& line, ImportFormat& item) const
{
    RemoveWhiteSpace(line);
    if (line.isEmpty())
        return false;
    // Finds the first digit, stepping over both units of a surrogate pair so that no half of a
    // pair is tested alone.
    int digit = -1;
    for (int i = 0; i < line.size() && digit < 0; ++i) {
        const uint c = line.at(i).isHighSurrogate() && i + 1 < line.size()
                           ? QChar::surrogateToUcs4(line.at(i), line.at(i + 1))
                           : line.at(i).unicode();
        if (QChar::isDigit(c))
            digit = i;
        else if (c > 0xFFFF)
            ++i;
    }
    // A frequency without a word in front of it is no word to annotate.
    if (digit <= 0)
        return false;
    // The rest must parse whole as a decimal integer: "你好3000" gives 你好 and 3000, "你好3000x" fails,
    // and "你好999" falls under kMinImportFrequency.
    bool ok = false;
    const int frequency = line.mid(digit).toInt(&ok, 10);
    if (!ok || frequency < kMinImportFrequency)
        return false;
    item.word = line.left(digit);
    item.frequency = frequency;
    item.pinyin.clear();
    // Succeeds only if every unit of the word has a reading.
    return GetPinYinOfOneWord(item);
}

void HzToPinYin::WriteOneLineToFile(const ImportFormat& item, QTextStream& stream)
{
    // One line per item: word, pinyin and frequency, separated by single blanks.
    stream << item.word << ' ' << item.pinyin << ' ' << item.frequency << '\n';
}

void HzToPinYin::RemoveTheCharacterOutOfLengthLimit(WordList& words)
{
    // Keeps the first kWordLengthLimit characters of a longer word.
    for (Word& word : words) {
        if (word.size() > kWordLengthLimit)
            word.erase(word.begin() + kWordLengthLimit, word.end());
    }
}

void HzToPinYin::WordDuplicateRemoval(QMap<QString, QString>& map, WordList& words)
{
    // The pinyin stored for each word, whatever "_" its keys carry.
    QHash<QString, QStringList> stored;
    // Map keys may end in "_" to hold more pinyin for the same hanzi; `stored` groups them under
    // the bare hanzi.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        stored[QString(it.key()).remove(QLatin1Char('_'))].append(it.value());
    WordDuplicateRemoval(stored, words);
    for (const Word& word : qAsConst(words)) {
        QString key = HanziOf(word);
        // Each kept word is inserted under its hanzi with as many "_" added as needed for a free
        // key: "你好" taken gives "你好_", then "你好__".
        while (map.contains(key))
            key += QLatin1Char('_');
        map.insert(key, PinyinOf(word));
    }
}

// A word is dropped when its pinyin starts with a known pinyin of the same hanzi, including words
// kept earlier in this call. With "ni'hao" known, "ni'hao" goes and "ni'ha" stays. Order is kept,
// and `stored` gains the kept pinyin.
void HzToPinYin::WordDuplicateRemoval(QHash<QString, QStringList>& stored, WordList& words)
{
    WordList kept;
    kept.reserve(words.size());
    for (Word& word : words) {
        const QString hanzi = HanziOf(word);
        const QString pinyin = PinyinOf(word);
        QStringList& readings = stored[QString(hanzi).remove(QLatin1Char('_'))];
        const bool known = std::any_of(readings.cbegin(), readings.cend(),
                                       [&pinyin](const QString& value) { return pinyin.startsWith(value); });
        if (known)
            continue;
        readings.append(pinyin);
        kept.append(std::move(word));
    }
    words = std::move(kept);
}

bool HzToPinYin::AppendHeaderToTxtFile(const QString& path, const QString& name, const QString& author)
{
    QFile file;
    if (!WorkDir::openNoFollow(file, path, false))
        return false;
    // Three key=value lines: the name, the author and 编辑=1.
    const QString header = QStringLiteral("名称=") + name + QLatin1Char('\n') + QStringLiteral("作者=") + author +
                           QLatin1Char('\n') + QStringLiteral("编辑=1\n");
    return WriteText(file, header) && file.flush();
}

bool HzToPinYin::WriteProcessResultToFile(const WordList& words, const QString& path)
{
    QFile file;
    if (!WorkDir::openNoFollow(file, path, true))
        return false;
    // A blank line comes first, then each word cut to kWrittenCharacters characters, two blanks,
    // its pinyin, two blanks and kAddedFrequency.
    QString text = QStringLiteral("\n");
    for (const Word& word : words) {
        text += HanziOf(word, kWrittenCharacters) + QStringLiteral("  ") + PinyinOf(word, kWrittenCharacters) +
                QStringLiteral("  ") + QString::number(kAddedFrequency) + QLatin1Char('\n');
    }
    return WriteText(file, text) && file.flush();
}

// ---------------------------------------------------------------- error file

namespace {

// Function-local static: one report per process, made on the first call.
HzToPinYin::ErrorReport& Reported()
{
    static HzToPinYin::ErrorReport report;
    return report;
}

}  // namespace

// Written whole beside the old file and renamed over it: a reader, also one
// started by another run at the same moment, sees one run's file. The work
// folder is opened once and the file made relative to it, so the file lands
// in the folder that was checked, and the report names that file.
bool HzToPinYin::ReplaceErrorFile(const std::function<bool(QIODevice&)>& write, int listed,
                                  const QStringList& reasons)
{
    // The report is reset first, so a failed write still leaves `listed` and `reasons`, with
    // `written` false and an empty path.
    Reported() = {false, listed, reasons, QString()};
    WorkDir work;
    if (!work.ensure()) {
        qWarning().noquote() << work.errorString();
        return false;
    }
    // The file is made relative to the directory just checked, not through its path again.
    AtomicFile out(work, Text(kErrorFileName));
    // A list that can be made again: not worth a flush to the disk.
    out.setSync(false);
    bool done = out.open() && write(*out.device());
    // The work directory is private already; the file is private as well.
    done = done && ::chmod(out.nativeTempPath().constData(), 0600) == 0 && out.commit();
    if (!done) {
        qWarning().noquote() << "cannot write" << out.targetPath() << out.errorString();
        return false;
    }
    Reported().written = true;
    // Set only after commit, so `path` names a file that was written.
    Reported().path = work.heldPath() + Text(kErrorFileName);
    return true;
}

const HzToPinYin::ErrorReport& HzToPinYin::LastErrorReport() { return Reported(); }

bool HzToPinYin::WriteErrorInfoToFileForShow() const
{
    // `listed` is the number of refused lines; refused lines carry their own messages, so no
    // separate reasons are given.
    return ReplaceErrorFile([this](QIODevice& out) { return m_refused.WriteTo(out); }, m_refused.Size(), {});
}

// Every line of an outcome is a comment line ("#"), as the messages of a
// refused line are: the settings tool puts the file into the box the user
// types words into, and a second import must only read the user's lines.
bool HzToPinYin::WriteErrorInfoToFileForShow(const QString& text)
{
    // A failure that came of a write of the run's own says why that write
    // was not made (the file-size limit, a full disk): the user can act on it.
    QStringList lines = text.split(QLatin1Char('\n'));
    // The reason of a failed write of the run is added once, unless the text already holds it.
    const QString why = WriteFailure::Text();
    if (!why.isEmpty() && !lines.contains(why))
        lines << why;
    QString commented;
    QStringList reasons;
    for (const QString& line : qAsConst(lines)) {
        // A leading "#" is taken off for the reason and exactly one is put back on the line: "#x"
        // gives the reason "x" and the line "#x".
        reasons << (line.startsWith(QLatin1Char('#')) ? line.mid(1) : line);
        commented += QLatin1Char('#') + reasons.last() + QLatin1Char('\n');
    }
    const QByteArray bytes = commented.toUtf8();
    return ReplaceErrorFile([&bytes](QIODevice& out) { return out.write(bytes) == bytes.size(); }, 0, reasons);
}

void HzToPinYin::InsertRepeatWordIntoRecord(const QString& word)
{
    // A word already listed as refused gets this message in place of its old ones; otherwise it is
    // added as a new refused line.
    const QStringList messages{Text(kAlreadyStored).arg(word)};
    const int at = m_refused.IndexOf(word);
    if (at >= 0)
        m_refused.ReplaceMessages(at, messages);
    else
        RefuseLine(word, messages);
}

QStringList HzToPinYin::ErrorLines() const
{
    QStringList lines;
    // ErrorLines and ErrorMessages walk m_refused in the same order, so their entries match by
    // index.
    m_refused.ForEach([&lines](const QString& line, const QStringList&) { lines << line; });
    return lines;
}

QList<QStringList> HzToPinYin::ErrorMessages() const
{
    QList<QStringList> messages;
    m_refused.ForEach([&messages](const QString&, const QStringList& each) { messages << each; });
    return messages;
}

void HzToPinYin::ProcessResult(const WordList& words) const
{
    for (const Word& word : words)
        qDebug().noquote() << HanziOf(word) + QStringLiteral("  ") + PinyinOf(word) + QStringLiteral("  10000");
}

void HzToPinYin::PrintErrorInfo() const
{
    qDebug().noquote() << QStringLiteral("--------------------------");
    WriteErrorInfoToLog(ErrorLines());
}

void HzToPinYin::WriteErrorInfoToLog(const QStringList& lines) const
{
    for (const QString& line : lines)
        qDebug().noquote() << line;
}

// ---------------------------------------------------------------- commands

bool HzToPinYin::ConvertTxtToUwl(const std::string& text, const std::string& library)
{
    // The counts come from the handler and are printed only on success.
    int ok = 0;
    int failed = 0;
    if (!BuildLibrary(text, library, &ok, &failed))
        return false;
    std::printf("创建成功, 成功词条数目:%d, 失败词条数目:%d\n", ok, failed);
    std::fflush(stdout);
    return true;
}

// The failure of a build always leaves its reason in the error file, which
// the printed report names.
bool HzToPinYin::BuildLibrary(const std::string& text, const std::string& library, int* ok, int* failed)
{
    // An exception from the handler counts like any result other than 1: the build failed and
    // kImportFailed goes to the error file.
    try {
        WordLibHandler handler;
        std::string unused;
        if (handler.CreateWordLibrary(library, text, ok, failed, unused) == 1)
            return true;
    } catch (...) {
    }
    WriteErrorInfoToFileForShow(Text(kImportFailed));
    return false;
}

void HzToPinYin::WordText::Clear()
{
    hanzi.clear();
    pinyin.clear();
    characters = 0;
}

template <typename Hanzi, typename Pinyin>
void HzToPinYin::WordText::Add(const Hanzi& hz, const Pinyin& py)
{
    // A separator goes before every syllable but the first: Add(中, zhong) then Add(国, guo) give
    // "中国", "zhong'guo" and 2 characters.
    if (characters++)
        pinyin += '\'';
    AppendUtf8(hz, hanzi);
    AppendUtf8(py, pinyin);
}

bool HzToPinYin::ReadCompactWords(const std::string& source, int limit, CompactWords& words, bool* clean)
{
    WordText text;
    // Checked words keep their own pinyin, cut to `limit` characters; m_lineFrequency was set for
    // this line before the call.
    const auto accepted = [&](Word& word) {
        text.Clear();
        const int count = limit < 0 ? word.size() : std::min(limit, word.size());
        for (int i = 0; i < count; ++i)
            text.Add(word[i].hz, word[i].py);
        words.Add(text.hanzi, text.pinyin, m_lineFrequency);
    };
    // Quick words store only their hanzi; their pinyin is made again from the readings below.
    const auto quick = [&](const QString& line) {
        if (!QuickWord(line, limit, text))
            return false;
        words.AddDerived(text.hanzi, m_lineFrequency);
        return true;
    };
    // A plain word's pinyin is its characters' chosen readings: made again
    // when needed instead of kept for every word of a long list.
    words.SetReadings([this](std::string_view hanzi, std::string& pinyin) {
        bool first = true;
        // Plain words hold hanzi only: three UTF-8 bytes each.
        for (size_t i = 0; i + 3 <= hanzi.size(); i += 3) {
            // Each hanzi here is three UTF-8 bytes: 中 is E4 B8 AD, and (4 << 12) | (0x38 << 6) |
            // 0x2D gives U+4E2D.
            const auto byte = [&](size_t k) { return static_cast<unsigned char>(hanzi[i + k]) & 0x3Fu; };
            const ushort unit = static_cast<ushort>(((static_cast<unsigned char>(hanzi[i]) & 0x0Fu) << 12) |
                                                    (byte(1) << 6) | byte(2));
            if (!first)
                pinyin += '\'';
            first = false;
            pinyin += *ChosenReading(unit);
        }
    });
    *clean = ProcessSourceFileToMiddleFile(source, accepted, quick);
    return !words.Empty();
}

// Whitespace is skipped. A unit that is not a hanzi, or that has no chosen reading, sends the line
// to the full check, which explains the refusal.
bool HzToPinYin::QuickWord(const QString& line, int limit, WordText& text) const
{
    text.Clear();
    int characters = 0;
    for (const QChar c : line) {
        if (c.isSpace())
            continue;
        const ushort unit = c.unicode();
        if (!IsChineseLetter(unit))
            return false;
        const std::string* reading = ChosenReading(unit);
        if (!reading)
            return false;
        // Every character is checked; only the first `limit` are kept.
        if (limit < 0 || characters < limit)
            text.Add(unit, *reading);
        ++characters;
    }
    return characters >= 2;
}

// The cache has one entry per UTF-16 unit: 0 not looked up yet, -1 no reading, n > 0 the reading
// at n - 1. A single reading or a polyphone's default is chosen; a polyphone without a default has
// none.
const std::string* HzToPinYin::ChosenReading(ushort unit) const
{
    if (m_chosenAt.empty())
        m_chosenAt.assign(0x10000, 0);
    int32_t& at = m_chosenAt[unit];
    if (at == 0) {
        const QString hz(QChar{unit});
        QString reading;
        const bool found = GetPinyin(hz, reading) && (!reading.contains(QLatin1Char(',')) || GetDefaultPinYin(hz, reading));
        at = -1;
        if (found) {
            m_chosen.emplace_back();
            AppendUtf8(reading, m_chosen.back());
            at = static_cast<int32_t>(m_chosen.size());
        }
    }
    return at > 0 ? &m_chosen[static_cast<size_t>(at) - 1] : nullptr;
}

void HzToPinYin::AddCompactWords(CompactWords& words, const std::vector<bool>& kept, LibraryRebuild& rebuild)
{
    // Handed on in blocks: the lines of a big list never sit in memory whole,
    // and the words handed on make room for the library they go to.
    std::string text;
    // `kept` holds one flag per word. Text is handed on at 64 KiB and the words written so far, up
    // to i, are let go.
    for (size_t i = 0; i < words.Size(); ++i) {
        if (kept[i])
            words.AppendWorkLine(i, kWrittenCharacters, kAddedFrequency, text);
        if (text.size() >= (1 << 16)) {
            rebuild.AddLines(text);
            text.clear();
            words.ReleaseBefore(i + 1);
        }
    }
    // Hands on the last partial block, then empties `words` so its memory goes before the library
    // is written.
    rebuild.AddLines(text);
    words = CompactWords();
}

void HzToPinYin::TakeCounts(const LibraryRebuild& rebuild)
{
    m_storedWords = rebuild.WordCount();
    m_failedWords = rebuild.Failed();
}

bool HzToPinYin::CreateNewUwl(const std::string& source, const std::string& name, const std::string& author,
                              const std::string& library)
{
    // Name and author arrive in the local 8-bit encoding and are passed on as UTF-8; 1 makes the
    // library editable.
    return CreateLibrary(source, QString::fromLocal8Bit(name.c_str()).toUtf8().toStdString(),
                         QString::fromLocal8Bit(author.c_str()).toUtf8().toStdString(), 1, library);
}

bool HzToPinYin::CreateLibrary(const std::string& source, const std::string& name, const std::string& author,
                               int editable, const std::string& library)
{
    bool clean = true;
    bool built = false;
    {
        CompactWords words;
        if (!ReadCompactWords(source, -1, words, &clean)) {
            WriteErrorInfoToFileForShow();
            // No word read: refusals make this false, while a list of only skipped lines gives
            // true.
            return clean;
        }
        // With no stored words, only repeats inside the list are dropped.
        const std::vector<bool> kept = words.KeptWords({});
        const std::string target =
            library.empty() ? Utils::PathBytes(GetTmpDir() + Text(kCreatedLibraryName)) : library;
        LibraryRebuild rebuild(target);
        built = rebuild.StartNew(name, author, editable);
        if (built)
            AddCompactWords(words, kept, rebuild);
        built = built && rebuild.Write();
        if (built)
            TakeCounts(rebuild);
        m_libraryWritten = built;
    }
    // Refused lines are reported even when the library was built, and `clean` then makes the
    // result false.
    if (!m_refused.IsEmpty())
        WriteErrorInfoToFileForShow();
    else if (!built)
        WriteErrorInfoToFileForShow(Text(kImportFailed));
    return clean && built;
}

bool HzToPinYin::AppendNewWordToUwl(const std::string& source, const std::string& library)
{
    bool clean = true;
    CompactWords words;
    // Words are cut to kWordLengthLimit characters before repeats are checked.
    if (!ReadCompactWords(source, kWordLengthLimit, words, &clean)) {
        WriteErrorInfoToFileForShow();
        return clean;
    }

    // The library's words that a new word could repeat, by their
    // characters without "_".
    LibraryRebuild rebuild(library);
    std::vector<std::pair<std::string, std::string>> stored;
    if (rebuild.PreviousExists()) {
        if (!rebuild.LoadPrevious()) {
            const QString why = Text(kCannotParse).arg(Utils::PathText(library));
            qDebug().noquote() << why;
            WriteErrorInfoToFileForShow(why);
            return false;
        }
        std::string key;
        rebuild.ForEachPreviousWord([&](const tagWORDITEM* item) {
            const HZ* hz = item->hz();
            // Words holding a 0 or a surrogate unit are converted through QString and never
            // skipped by their first unit.
            const bool odd = std::any_of(hz, hz + item->hz_count(),
                                         [](HZ u) { return u == 0 || (u >= 0xD800 && u <= 0xDFFF); });
            // Most words of a large library start with a character no new
            // word starts with: they are passed over without making a key.
            if (!odd) {
                // The first unit after any leading "_" decides whether the word can match,
                // matching the keys made without "_".
                const HZ* start = std::find_if(hz, hz + item->hz_count(), [](HZ u) { return u != '_'; });
                if (start != hz + item->hz_count() && !words.MayStartWith(*start))
                    return;
            }
            key.clear();
            if (odd)
                key = QString::fromUtf16(hz, item->hz_count()).toStdString();
            else
                WordLibHandler::AppendItemWord(item, key);
            if (key.find('_') != std::string::npos)
                key.erase(std::remove(key.begin(), key.end(), '_'), key.end());
            if (words.ContainsHanzi(key))
                stored.emplace_back(key, WordLibHandler::ItemPinyin(item));
        });
        // KeptWords needs the pairs sorted by characters.
        std::sort(stored.begin(), stored.end());
    }

    bool built = false;
    {
        const std::vector<bool> kept = words.KeptWords(stored);
        // Freed before the rebuild starts, as the pairs are no longer needed.
        stored.clear();
        built = rebuild.StartFromPrevious();
        if (built)
            AddCompactWords(words, kept, rebuild);
    }
    // Any failure to build or to put the new library in place reports kImportFailed.
    if (!built || !rebuild.ReplaceKeepingBackup()) {
        WriteErrorInfoToFileForShow(Text(kImportFailed));
        return false;
    }
    m_libraryWritten = true;
    TakeCounts(rebuild);
    // Refused lines make the result false even though the library was written.
    if (!m_refused.IsEmpty()) {
        WriteErrorInfoToFileForShow();
        return false;
    }
    return clean;
}

void HzToPinYin::ConvertFileToImportFomat(const std::string& source, const std::string& destination) const
{
    QFile in;
    if (!TextOutput::OpenForReading(in, source))
        return;
    TextOutput out(destination);
    if (!out.Open())
        return;
    // Lines are handed on in blocks, not one by one.
    constexpr int kBlock = 1 << 15;
    QString text;
    QTextStream writer(&text);
    QStringList logged;
    const auto handOn = [&] {
        writer.flush();
        out.Write(text.toStdString());
        text.clear();
        // Each word's debug line, logged as its block is handed on.
        Log::DebugLines(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, logged);
        logged.clear();
    };
    TextLines lines(&in);
    QString line;
    while (lines.Next(line)) {
        ImportFormat item;
        // Over-long lines, frequencies below 1000 and words with an unknown unit are skipped
        // without a message.
        if (lines.TooLong() || !ParseOneLineToImportFormat(line, item))
            continue;
        WriteOneLineToFile(item, writer);
        logged << item.word + QLatin1Char(' ') + QString::number(item.frequency);
        if (text.size() >= kBlock)
            handOn();
    }
    // Hands on whatever is left, which may be nothing.
    handOn();
    out.Commit();
}

void HzToPinYin::ConvertUwlToTxt(const std::string& library, const std::string& text)
{
    WordLibHandler handler;
    handler.DoExport(library, text);
}

void HzToPinYin::ConvertUwlToTextWithoutHeader(const std::string& library, const std::string& text)
{
    WordLibHandler handler;
    handler.DoExportWithoutHeader(library, text);
}

bool HzToPinYin::ConverUwlToWordOnlyTxt(const std::string& library, const std::string& text) const
{
    // The words in the order and form of the word map, without building it.
    std::vector<WordLibHandler::OnlyWordEntry> entries;
    WordLibHandler handler;
    if (!handler.ListWordlibOnlyWord(library, entries)) {
        qDebug().noquote() << Text(kCannotParse).arg(Utils::PathText(library));
        return false;
    }
    TextOutput file(text);
    if (!file.Open())
        return false;
    std::string line;
    for (const WordLibHandler::OnlyWordEntry& entry : entries) {
        line.clear();
        AppendOnlyWordLine(entry.item, line);
        line += '\n';
        file.Write(line);
    }
    return file.Commit();
}

bool HzToPinYin::NeedMarkUnit(ushort unit) const
{
    // A cache by UTF-16 unit: -1 not looked up yet, 0 no, 1 the pinyin must be written.
    if (m_needMark.empty())
        m_needMark.assign(0x10000, -1);
    signed char& need = m_needMark[unit];
    if (need < 0)
        need = IsNeedMarkPinYin(QString(QChar(unit))) ? 1 : 0;
    return need == 1;
}

void HzToPinYin::AppendOnlyWordLine(const tagWORDITEM* item, std::string& line) const
{
    const HZ* hz = item->hz();
    const int count = item->hz_count();
    // Words with a 0, ",", "_" or a surrogate unit go through the map conversion, which takes out
    // "," and "_" and splits by code point.
    const bool plain = std::none_of(hz, hz + count, [](HZ u) {
        return u == 0 || u == ',' || u == '_' || (u >= 0xD800 && u <= 0xDFFF);
    });
    if (!plain) {
        // Characters the map's text handling changes: its own way.
        QMap<QString, QString> one;
        one.insert(QString::fromUtf16(hz, count), QString::fromStdString(WordLibHandler::ItemPinyin(item)));
        WordList words;
        ConvertWordItemToStruct(one, words);
        QStringList lines;
        ParseWordItemToExportFormat(words, lines);
        line += lines.value(0).toStdString();
        return;
    }
    const tagSYLLABLE* syllables = item->syllables();
    // Each hanzi in UTF-8, followed by its syllable only when the character needs marking: e.g.
    // "中zhong国" when 中 is a polyphone and 国 is not.
    for (int i = 0; i < count; ++i) {
        const HZ u = hz[i];
        Utils::AppendUTF8Unit(u, line);
        if (i < item->syllable_count() && NeedMarkUnit(u))
            line += WordLibHandler::PlainSyllableText(syllables[i]);
    }
}

void HzToPinYin::ConvertWordItemToStruct(const QMap<QString, QString>& map, WordList& words)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QString hanzi = it.key();
        hanzi.remove(QLatin1Char(',')).remove(QLatin1Char('_'));
        // value(i) gives an empty syllable when the pinyin has fewer syllables than the word has
        // characters.
        const QStringList syllables = it.value().split(QLatin1Char('\''));
        Word word;
        const QVector<uint> codes = hanzi.toUcs4();
        for (int i = 0; i < codes.size(); ++i)
            word.append({QString::fromUcs4(&codes[i], 1), syllables.value(i)});
        words.append(word);
    }
}

void HzToPinYin::ParseWordItemToExportFormat(const WordList& words, QStringList& lines) const
{
    for (const Word& word : words) {
        QString line;
        for (const ChineseCharacterAndPinyin& unit : word) {
            line += unit.hz;
            // The syllable is written only for a character that needs it and only when it is not
            // empty.
            if (IsNeedMarkPinYin(unit.hz) && !unit.py.isEmpty())
                line += unit.py;
        }
        lines.append(line);
    }
}

bool HzToPinYin::WritParseWordsToFile(const QStringList& lines, const std::string& path)
{
    TextOutput file(path);
    if (!file.Open())
        return false;
    // Each line is written followed by "\n".
    for (const QString& line : lines)
        file.Write((line + QLatin1Char('\n')).toStdString());
    return file.Commit();
}

bool HzToPinYin::MoveFileTobak(const std::string& path)
{
    // On POSIX an existing ".bak" is replaced by the rename.
    return std::rename(path.c_str(), (path + ".bak").c_str()) == 0;
}

QStringList HzToPinYin::GetWordFromMiddleFile(const std::string& library) const
{
    const QString path = WorkFiles::Path(Text(kOnlyHzFileName));
    QFile file;
    // Opening first, without following links, checks the path inside the work directory before the
    // export writes it.
    if (path.isEmpty() || !WorkDir::openNoFollow(file, path, false))
        return {};
    file.close();
    if (!ConverUwlToWordOnlyTxt(library, Utils::PathBytes(path)))
        return {};
    QFile written;
    if (!RegularFile(path).open(written))
        return {};
    QStringList lines;
    // Reads the exported file back and keeps the non-empty lines without their "\n".
    while (!written.atEnd()) {
        const QString line = QString::fromUtf8(written.readLine()).remove(QLatin1Char('\n'));
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

}  // namespace wl
