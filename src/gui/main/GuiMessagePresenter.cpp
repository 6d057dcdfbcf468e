/*
 * Maps each BoxKind to an icon and a button set, builds an application-modal QMessageBox with the
 * program's button texts, and waits for the answer. Only ExitConfirm can return false.
 */
#include "gui/main/GuiMessagePresenter.h"

#include "core/messages/UMsgConst.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

bool GuiMessagePresenter::present(BoxKind kind, const QString &title, const QString &text)
{
    return presentWithDetail(kind, title, text, QString());
}

bool GuiMessagePresenter::presentWithDetail(BoxKind kind, const QString &title, const QString &text,
                                            const QString &detail)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case BoxKind::Information:
    case BoxKind::SystemNotice:
        icon = QMessageBox::Information;
        break;
    case BoxKind::Error:
        icon = QMessageBox::Critical;
        break;
    case BoxKind::ExitConfirm:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    }

    QMessageBox box(icon, title, text, buttons, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // Every kind has an Ok button, so button(Ok) is never null here.
    box.button(QMessageBox::Ok)->setText(UMsgConst::BoxButtonOk);
    // Only ExitConfirm has Cancel: Enter then chooses OK and Esc chooses Cancel.
    if (QAbstractButton *cancel = box.button(QMessageBox::Cancel)) {
        cancel->setText(UMsgConst::BoxButtonCancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    if (kind == BoxKind::SystemNotice)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);

    const int answer = box.exec();
    // Any answer other than OK, Cancel included, gives false.
    if (kind == BoxKind::ExitConfirm)
        return answer == QMessageBox::Ok;
    return true;
}
