#pragma once

#include <QDate>
#include <QWidget>

#include <memory>

class Ui_UpdateTip;

// Where the update tip is shown, from the command line: 0 centred on the
// desktop, any other value the bottom-right corner.
using UpdateTipPosition = int;

// The small tip that announces a new package: "更新" asks for the update,
// "取消" and the close button put the reminder off by one day, "近7天不显示"
// by seven days (the daemon checks again from that date on).
class UpdateTip : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 426;
    static constexpr int kHeight = 310;

    UpdateTip(QWidget* parent, UpdateTipPosition position);
    ~UpdateTip() override;

    // The updater's style sheet and pictures (a static library's resources
    // are not registered by themselves).
    static void InitResources();
    // The updater's application style sheet (":/style.qss"); "" when the
    // resource cannot be read.
    static QString StyleSheet();

    // Writes [next_check_time] "date" (yyyy-MM-dd) of "new_version_info.ini"
    // as `today` + `days`, keeping the file's other keys. False when the
    // file cannot be written.
    static bool Postpone(int days, const QDate& today = QDate::currentDate());

signals:
    void SignalCancel();
    void SignalUpdate();

public slots:
    void OnCancelButtonClicked();
    void OnUpdateButtonClicked();
    void OnNotDisplayRecentClicked();

private:
    std::unique_ptr<Ui_UpdateTip> ui;
};
