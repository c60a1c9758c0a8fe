#include "commandline.h"
#include "hztopinyin.h"
#include "log.h"
#include "workfiles.h"

#include <QtGlobal>

#include <cstdlib>

int main(int argc, char* argv[])
{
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
