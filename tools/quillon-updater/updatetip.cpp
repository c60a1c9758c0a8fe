/*
 * Registers the tip's compiled-in resources once, builds its form and turns the four buttons into
 * two signals. Both cancel-type buttons first move the next reminder date in the new-version
 * record and then emit SignalCancel; 更新 only emits SignalUpdate.
 */
#include "updatetip.h"

#include "config.h"
#include "settingsfile.h"
#include "updatetipform.h"

#include <QDebug>
#include <QFile>
#include <QPushButton>
#include <QSettings>

// Q_INIT_RESOURCE must be expanded at global namespace.
static void initUpdaterResources()
{
    Q_INIT_RESOURCE(updater);
}

void UpdateTip::InitResources()
{
    // The function-local static runs the registration once per process, however many tips and
    // style-sheet reads call this.
    static const bool done = (initUpdaterResources(), true);
    Q_UNUSED(done);
}

QString UpdateTip::StyleSheet()
{
    InitResources();
    QFile style(QStringLiteral(":/style.qss"));
    return style.open(QIODevice::ReadOnly) ? QString::fromUtf8(style.readAll()) : QString();
}

UpdateTip::UpdateTip(QWidget* parent, UpdateTipPosition position)
    : QWidget(parent)
    , ui(new Ui_UpdateTip)
{
    Q_UNUSED(position);
    InitResources();
    ui->setupUi(this);
    connect(ui->close_button, &QPushButton::clicked, this, &UpdateTip::OnCancelButtonClicked);
    connect(ui->cancel_button, &QPushButton::clicked, this, &UpdateTip::OnCancelButtonClicked);
    connect(ui->not_display_button, &QPushButton::clicked, this, &UpdateTip::OnNotDisplayRecentClicked);
    connect(ui->update_button, &QPushButton::clicked, this, &UpdateTip::OnUpdateButtonClicked);
}

UpdateTip::~UpdateTip() = default;

bool UpdateTip::Postpone(int days, const QDate& today)
{
    SettingsFile info(Config::GetSaveNewVersionInfoPath());
    // addDays crosses month ends: seven days from the 30th of a 30-day month gives the 7th of the
    // next month.
    info.setValue(QStringLiteral("next_check_time/date"), today.addDays(days).toString(Qt::ISODate));
    if (info.save())
        return true;
    qWarning().noquote() << "new version record left as it was:" << info.errorString();
    return false;
}

void UpdateTip::OnCancelButtonClicked()
{
    // SignalCancel follows even when the record could not be written, so the tip still closes.
    Postpone(1);
    emit SignalCancel();
}

void UpdateTip::OnNotDisplayRecentClicked()
{
    Postpone(7);
    emit SignalCancel();
}

void UpdateTip::OnUpdateButtonClicked()
{
    emit SignalUpdate();
}
