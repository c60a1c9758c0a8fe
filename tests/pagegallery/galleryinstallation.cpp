/*
 * Prepares the fake sudo and dpkg and a generated package in the cache for pictures of the
 * installation window. It can also start a second PackageInstaller whose dpkg stays held while its
 * owner lives. Prepare first waits for any earlier installation to end, then chains its steps so
 * that the first failure stops the rest. StartAnother connects the release to the owner's
 * destruction before it prepares, and returns only once dpkg has been called again.
 */
#include "galleryinstallation.h"

#include "../about/fakeinstalltools.h"
#include "packagecache.h"
#include "packageinstaller.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

namespace {

const int kWaitMs = 30000;

QByteArray package()
{
    // A hundred copies of a fixed archive header give the same bytes, and so the same PackageMd5,
    // on every run.
    return QByteArray("!<arch>\ndebian-binary   2.0\n").repeated(100);
}

bool nothingRuns()
{
    // Polls every 20 ms for at most kWaitMs (30 s). Returning false then makes Prepare fail
    // instead of hanging.
    const QDeadlineTimer bound(kWaitMs);
    while (PackageInstaller::UnderWay()) {
        if (bound.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

QString GalleryInstallation::PackageName()
{
    return QStringLiteral("fcitx-quillon_1.1.0_arm64.deb");
}

QString GalleryInstallation::PackagePath()
{
    return PackageCache::DirPath() + PackageName();
}

QString GalleryInstallation::PackageMd5()
{
    return QString::fromLatin1(QCryptographicHash::hash(package(), QCryptographicHash::Md5).toHex());
}

bool GalleryInstallation::Prepare(const QString& password)
{
    return nothingRuns() && FakeInstallTools::Install(password)
        && QStandardPaths::findExecutable(QStringLiteral("sudo")) == TestEnv::fakeBinDir() + QStringLiteral("/sudo")
        && FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"),
                                           "(正在读取数据库 ... 系统当前共安装有 1024 个文件和目录。)\n"
                                           "准备解压 .../fcitx-quillon_1.1.0_arm64.deb  ...\n"
                                           "正在解压 fcitx-quillon (1.1.0) 并覆盖 (1.0.9) ...\n",
                                           "", 0)
        && FakeInstallTools::Hold(QStringLiteral("dpkg"), "正在设置 fcitx-quillon (1.1.0) ...\n")
        && PackageCache::EnsureDir() && TestEnv::writeFile(PackagePath(), package());
}

void GalleryInstallation::HoldWhile(QObject* owner)
{
    // Nothing waits here: the owner is half gone. The next picture's
    // Prepare() waits for the end.
    QObject::connect(owner, &QObject::destroyed, [] { FakeInstallTools::Release(QStringLiteral("dpkg")); });
}

bool GalleryInstallation::StartAnother(QObject* owner)
{
    auto* other = new PackageInstaller(owner);
    other->SetPasswordProvider([](bool retry, QString& password) {
        password = QStringLiteral("gallery");
        return !retry;
    });
    HoldWhile(owner);
    if (!Prepare(QStringLiteral("gallery")))
        return false;
    // Counted before Start, so the wait below needs a dpkg call from this installation rather than
    // one left over from an earlier picture.
    const int before = FakeInstallTools::Calls(QStringLiteral("dpkg")).size();
    return other->Start(PackagePath(), PackageMd5(), QStringLiteral("uos")) && QTest::qWaitFor([before] {
        return FakeInstallTools::Calls(QStringLiteral("dpkg")).size() > before;
    }, kWaitMs);
}
