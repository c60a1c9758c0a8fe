#pragma once
// Installations for the pictures of the installation window: the fake sudo
// and dpkg of the installation tests, a package in the cache, dpkg held
// after its first lines for as long as the picture's widget lives. Each
// picture's installation begins once nothing of an earlier one runs.

#include <QObject>
#include <QString>

class GalleryInstallation {
public:
    // Once nothing of an earlier picture's installation runs: the fakes in
    // place (accepting `password`), the package in the cache; false when
    // they could not be.
    static bool Prepare(const QString& password);
    static QString PackageName();
    static QString PackagePath();
    static QString PackageMd5();
    // dpkg holds until `owner` goes; the next picture's Prepare() waits
    // until the installation has ended.
    static void HoldWhile(QObject* owner);
    // An installation another start of the programs began, under way for
    // as long as `owner` lives (its installer goes with it); false when it
    // did not start.
    static bool StartAnother(QObject* owner);
};
