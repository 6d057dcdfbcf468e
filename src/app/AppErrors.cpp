/*
 * Shows any error that no handler caught in a product-titled error box.
 */
#include "AppErrors.h"

#include "MessageBoxes.h"
#include "UMsgConst.h"

void ReportUnhandledError(const QString &message)
{
    messagePresenter().present(BoxKind::Error, UMsgConst::ProductTitle, message);
}
