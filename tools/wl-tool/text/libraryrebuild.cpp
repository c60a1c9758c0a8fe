#include "libraryrebuild.h"

#include "atomicfile.h"
#include "hztopinyin.h"
#include "utils.h"
#include "wordlibplacement.h"
#include "wordlibvalidator.h"
#include "workdir.h"
#include "writefailure.h"

#include <QDebug>

#include <cstring>
#include <memory>

namespace wl {

namespace {

bool ReplaceOnce(const uint8_t* data, int64_t size, const std::string& library, QString* error)
{
    AtomicFile out(QByteArray::fromStdString(library));
    out.setKeepBackup(true);
    if (out.open())
        out.device()->write(reinterpret_cast<const char*>(data), size);
    const bool written = out.commit();
    WriteFailure::Note(out, written);
    if (!written)
        *error = out.errorString();
    return written;
}

}  // namespace

LibraryRebuild::LibraryRebuild(std::string library) : m_library(std::move(library)) {}

bool LibraryRebuild::PreviousExists() const { return Utils::FileExists(m_library); }

bool LibraryRebuild::LoadPrevious() { return m_previous.load(m_library, 0); }

bool LibraryRebuild::StartFromPrevious()
{
    const tagWORDLIB* lib = m_previous.lib();
    if (!lib)
        return StartNew(HzToPinYin::kDefaultLibraryName, HzToPinYin::kDefaultAuthor);
    m_slot = m_handler.OpenImport(m_library, WordLibHandler::HeaderValue(lib->name),
                                  WordLibHandler::HeaderValue(lib->author), lib->editable);
    // A library the import made itself (and nothing changed since) is already
    // its own rebuild: it is taken as it is, so adding a few words does not
    // place every word again.
    const bool adopted = m_slot >= 0 && m_handler.AdoptAsImported(m_slot, m_previous);
    if (m_slot >= 0 && !adopted) {
        // The rebuilt library takes about the room of the previous one: made
        // ready at once, it grows without moving. The size the placement
        // sees, and so every byte, stays as the import makes it.
        m_handler.GetWordLibCellById(m_slot)->buffer.reserve(WordLibPlacement::LibrarySize(lib) +
                                                             WordLibHandler::IMPORT_ROOM);
        m_failed += m_handler.ImportItems(m_slot, lib);
    }
    m_previous.clear();
    return m_slot >= 0;
}

bool LibraryRebuild::StartNew(const std::string& name, const std::string& author, int editable)
{
    m_slot = m_handler.OpenImport(m_library, name, author, editable);
    return m_slot >= 0;
}

void LibraryRebuild::AddLines(std::string_view lines)
{
    if (m_slot >= 0)
        m_failed += m_handler.ImportText(m_slot, lines);
}

int LibraryRebuild::WordCount() const
{
    return m_slot >= 0 ? reinterpret_cast<const tagWORDLIB*>(Data())->word_count : 0;
}

void LibraryRebuild::RemoveDuplicates()
{
    if (m_slot < 0)
        return;
    // The removal works on a buffer of exactly the library's bytes, as if
    // it had read the library back from its file.
    m_folded = m_handler.RemoveDuplicateWordOfSlot(m_slot);
}

const uint8_t* LibraryRebuild::Data() const
{
    if (m_folded)
        return reinterpret_cast<const uint8_t*>(m_folded);
    return reinterpret_cast<const uint8_t*>(m_handler.GetWordLibCellById(m_slot)->buffer.lib());
}

int64_t LibraryRebuild::Size() const
{
    return WordLibPlacement::LibrarySize(reinterpret_cast<const tagWORDLIB*>(Data()));
}

bool LibraryRebuild::Write()
{
    return m_slot >= 0 && Utils::SaveToFile(m_library, Data(), Size());
}

bool LibraryRebuild::ReplaceKeepingBackup()
{
    if (m_slot < 0)
        return false;
    QString error;
    if (ReplaceOnce(Data(), Size(), m_library, &error))
        return true;
    Utils::ForceCreateDirectory(m_library);
    if (ReplaceOnce(Data(), Size(), m_library, &error))
        return true;
    qWarning().noquote() << error;
    return false;
}

}  // namespace wl
