/*
 * Starts two desktop programs detached, each with an argument list. The fcitx tool is taken only
 * from a fixed path, held in one function-local string that test builds may replace. The URL
 * opener is looked up on PATH first and then in /usr/bin. Each start returns false when the
 * program is missing or cannot be launched, and only the fcitx tool also shows a warning box.
 */
#include "desktopprograms.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace {

const char kFcitxConfigTool[] = "/usr/bin/fcitx-configtool";
const char kUrlOpener[] = "xdg-open";
const char kInstalledDir[] = "/usr/bin";

// A function-local static, so the getter and the test setter share one string, and it is built on
// first use.
QString& fcitxConfigToolPath()
{
    static QString path = QString::fromLatin1(kFcitxConfigTool);
    return path;
}

QString findProgram(const char* name)
{
    const QString program = QString::fromLatin1(name);
    const QString onPath = QStandardPaths::findExecutable(program);
    if (!onPath.isEmpty())
        return onPath;
    // Second lookup searches only /usr/bin, for sessions whose PATH lacks it; an empty result
    // means "not found".
    return QStandardPaths::findExecutable(program, {QString::fromLatin1(kInstalledDir)});
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    // An empty path, meaning the lookup failed, returns false before QProcess is asked to start
    // anything.
    return !program.isEmpty() && QProcess::startDetached(program, arguments);
}

} // namespace

QString DesktopPrograms::FcitxConfigToolPath()
{
    return fcitxConfigToolPath();
}

#ifdef QUILLON_TESTING
void DesktopPrograms::SetFcitxConfigToolPathForTesting(const QString& path)
{
    fcitxConfigToolPath() = path;
}
#endif

bool DesktopPrograms::StartFcitxConfigTool(QWidget* parent)
{
    const QString program = FcitxConfigToolPath();
    // A missing file and a failed start both fall through to the same warning box and a false
    // result.
    if (QFileInfo::exists(program) && startDetached(program, {}))
        return true;
    QMessageBox::warning(parent, QStringLiteral("警告"), QStringLiteral("fcitx配置工具不存在！"), QMessageBox::Ok);
    return false;
}

bool DesktopPrograms::OpenUrl(const QUrl& url)
{
    // Invalid or empty URLs are rejected without starting any process.
    if (!url.isValid() || url.isEmpty())
        return false;
    // FullyEncoded percent-encodes spaces and non-ASCII, so the URL stays a single argument.
    return startDetached(findProgram(kUrlOpener), {url.toString(QUrl::FullyEncoded)});
}
