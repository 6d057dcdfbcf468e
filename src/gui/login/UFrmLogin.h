#pragma once

#include <QScopedPointer>
#include <QWidget>

#include <functional>

class TDM;

namespace Ui {
class TFrmLogin;
}

// The first window of the program: signs the clerk in as a cloud user of one
// tenant (account, mobile number, password) and can remember the account and
// the mobile number in Params.ini. A successful sign-in hides it for good and
// runs the main window modally.
class TFrmLogin final : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmLogin(TDM &dm, QWidget *parent = nullptr);
    ~TFrmLogin() override;

    // Runs at every show: the caption, the remembered values, an empty
    // password box.
    void FormShow();
    // The click of the sign-in picture Image1 or of its caption Label1.
    void Image1Click();
    // The exit confirmation: true only when the clerk answered OK.
    bool FormCloseQuery();

    // What a successful sign-in runs once this window is hidden: by default
    // the main window, created, shown modally and freed (runMainWindow). It
    // returns only when the application is ending. Tests replace it.
    std::function<void(TDM &)> mainWindowRunner;
    static void runMainWindow(TDM &dm);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDM &m_dm;
    QScopedPointer<Ui::TFrmLogin> m_ui;
};
