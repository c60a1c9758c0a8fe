#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets (or unsets, for a null value) an environment variable for one scope,
// and puts back what was there when the scope ends.
class EnvOverride {
public:
    EnvOverride(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Only puts back, at the end of the scope, what is there now.
    explicit EnvOverride(const char* name) : EnvOverride(name, qgetenv(name)) {}
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};
