#pragma once
// An X display of the test's own (Xvfb) for a program that needs a real
// display, for instance one the test then takes away from under it. Xvfb
// picks a free display number itself and says it (-displayfd): no number is
// guessed. Works for the superuser and for any other user.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();  // a display still running is killed
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts Xvfb and waits until it takes connections; false (with
    // errorString()) when it did not.
    bool start();
    // ":N"
    QString name() const { return m_name; }
    // `base` for a Qt program on this display.
    QProcessEnvironment environment(const QProcessEnvironment& base) const;
    // The display goes at once, as a crashed X server does.
    bool kill();
    QString errorString() const { return m_error; }

private:
    QProcess m_server;
    QString m_name;
    QString m_error;
};
