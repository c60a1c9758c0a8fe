#include "workfiles.h"

#include "workdir.h"

#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>
#include <unistd.h>

namespace wl {

namespace {

// What a run leaves for a look afterwards, under these names.
const char* const kKeptNames[] = {"wordlib_middle_file.txt", "wordlib_only_hz.txt", "tessel_middle.txt",
                                  "tmp_user.uwl"};

QSet<QString>& Used()
{
    static QSet<QString> names;
    return names;
}

}  // namespace

QString WorkFiles::Suffix()
{
    static const QString suffix = [] {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        QString text = QStringLiteral(".");
        for (int i = 0; i < 16; ++i)
            text += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
        return text;
    }();
    return suffix;
}

QString WorkFiles::Path(const QString& name)
{
    WorkDir work;
    if (!work.ensure()) {
        qWarning().noquote() << work.errorString();
        return QString();
    }
    Used().insert(name);
    return work.filePath(name + Suffix());
}

void WorkFiles::Finish()
{
    WorkDir work;
    for (const QString& name : qAsConst(Used())) {
        const QByteArray mine = QFile::encodeName(work.filePath(name + Suffix()));
        bool kept = false;
        for (const char* keptName : kKeptNames)
            kept = kept || name == QLatin1String(keptName);
        // rename() replaces whatever has the name, a planted link included,
        // without following it.
        if (!kept || std::rename(mine.constData(), QFile::encodeName(work.filePath(name)).constData()) != 0)
            ::unlink(mine.constData());
    }
    Used().clear();
}

}  // namespace wl
