#include "configbus.h"

#include "configbusdbus.h"

#include <atomic>

ConfigBus* ConfigBus::s_instance = nullptr;

namespace {
std::atomic<ConfigBus::Variant> g_variant{ConfigBus::Variant::SettingsTool};
}

ConfigBus::~ConfigBus() = default;

ConfigBus* ConfigBus::instance()
{
    // A function-local static, so a first call from a worker thread is safe
    // too; the notifier lives until the process ends.
    static ConfigBus* const bus = [] {
        s_instance = new ConfigBusDBus();
        return s_instance;
    }();
    return bus;
}

void ConfigBus::SetVariant(Variant variant)
{
    g_variant.store(variant);
}

ConfigBus::Variant ConfigBus::variant()
{
    return g_variant.load();
}
