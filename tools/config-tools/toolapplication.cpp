#include "toolapplication.h"

#include "generalstyledefiner.h"

#include <QApplication>
#include <QTranslator>

void ToolApplication::PrepareAttributes()
{
    // Every page is drawn in memory; none uses OpenGL. Left to itself Qt on X
    // chooses the window's visual through GLX, which loads the system's GL
    // driver: tens of MiB and most of the time until the window shows.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
}

void ToolApplication::ApplyLook(QApplication& app)
{
    GeneralStyleDefiner::InitResources();
    const QString style = GeneralStyleDefiner::ApplicationStyleSheet();
    if (!style.isEmpty())
        app.setStyleSheet(style);
}

void ToolApplication::InstallQtTranslation(QApplication& app)
{
    // Lives until the process ends.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral(":/qt_zh_CN.qm")))
        app.installTranslator(translator);
    else
        delete translator;
}
