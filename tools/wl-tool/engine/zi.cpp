/*
 * Forwards the character check to WordLibHandler, which does the work.
 */
#include "zi.h"

#include "wordlibhandler.h"

namespace wl {

int Zi::IsAllCanInLibrary(const HZ* hz, int count)
{
    return WordLibHandler::IsAllCanInLibrary(hz, count);
}

}  // namespace wl
