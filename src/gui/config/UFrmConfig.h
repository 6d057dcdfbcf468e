#pragma once

#include "gui/main/UFrmBase.h"

#include <QScopedPointer>
#include <QString>

#include <functional>

class QFileDialog;
class QShowEvent;
class TDM;

namespace Ui {
class TFrmConfig;
}

// "考勤机配置": chooses the kind of time clock and where its database is,
// tests the connection, prepares the punch table, picks the cloud punch point
// and saves all of it to Params.ini and the data module.
//
// The device type and the punch point reach the data module as soon as the
// clerk picks them; everything else only when saving.
class TFrmConfig final : public TFrmBase
{
    Q_OBJECT

public:
    explicit TFrmConfig(TDM &dm, QWidget *parent = nullptr);
    ~TFrmConfig() override;

    // Event handlers, named after the control and its event.
    void FormCreate();      // fills the edits from Params.ini
    void FormShow();        // punch-point list, device type, control states
    void ComboBox2Change(); // a device type was chosen
    void ComboBox1Change(); // a punch point was chosen
    void btnDirClick();     // "打开"
    void btnFindClick();    // "测试数据库连接"
    void BitBtn1Click();    // "初始化"
    void btnSaveClick();    // "保存[&S]"
    void btnExtClick();     // "退出[&X]"

    // Asks for the Access file; returns its full path, or an empty text when
    // the clerk cancelled. Shows dlgOpen1 unless replaced.
    std::function<QString()> filePicker;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString pickFileWithDialog();

    TDM &m_dm;
    QScopedPointer<Ui::TFrmConfig> m_ui;
    QFileDialog *m_dlgOpen1 = nullptr;
};
