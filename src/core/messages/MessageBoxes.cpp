/*
 * Routes every box through one installed MessagePresenter, held by a function-local shared
 * pointer. Until one is installed, and after null is installed, a presenter that prints to
 * standard error is used. The Show functions only choose the kind and its title.
 */
#include "core/messages/MessageBoxes.h"

#include "core/messages/UMsgConst.h"

#include <cstdio>

namespace {

class StderrPresenter final : public MessagePresenter
{
public:
    bool present(BoxKind, const QString &title, const QString &text) override
    {
        // Prints "[title] text" in the local 8-bit encoding and answers false, so ConfirmExit
        // never confirms under this presenter.
        std::fprintf(stderr, "[%s] %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return false;
    }
};

std::shared_ptr<MessagePresenter> &current()
{
    static std::shared_ptr<MessagePresenter> presenter = std::make_shared<StderrPresenter>();
    return presenter;
}

} // namespace

QString boxTitle(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Information:
        return UMsgConst::BoxTitleInformation;
    case BoxKind::Error:
        return UMsgConst::BoxTitleError;
    case BoxKind::SystemNotice:
        return UMsgConst::BoxTitleSystemNotice;
    case BoxKind::ExitConfirm:
        return UMsgConst::BoxTitleExitConfirm;
    }
    // Reached only for a value outside the enum, which gets an empty title.
    return QString();
}

void setMessagePresenter(std::shared_ptr<MessagePresenter> presenter)
{
    current() = presenter ? std::move(presenter) : std::make_shared<StderrPresenter>();
}

MessagePresenter &messagePresenter()
{
    // The reference stays valid only while this presenter is installed; installing another may
    // destroy it.
    return *current();
}

void ShowInfo(const QString &text)
{
    messagePresenter().present(BoxKind::Information, boxTitle(BoxKind::Information), text);
}

void ShowError(const QString &text)
{
    messagePresenter().present(BoxKind::Error, boxTitle(BoxKind::Error), text);
}

void ShowErrorDetail(const QString &text, const QString &detail)
{
    // An empty detail gives the plain error box.
    if (detail.isEmpty())
        ShowError(text);
    else
        messagePresenter().presentWithDetail(BoxKind::Error, boxTitle(BoxKind::Error), text, detail);
}

void ShowSystemNotice(const QString &text)
{
    messagePresenter().present(BoxKind::SystemNotice, boxTitle(BoxKind::SystemNotice), text);
}

bool ConfirmExit(const QString &text)
{
    return messagePresenter().present(BoxKind::ExitConfirm, boxTitle(BoxKind::ExitConfirm), text);
}
