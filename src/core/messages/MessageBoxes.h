#pragma once

#include <QString>

#include <memory>

// Every box that interrupts the clerk goes through one presenter. The GUI
// installs one that shows QMessageBox; the headless command one that prints;
// tests a recorder that keeps what was shown and answers as told.
enum class BoxKind {
    Information,  // "信息", information icon, OK
    Error,        // "错误信息", error icon, OK
    SystemNotice, // "系统提示", information icon, OK, above other programs
    ExitConfirm,  // "请确定", question icon, OK and Cancel
};

QString boxTitle(BoxKind kind);

class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    // Shows the box and returns true only when the clerk answered OK.
    virtual bool present(BoxKind kind, const QString &title, const QString &text) = 0;
    // A box with technical detail below its text (a driver's own message);
    // presenters without a place for it show the text alone.
    virtual bool presentWithDetail(BoxKind kind, const QString &title, const QString &text, const QString &detail)
    {
        (void)detail;
        return present(kind, title, text);
    }
};

// Installs the presenter used from now on (nullptr: the default one, which
// writes the box to standard error and answers Cancel to questions).
void setMessagePresenter(std::shared_ptr<MessagePresenter> presenter);
MessagePresenter &messagePresenter();

void ShowInfo(const QString &text);
void ShowError(const QString &text);
// The error box with the technical detail of what failed (never a secret).
void ShowErrorDetail(const QString &text, const QString &detail);
void ShowSystemNotice(const QString &text);
// True only when the clerk pressed OK.
bool ConfirmExit(const QString &text);
