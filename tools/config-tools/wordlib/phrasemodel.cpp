/*
 * Reads, parses and writes the custom phrase list. LoadPhraseFromFile reads the working file, or
 * the seed file when there is no working file. The bytes are decoded by their byte-order mark or
 * as UTF-8, and SplitEntries groups the lines into entries. ParsePhraseToCell then turns each
 * entry into a PHRASE keyed by its entry index, cutting long content and marking repeats. The
 * dialogs change m_phrases in place through GetParsedPhrase. WritePhrases encodes the phrases not
 * in state 2 and replaces the target through AtomicFile, but it refuses while the last read has
 * failed.
 */
#include "phrasemodel.h"

#include "atomicfile.h"
#include "corereasontext.h"
#include "phrasevalidator.h"
#include "regularfile.h"
#include "utils.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

// Created by the first Instance() call.
PhraseModel* PhraseModel::m_instance = nullptr;

namespace {

constexpr int kMaxContentLength = 100;
const QLatin1Char kEquals('=');

} // namespace

PhraseModel* PhraseModel::Instance()
{
    if (!m_instance)
        m_instance = new PhraseModel;
    return m_instance;
}

PhraseModel::PhraseModel()
{
    Init();
}

void PhraseModel::Init()
{
    LoadPhraseFromFile();
}

bool PhraseModel::LoadPhraseFromFile()
{
    m_rawEntries.clear();
    m_phrases.clear();
    m_error.clear();
    // ParsePhraseToCell still runs after a failed read. With no entries it leaves the list empty,
    // and m_readFailed then stops WritePhrases from saving.
    m_readFailed = !ParsePhraseFile();
    ParsePhraseToCell(m_rawEntries);
    return !m_readFailed;
}

bool PhraseModel::ParsePhraseFile()
{
    QString path = Utils::GetPhraseFilePath();
    // The installed phrases seed the user's list until the user saves one.
    if (!QFileInfo::exists(path))
        path = Utils::GetPhraseSeedFilePath();
    // Having no file at all is not a failure: the model is just empty and may be saved.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    // Never waited on: a FIFO or a device in the file's place is refused
    // with what stands there.
    const RegularFile file(path);
    QByteArray bytes;
    if (!file.readAll(&bytes)) {
        // When something stands at the path, the reason comes from what was found there; otherwise
        // the message names only the path.
        m_error = file.occupied()
            ? QStringLiteral("无法读取短语文件：%1").arg(CoreReasonText::Open(file.found(), path))
            : QStringLiteral("无法读取短语文件%1").arg(path);
        return false;
    }
    QString text;
    QString why;
    if (!DecodePhraseText(bytes, &text, &why)) {
        m_error = QStringLiteral("无法读取短语文件%1：%2").arg(path, why);
        return false;
    }
    m_rawEntries = SplitEntries(text);
    return true;
}

bool PhraseModel::DecodePhraseText(const QByteArray& bytes, QString* text, QString* error)
{
    // A byte-order mark names the encoding; without one the file is UTF-8,
    // whatever the locale, since every writer of the file writes UTF-8.
    QTextCodec* codec = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForName("UTF-8"));
    QTextCodec::ConverterState state;
    *text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0) {
        *error = QStringLiteral("文件不是UTF-8编码的文本");
        text->clear();
        return false;
    }
    // Drops a leading U+FEFF if the decoder kept it, so that it never becomes part of the first
    // abbreviation.
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return true;
}

QStringList PhraseModel::SplitEntries(const QString& text)
{
    // Lines with more than one '=' are dropped. A line with one '=' starts a new entry once the
    // entry being built already has an '='. Other lines are added to the current entry after a
    // line feed. For example, "a=x", "y", "b=z" give the entries "a=x\ny" and "b=z".
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // the line feed ending the last line
    QStringList entries;
    QString growing;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int equals = line.count(kEquals);
        if (equals > 1)
            continue;
        // Blank lines between entries are skipped. A blank line after an entry has begun is kept
        // as part of that entry's content.
        if (line.isEmpty() && growing.isEmpty())
            continue;
        if (equals == 1 && growing.contains(kEquals)) {
            entries.append(growing);
            growing = line;
        } else if (equals == 0 || !growing.isEmpty()) {
            growing += QLatin1Char('\n') + line;
        } else {
            growing = line;
        }
    }
    if (!growing.isEmpty())
        entries.append(growing);
    return entries;
}

void PhraseModel::ParsePhraseToCell(const QStringList& entries)
{
    m_phrases.clear();
    // Keys are entry indexes, so an entry dropped here leaves a gap in the keys, and the keys stay
    // in file order.
    for (int key = 0; key < entries.size(); ++key) {
        const QString& entry = entries.at(key);
        const int equals = entry.indexOf(kEquals);
        if (equals < 0)
            continue;
        PHRASE phrase;
        phrase.content = entry.mid(equals + 1);
        // Only one trailing line feed is cut. It comes from a blank line at the end of the entry,
        // as in "a=x" followed by "".
        if (phrase.content.endsWith(QLatin1Char('\n')))
            phrase.content.chop(1);
        if (phrase.content.isEmpty())
            continue;
        if (!ParsePhraseAbbrAndPosition(entry.left(equals), phrase.abbr, phrase.position))
            continue;
        MakePhraseSuitStandard(phrase);
        // Repeats are checked only against the phrases inserted so far. The first of two equal
        // entries stays listed, and each later copy gets state 2.
        m_phrases.insert(key, phrase);
    }
}

bool PhraseModel::ParsePhraseAbbrAndPosition(const QString& head, QString& abbr, int& position)
{
    // "ab[3]" gives the abbreviation "ab" with position 3. "ab" and "ab[x]" both give position 0.
    const int bracket = head.indexOf(QLatin1Char('['));
    if (bracket < 0) {
        abbr = head;
        position = 0;
    } else {
        abbr = head.left(bracket);
        position = GetPhraseDisplayPosition(head.mid(bracket));
    }
    return VerifyAbbr(abbr);
}

int PhraseModel::GetPhraseDisplayPosition(const QString& text)
{
    const int open = text.indexOf(QLatin1Char('['));
    const int close = text.indexOf(QLatin1Char(']'));
    if (open < 0 || close < 0)
        return 0;
    return text.mid(open + 1, close - open - 1).toInt();  // 0 when not a number
}

bool PhraseModel::VerifyAbbr(const QString& abbr)
{
    QString unused;
    return PhraseValidator::IsValidAbbr(abbr, unused);
}

bool PhraseModel::IsEnglishChar(QChar ch)
{
    return PhraseValidator::IsEnglishChar(ch);
}

void PhraseModel::MakePhraseSuitStandard(PHRASE& phrase)
{
    // Content longer than 100 characters is cut to 100 and marked state 1. A repeat, found next,
    // sets state 2 instead.
    if (phrase.content.size() > kMaxContentLength) {
        phrase.content.truncate(kMaxContentLength);
        phrase.state = 1;
    }
    if (IsRepeat(phrase.abbr, phrase.content, -1))
        phrase.state = 2;
}

// key is the one entry left out of the comparison, so an edited phrase is not its own repeat; -1
// compares against every entry. Phrases in state 2 are compared as well.
bool PhraseModel::IsRepeat(const QString& abbr, const QString& content, int key) const
{
    for (auto it = m_phrases.cbegin(); it != m_phrases.cend(); ++it) {
        if (it.key() != key && it->abbr == abbr && it->content == content)
            return true;
    }
    return false;
}

int PhraseModel::FindListedPhrase(const QString& abbr, const QString& content) const
{
    for (auto it = m_phrases.cbegin(); it != m_phrases.cend(); ++it) {
        if (it->state != 2 && it->abbr == abbr && it->content == content)
            return it.key();
    }
    return -1;
}

QString PhraseModel::TransformPhraseToLine(const PHRASE& phrase)
{
    QString line = phrase.abbr;
    // Positions outside 1 to 9, such as 0, are written without a bracket and read back as 0.
    // Position 3 gives "ab[3]=hi".
    if (phrase.position >= 1 && phrase.position <= 9)
        line += QStringLiteral("[%1]").arg(phrase.position);
    return line + kEquals + phrase.content;
}

QByteArray PhraseModel::EncodePhrases() const
{
    // The UTF-8 byte-order mark, which DecodePhraseText recognises on the next read.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const PHRASE& phrase : m_phrases) {
        if (phrase.state != 2)
            bytes += (TransformPhraseToLine(phrase) + QLatin1Char('\n')).toUtf8();
    }
    return bytes;
}

bool PhraseModel::SavePhraseToFile()
{
    return WritePhrases(Utils::GetPhraseFilePath(), true);
}

bool PhraseModel::SavePhraseToRealFile()
{
    return WritePhrases(Utils::GetRealPhraseFilePath(), false);
}

bool PhraseModel::WritePhrases(const QString& path, bool keepBackup)
{
    if (m_readFailed) {
        // m_error still names the file that could not be read.
        return false;
    }
    // Creates the file's folder first, in case it does not exist yet.
    Utils::MakeDir(QFileInfo(path).absolutePath());
    AtomicFile out(path);
    out.setKeepBackup(keepBackup);
    // A write the disk does not take in full makes the commit fail.
    if (!out.open() || (out.device()->write(EncodePhrases()), !out.commit())) {
        Utils::WriteLogToFile(out.errorString());
        m_error = QStringLiteral("短语文件保存失败，原文件未改动：%1")
                      .arg(CoreReasonText::Replace(out.reason(), out.reasonPath()));
        return false;
    }
    // A successful save clears any earlier error, so LastError() reflects this save.
    m_error.clear();
    return true;
}
