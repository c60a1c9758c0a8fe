#pragma once

#include "spschememodel.h"

#include <QList>
#include <QWidget>

class SingleKey;

// A shuangpin scheme drawn as a keyboard: 27 key caps in three staggered
// rows, each showing its key, initial and up to two finals. Display only.
class SPKeyBoard : public QWidget {
    Q_OBJECT

public:
    explicit SPKeyBoard(QWidget* parent = nullptr);
    ~SPKeyBoard() override;

    // Shows a copy of `model`.
    void SetSpSchemeModel(SpSchemeModel model);
    void RefreshTheWidget();

private:
    void InitWidget();

    SpSchemeModel m_spSchemeModel;
    QList<SingleKey*> m_singleKeys;
};
