/*
 * Installs fake sudo, dpkg and rpm as shell scripts in TestEnv's fake bin directory and steers
 * them through small knob files beside them, each named after the program plus a suffix the script
 * tests with "[ -f ]". The scripts read these files on every run, so a test changes behaviour
 * between calls just by writing or removing files, and Install() puts every knob back to its
 * starting state. Results come back the same way: the fake sudo appends what it read and any leak
 * it found to files that ReceivedLines() and Leaks() read.
 */
#include "fakeinstalltools.h"

#include "testenv.h"
#include "writelimitsignal.h"

#include <QFile>

namespace {

QString fakeFile(const QString& name)
{
    return TestEnv::fakeBinDir() + QLatin1Char('/') + name;
}

// Each line read goes to sudo.received before it is checked. It is then compared with
// sudo.password, which Install() stores with a trailing newline, so it matches only when the whole
// line is the password. The fake exits 1 after the third wrong line, and file names listed by grep
// are appended to leaks.
const char* const kSudo = R"(
dir=$(dirname "$0")
[ "$1" = "-S" ] || { echo "sudo: fake expects -S" >&2; exit 90; }
shift
tries=0
while :; do
  printf '%s' "${SUDO_PROMPT:-[sudo] password for tester: }" >&2
  if ! IFS= read -r got; then
    echo "sudo: no password was provided" >&2
    exit 1
  fi
  printf '%s\n' "$got" >> "$dir/sudo.received"
  # Never name the password on a command line, not even here.
  grep -s -l -a -F -f "$dir/sudo.password" /proc/[0-9]*/cmdline /proc/[0-9]*/environ >> "$dir/leaks"
  printf '%s\n' "$got" | cmp -s - "$dir/sudo.password" && break
  tries=$((tries + 1))
  if [ "$tries" -ge 3 ]; then
    echo "sudo: 3 incorrect password attempts" >&2
    exit 1
  fi
  cat "$dir/sudo.refusal" >&2
done
if [ -f "$dir/sudo.parent" ]; then
  "$@"
  exit $?
fi
exec "$@"
)";

// One script serves every tool: $0's base name picks the knob files, so "dpkg" reads dpkg.out,
// dpkg.hold and so on. A held run polls every 50 ms. The left-running subshell keeps the tool's
// inherited output open after the tool itself exits.
const char* const kTool = R"(
dir=$(dirname "$0")
name=$(basename "$0")
[ -f "$dir/$name.out" ] && cat "$dir/$name.out"
[ -f "$dir/$name.err" ] && cat "$dir/$name.err" >&2
if [ -f "$dir/$name.hold" ]; then
  while [ -f "$dir/$name.hold" ]; do sleep 0.05; done
  [ -f "$dir/$name.later" ] && cat "$dir/$name.later"
fi
if [ -f "$dir/$name.leave" ]; then
  (while [ -f "$dir/$name.leave" ]; do sleep 0.05; done) &
fi
status=0
[ -f "$dir/$name.exit" ] && status=$(cat "$dir/$name.exit")
exit "$status"
)";

} // namespace

namespace FakeInstallTools {

bool Install(const QString& password)
{
    // The installer answers sudo through a pipe, in a process that ignores
    // SIGPIPE as every program does: an answer sudo is no longer there to
    // read fails instead of ending the process.
    WriteLimitSignal::Ignore();
    // The && chain stops at the first write that fails and returns false, leaving the later knobs
    // as they were.
    return TestEnv::installFakeProgram(QStringLiteral("sudo"), QString::fromUtf8(kSudo))
        && TestEnv::installFakeProgram(QStringLiteral("dpkg"), QString::fromUtf8(kTool))
        && TestEnv::installFakeProgram(QStringLiteral("rpm"), QString::fromUtf8(kTool))
        && TestEnv::writeFile(fakeFile(QStringLiteral("sudo.password")), password.toUtf8() + '\n')
        && SetRefusalText(QStringLiteral("对不起，请重试。\n").toUtf8())
        && TestEnv::writeFile(fakeFile(QStringLiteral("sudo.received")), QByteArray())
        && TestEnv::writeFile(fakeFile(QStringLiteral("leaks")), QByteArray())
        && SetToolOutput(QStringLiteral("dpkg"), QByteArray(), QByteArray(), 0)
        && SetToolOutput(QStringLiteral("rpm"), QByteArray(), QByteArray(), 0)
        && Release(QStringLiteral("dpkg")) && Release(QStringLiteral("rpm"))
        && EndLeftRunning(QStringLiteral("dpkg")) && SetSudoStaysParent(false);
}

bool SetSudoStaysParent(bool parent)
{
    const QString knob = fakeFile(QStringLiteral("sudo.parent"));
    // Returns true when the knob is already absent, so calling this with false twice still
    // succeeds.
    return parent ? TestEnv::writeFile(knob, QByteArray()) : !QFile::exists(knob) || QFile::remove(knob);
}

bool LeaveRunning(const QString& tool)
{
    return TestEnv::writeFile(fakeFile(tool + QStringLiteral(".leave")), QByteArray());
}

bool EndLeftRunning(const QString& tool)
{
    const QString leave = fakeFile(tool + QStringLiteral(".leave"));
    // Removing the file ends the background loop within about 50 ms.
    return !QFile::exists(leave) || QFile::remove(leave);
}

bool Hold(const QString& tool, const QByteArray& laterOutput)
{
    // The later output is written before the hold file, so a fake that sees the hold lifted always
    // finds its later text in place.
    return TestEnv::writeFile(fakeFile(tool + QStringLiteral(".later")), laterOutput)
        && TestEnv::writeFile(fakeFile(tool + QStringLiteral(".hold")), QByteArray());
}

bool Release(const QString& tool)
{
    const QString hold = fakeFile(tool + QStringLiteral(".hold"));
    // Removing the hold file lets a waiting fake print its later output and exit.
    return !QFile::exists(hold) || QFile::remove(hold);
}

bool SetRefusalText(const QByteArray& text)
{
    return TestEnv::writeFile(fakeFile(QStringLiteral("sudo.refusal")), text);
}

bool SetToolOutput(const QString& tool, const QByteArray& standardOutput, const QByteArray& standardError,
                   int exitStatus)
{
    // The status is stored as decimal text because the script passes it unchanged to "exit".
    return TestEnv::writeFile(fakeFile(tool + QStringLiteral(".out")), standardOutput)
        && TestEnv::writeFile(fakeFile(tool + QStringLiteral(".err")), standardError)
        && TestEnv::writeFile(fakeFile(tool + QStringLiteral(".exit")), QByteArray::number(exitStatus));
}

QByteArray SettingUpOutput()
{
    return QStringLiteral("正在设置 quillon (1.1.0) ...\n").toUtf8();
}

QByteArray ScriptFailureError()
{
    return QStringLiteral("dpkg: 处理软件包 quillon (--configure)时出错：\n"
                          " 已安装 quillon 软件包 post-installation 脚本 子进程返回错误状态 1\n"
                          "在处理时有错误发生：\n"
                          " quillon\n")
        .toUtf8();
}

QStringList ReceivedLines()
{
    // The trailing newline is dropped so that split gives no empty last entry, and an empty file
    // gives an empty list rather than one empty line.
    QString text = QString::fromUtf8(TestEnv::readFile(fakeFile(QStringLiteral("sudo.received"))));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QByteArray Leaks()
{
    return TestEnv::readFile(fakeFile(QStringLiteral("leaks")));
}

QList<QStringList> Calls(const QString& program)
{
    QList<QStringList> calls;
    for (const FakeCall& call : TestEnv::fakeCalls(program))
        calls << call.args;
    return calls;
}

} // namespace FakeInstallTools
