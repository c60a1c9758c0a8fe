#include "writefailure.h"

#include "corereasontext.h"

namespace wl {

namespace {

struct Noted {
    AtomicFile::Reason reason = AtomicFile::Reason::None;
    QString path;
};

// The tool runs one command on one thread.
Noted& Last()
{
    static Noted noted;
    return noted;
}

}  // namespace

void WriteFailure::Note(const AtomicFile& out, bool written)
{
    Last() = written ? Noted() : Noted{out.reason(), out.reasonPath()};
}

QString WriteFailure::Text()
{
    return CoreReasonText::Replace(Last().reason, Last().path);
}

}  // namespace wl
