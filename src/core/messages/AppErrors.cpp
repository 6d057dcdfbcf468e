/*
 * Logs an error's detail, then shows its clerk text in an error box. A bare detail is first
 * wrapped with the UnhandledError sentence.
 */
#include "core/messages/AppErrors.h"

#include "core/messages/MessageBoxes.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/Errors.h"
#include "core/settings/Log.h"

void ReportUnhandledError(const QuarvelError &error)
{
    WriteLogQuietly(UMsgConst::UnhandledErrorLog.arg(error.message()));
    messagePresenter().present(BoxKind::Error, UMsgConst::ProductTitle, error.clerkText());
}

void ReportUnhandledError(const QString &detail)
{
    ReportUnhandledError(QuarvelError(UMsgConst::UnhandledError, detail));
}
