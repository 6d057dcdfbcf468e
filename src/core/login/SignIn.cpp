/*
 * Signs a cloud user in. The password is hashed as the MD5 of its GBK bytes, the sign-in statement
 * runs with account, mobile and hash bound, and the tenant id it returns decides the outcome.
 */
#include "core/login/SignIn.h"

#include "core/data/CloudTables.h"
#include "core/data/UDM.h"
#include "core/settings/AppPaths.h"
#include "core/settings/CodePage.h"
#include "core/settings/Errors.h"
#include "core/settings/ParamsIni.h"

#include <QCryptographicHash>

namespace SignIn {

QString PasswordHash(const QString &password)
{
    const QByteArray digest = QCryptographicHash::hash(CodePage::toGbk(password), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex());
}

void RememberLogin(bool remember, const QString &account, const QString &mobile)
{
    ParamsIni(AppPaths::paramsFile()).writeLogin(remember, account, mobile);
}

Outcome Authenticate(TDM &dm, const QString &account, const QString &mobile, const QString &passwordHash,
                     Failure *failure)
{
    try {
        // Closing first lets the shared query be reused. The five values are bound by position, so
        // their order must follow the placeholders of CloudTables::SignInSql.
        dm.ZQryTmp.close();
        dm.ZQryTmp.setSql(CloudTables::SignInSql);
        dm.ZQryTmp.addBindValue(account);
        dm.ZQryTmp.addBindValue(account);
        dm.ZQryTmp.addBindValue(mobile);
        dm.ZQryTmp.addBindValue(passwordHash);
        dm.ZQryTmp.addBindValue(passwordHash);
        dm.ZQryTmp.open();
        dm.TenantId = dm.ZQryTmp.fieldAsText(CloudTables::ColTenantId);
    } catch (const QuarvelError &error) {
        if (failure)
            *failure = {error.sentence(), error.message()};
        const auto *database = dynamic_cast<const DatabaseError *>(&error);
        if (database
            && (database->kind() == DatabaseError::Kind::Account || database->kind() == DatabaseError::Kind::Setting))
            return Outcome::CloudRefused;
        return Outcome::NetworkFailed;
    }
    // An empty or non-numeric tenant id reads as 0, so no matching row means Rejected.
    return dm.TenantId.toInt() <= 0 ? Outcome::Rejected : Outcome::SignedIn;
}

} // namespace SignIn
