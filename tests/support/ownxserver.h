#pragma once
// An X server of the test's own (Xvfb), for a program under test on Qt's
// xcb platform where the offscreen one cannot show the fault: a logout
// through a session manager, a display that goes away.
//
//   OwnXServer x;
//   QVERIFY(x.start());
//   program.start(path, args, x.environment());
//   ...
//   QVERIFY(x.kill());   // the display goes, as when its server crashes
//
// The server picks a free display number itself and says which (-displayfd)
// and listens on the abstract socket only: no number is guessed, and
// nothing in /tmp (the place of the usual socket and lock files, which
// another user may have made first) stands in its way, whether the test
// runs as root or as an ordinary user.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

class OwnXServer {
public:
    OwnXServer();
    ~OwnXServer();  // a server still running is ended
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // Starts the server and waits until it takes clients; false (with the
    // reason logged) when it did not come up.
    bool start();
    // ":N" once started.
    QString display() const { return m_display; }
    // `env` for a program on this display: DISPLAY, and Qt's xcb platform.
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const;
    // Ends the server at once (SIGKILL), as a crash does and as the end of a
    // session without a session manager does for its programs; true once it
    // is gone.
    bool kill();

private:
    std::unique_ptr<QProcess> m_server;
    QString m_display;
};
