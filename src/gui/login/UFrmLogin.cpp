/*
 * Signs the clerk in. The constructor styles the fixed-size, centred window and sends three things
 * to Image1Click: a click on Image1, a click on Label1, and Enter in the password box. Every show
 * that is not spontaneous refills the remembered account and mobile number through FormShow and
 * empties the password box. Image1Click checks the three entries and hashes the password. It then
 * stores the remember choice and authenticates. On success it hides the window and hands control
 * to mainWindowRunner. Closing asks for confirmation and then requests termination of the
 * application.
 */
#include "gui/login/UFrmLogin.h"

#include "core/login/SignIn.h"
#include "core/messages/AppErrors.h"
#include "core/messages/MessageBoxes.h"
#include "core/messages/UMsgConst.h"
#include "core/program/AppShutdown.h"
#include "core/settings/AppPaths.h"
#include "core/settings/Errors.h"
#include "core/settings/ParamsIni.h"
#include "core/settings/Log.h"
#include "gui/main/GuiClicks.h"
#include "gui/main/GuiResources.h"
#include "gui/main/UFrmMain.h"
#include "ui_UFrmLogin.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>

#include <memory>

// mainWindowRunner starts as runMainWindow, so unless a test replaces it, a successful sign-in
// opens the real main window.
TFrmLogin::TFrmLogin(TDM &dm, QWidget *parent)
    : QWidget(parent)
    , mainWindowRunner(&TFrmLogin::runMainWindow)
    , m_dm(dm)
    , m_ui(new Ui::TFrmLogin)
{
    // Registered before setupUi so that the pictures the form names can be found.
    InitGuiResources();
    m_ui->setupUi(this);

    // A window with a close box only and a fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // Freezes the size the form was designed with, so the clerk cannot resize the window.
    setFixedSize(size());
    // The window is centred in the primary screen's available area; for example, 400 x 300 on an
    // area centred at (960, 520) moves to (760, 370). Without a primary screen it keeps its
    // default place.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(13);
    setFont(font);
    QFont edits = font;
    edits.setPixelSize(14);
    // The three entry boxes get 14-pixel text, one pixel larger than the 13 pixels of the rest of
    // the window.
    for (QLineEdit *edit : {m_ui->edtTenant, m_ui->edtMobile, m_ui->edtPwd})
        edit->setFont(edits);
    // The password shows as a row of '*'.
    m_ui->edtPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    // Label1 is drawn bold and white with a translucent background over the sign-in picture, and
    // raise() keeps it stacked above the picture so its text stays visible.
    QFont button = font;
    button.setPixelSize(15);
    button.setBold(true);
    m_ui->Label1->setFont(button);
    QPalette buttonText = m_ui->Label1->palette();
    buttonText.setColor(QPalette::WindowText, Qt::white);
    m_ui->Label1->setPalette(buttonText);
    m_ui->Label1->setAttribute(Qt::WA_TranslucentBackground);
    m_ui->Label1->raise();

    QFont slogan = font;
    slogan.setBold(true);
    slogan.setPixelSize(14);
    m_ui->Label5->setFont(slogan);
    // Without auto-fill the Window colour of the palette would not be painted behind the slogan.
    m_ui->Label5->setAutoFillBackground(true);
    QPalette sloganPalette = m_ui->Label5->palette();
    sloganPalette.setColor(QPalette::Window, QColor(226, 238, 250));
    sloganPalette.setColor(QPalette::WindowText, QColor(28, 84, 150));
    m_ui->Label5->setPalette(sloganPalette);

    // Both widgets are filtered by this window; eventFilter turns a left-button release on either
    // into a sign-in.
    m_ui->Image1->installEventFilter(this);
    m_ui->Label1->installEventFilter(this);
    // Enter in the password box signs in, as a click on the button does.
    connect(m_ui->edtPwd, &QLineEdit::returnPressed, this, &TFrmLogin::Image1Click);
}

TFrmLogin::~TFrmLogin() = default;

void TFrmLogin::runMainWindow(TDM &dm)
{
    // The main window is owned here and freed as soon as its modal exec returns.
    auto main = std::make_unique<TFrmMain>(dm);
    main->exec();
}

void TFrmLogin::FormShow()
{
    setWindowTitle(UMsgConst::ProductTitle);

    // Read anew at each show. When nothing is remembered, the account and mobile boxes keep their
    // current text.
    const ParamsIni::Login login = ParamsIni(AppPaths::paramsFile()).readLogin();
    if (login.remembered) {
        m_ui->edtTenant->setText(login.tenant);
        m_ui->edtMobile->setText(login.mobile);
        m_ui->CheckBox1->setChecked(true);
    }
    m_ui->edtPwd->clear();
}

void TFrmLogin::Image1Click()
{
    // Entries are trimmed and checked in order: account, mobile, password. The first empty one
    // takes the focus and the sign-in stops without a message.
    const QString account = m_ui->edtTenant->text().trimmed();
    if (account.isEmpty()) {
        m_ui->edtTenant->setFocus();
        return;
    }
    const QString mobile = m_ui->edtMobile->text().trimmed();
    if (mobile.isEmpty()) {
        m_ui->edtMobile->setFocus();
        return;
    }
    // The password is trimmed too, so " abc " is hashed as "abc".
    const QString password = m_ui->edtPwd->text().trimmed();
    if (password.isEmpty()) {
        m_ui->edtPwd->setFocus();
        return;
    }

    // Only the hash goes on to Authenticate.
    const QString hash = SignIn::PasswordHash(password);

    // Remembered (or forgotten) before the query, whatever its outcome.
    try {
        // A QuarvelError while storing the choice is reported, and the sign-in stops before any
        // query.
        SignIn::RememberLogin(m_ui->CheckBox1->isChecked(), account, mobile);
    } catch (const QuarvelError &error) {
        ReportUnhandledError(error);
        return;
    }

    // Filled by Authenticate; only the CloudRefused case reads it.
    SignIn::Failure failure;
    switch (SignIn::Authenticate(m_dm, account, mobile, hash, &failure)) {
    case SignIn::Outcome::Rejected:
        ShowInfo(UMsgConst::LoginRejected);
        return;
    case SignIn::Outcome::NetworkFailed:
        ShowInfo(UMsgConst::NetworkFailed);
        return;
    case SignIn::Outcome::CloudRefused:
        // Not the network and not the clerk's entries: the installation's
        // own cloud settings. The detail goes to the log.
        WriteLogQuietly(UMsgConst::CloudConnectFailedDetailLog.arg(failure.detail));
        ShowError(UMsgConst::WithDetail.arg(failure.sentence, failure.detail));
        return;
    case SignIn::Outcome::SignedIn:
        break;
    }

    // For good: the main window's modal show returns only when the
    // application is ending.
    hide();
    // If mainWindowRunner is empty, a successful sign-in only hides this window.
    if (mainWindowRunner)
        mainWindowRunner(m_dm);
}

bool TFrmLogin::FormCloseQuery()
{
    return ConfirmExit(UMsgConst::ExitQuestion);
}







void TFrmLogin::showEvent(QShowEvent *event)
{
    // The base handler runs first, then the form is refilled.
    QWidget::showEvent(event);
    // Restoring a minimised window is no new show.
    if (!event->spontaneous())
        FormShow();
}

void TFrmLogin::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open when the clerk cancels.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    AppShutdown::RequestTermination();
}

// A click is a left-button release inside the picture or its caption.
bool TFrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the release, so the picture or label does not handle it as well.
    if (IsClickOn(watched, event, {m_ui->Image1, m_ui->Label1})) {
        Image1Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
