#pragma once
// Gives the settings tool a ProgramHand when a test starts it with
//   QT_PLUGIN_PATH=<the directory holding "generic/"> QT_QPA_GENERIC_PLUGINS=quillonhand
// Qt makes the hand as the application starts, before any window; the
// program itself knows nothing of it.

#include <QGenericPlugin>

class ProgramHandPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "programhand.json")
public:
    QObject* create(const QString& name, const QString& spec) override;
};
