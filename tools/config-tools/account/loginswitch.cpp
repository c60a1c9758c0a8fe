#include "loginswitch.h"

#include "config.h"

namespace {

bool Switch(int login, QString* why)
{
    Config* config = Config::Instance();
    // A typed domain the store refuses is said by the store and keeps no
    // file from being written: only a file left as it was stops the switch.
    config->SaveConfig();
    *why = config->SaveFailure();
    if (!why->isEmpty())
        return false;
    if (!Config::SetIsLogin(login)) {
        *why = config->SaveFailure();
        return false;
    }
    config->LoadConfig();
    return true;
}

} // namespace

bool LoginSwitch::LogOut(QString* why)
{
    return Switch(0, why);
}

bool LoginSwitch::LogIn(QString* why)
{
    return Switch(1, why);
}
