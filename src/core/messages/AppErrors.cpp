#include "core/messages/AppErrors.h"

#include "core/messages/MessageBoxes.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/Errors.h"
#include "core/settings/Log.h"

void ReportUnhandledError(const QuarvelError &error)
{
    WriteLogQuietly(QStringLiteral("程序错误:") + error.message());
    messagePresenter().present(BoxKind::Error, UMsgConst::ProductTitle, error.clerkText());
}

void ReportUnhandledError(const QString &detail)
{
    ReportUnhandledError(QuarvelError(
        QStringLiteral("程序遇到了一个错误，请重试；如果一再出现，请联系管理员。"), detail));
}
