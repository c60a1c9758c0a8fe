#pragma once

#include "customize_qwidget.h"

class QComboBox;

// Stands in for the shuangpin scheme manager until its keyboard view and
// editor are built: it lists the schemes and marks the one in use.
class SPSchemeViewDlg : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit SPSchemeViewDlg(QWidget* parent = nullptr);
    ~SPSchemeViewDlg() override;

    // Fills the scheme list again and selects the scheme in use.
    void RefreshTheSchemeList();

private:
    QComboBox* m_schemes = nullptr;
};
