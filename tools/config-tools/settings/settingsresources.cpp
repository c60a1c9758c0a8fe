#include "settingsresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be expanded at global namespace.
static void registerSettingsResources()
{
    Q_INIT_RESOURCE(settings);
}

void InitSettingsResources()
{
    static const bool registered = [] {
        registerSettingsResources();
        return true;
    }();
    Q_UNUSED(registered);
}
