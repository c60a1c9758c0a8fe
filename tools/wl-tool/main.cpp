#include "commandline.h"
#include "log.h"

#include <QtGlobal>

#include <cstdlib>

int main(int argc, char* argv[])
{
    qInstallMessageHandler(wl::Log::LogConfig);
    std::vector<std::string> args(argv, argv + argc);
    std::exit(CommandLine(std::move(args)).Run());
}
