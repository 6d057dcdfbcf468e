#pragma once

#include "core/messages/MessageBoxes.h"

// Shows each box as a QMessageBox: the kind's title, icon and buttons, owned
// by the active window and application-modal. The system notice also stays
// above the windows of other programs.
class GuiMessagePresenter final : public MessagePresenter
{
public:
    bool present(BoxKind kind, const QString &title, const QString &text) override;
    bool presentWithDetail(BoxKind kind, const QString &title, const QString &text, const QString &detail) override;
};
