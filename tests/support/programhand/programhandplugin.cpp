/*
 * Qt's generic-plugin factory: it makes a ProgramHand only for the key "quillonhand".
 */
#include "programhandplugin.h"

#include "programhand.h"

QObject* ProgramHandPlugin::create(const QString& name, const QString& spec)
{
    Q_UNUSED(spec);
    if (name != QLatin1String("quillonhand"))
        return nullptr;
    return new ProgramHand;
}
