#pragma once

#include "configbus.h"

// The engine notifier over the session bus.
class ConfigBusDBus : public ConfigBus
{
public:
    bool init() override;
    void uninit() override;
    void valueChanged(const QString& name, int value) override;
    void valueChanged(const QString& name, const QString& value) override;
};
