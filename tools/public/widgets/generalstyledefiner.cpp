/*
 * Supplies the shared border rule and the application style sheet, which is read from the
 * library's resources after registering them.
 */
#include "generalstyledefiner.h"

#include <QFile>

QString GeneralStyleDefiner::BorderStyle()
{
    return QStringLiteral(" border : 1px solid rgb(51, 153, 214); ");
}

void GeneralStyleDefiner::InitResources()
{
    // A function-local static is initialized once, even across threads, so the resources are
    // registered only on the first call.
    static const bool registered = [] {
        Q_INIT_RESOURCE(quillon_widgets);
        return true;
    }();
    Q_UNUSED(registered);
}

QString GeneralStyleDefiner::ApplicationStyleSheet()
{
    InitResources();
    QFile file(QStringLiteral(":/feedback/basicstyle.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}
