#include "commandline.h"
#include "hztopinyin.h"
#include "log.h"
#include "workfiles.h"
#include "writelimitsignal.h"

#include <QtGlobal>

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char* argv[])
{
    WriteLimitSignal::Ignore();
#ifdef __GLIBC__
    // Large blocks (a word list's pieces, a library) go straight back to the
    // system when freed, so that memory let go between the steps of a
    // command is not still held while the next step builds a library. The
    // small ones stay with the process: handing the top of the heap back
    // after every burst of lines only costs page faults when it is taken
    // again.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
#endif
    qInstallMessageHandler(wl::Log::LogConfig);
    wl::HzToPinYin converter;
    std::vector<std::string> args(argv, argv + argc);
    int status = 0;
    {
        CommandLine command(std::move(args), converter);
        status = command.Run();
        wl::WorkFiles::Finish();
    }
    std::exit(status);
}
