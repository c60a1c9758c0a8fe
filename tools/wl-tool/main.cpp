#include "commandline.h"
#include "hztopinyin.h"
#include "log.h"

#include <QtGlobal>

#include <cstdlib>

int main(int argc, char* argv[])
{
    qInstallMessageHandler(wl::Log::LogConfig);
    wl::HzToPinYin converter;
    std::vector<std::string> args(argv, argv + argc);
    std::exit(CommandLine(std::move(args), converter).Run());
}
