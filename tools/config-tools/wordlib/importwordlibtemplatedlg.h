#pragma once

#include "customize_qwidget.h"

#include <memory>

class Ui_ImportWordlibTemplateDlg;

// Shows an example of the text format that "文本导入" reads.
class ImportWordlibTemplateDlg : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit ImportWordlibTemplateDlg(QWidget* parent = nullptr);
    ~ImportWordlibTemplateDlg() override;

public slots:
    void SetTemplateText(QString text);

private:
    std::unique_ptr<Ui_ImportWordlibTemplateDlg> ui;
};
