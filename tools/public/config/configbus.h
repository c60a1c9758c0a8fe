#pragma once

#include <QString>

// Notifier of the input engine: every setting the engine must hear of goes
// through the one instance of the process.
class ConfigBus
{
public:
    // The settings tool and the updater hand the candidate panel's font size
    // ("skinfont") to the panel directly; the daemon announces it to the
    // engine like any other setting. Chosen once at start-up, before any
    // worker thread exists.
    enum class Variant { SettingsTool, Daemon };

    virtual ~ConfigBus();
    virtual bool init() = 0;
    virtual void uninit() = 0;
    virtual void valueChanged(const QString& name, int value) = 0;
    virtual void valueChanged(const QString& name, const QString& value) = 0;

    static ConfigBus* instance();

    static void SetVariant(Variant variant);
    static Variant variant();

protected:
    static ConfigBus* s_instance;
};
