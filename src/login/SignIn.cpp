/*
 * Signs a tenant's cloud user in and keeps the login choice in Params.ini. PasswordHash makes the
 * value that Authenticate binds, so callers hash first and then authenticate. RememberLogin works
 * on its own and writes the Login section through IniFile. Authenticate reuses the shared
 * dm.ZQryTmp query, sets dm.TenantId from its answer, and turns any QuarvelError into an Outcome
 * plus optional failure text, so nothing escapes to the caller.
 */
#include "SignIn.h"

#include "AppPaths.h"
#include "CloudTables.h"
#include "CodePage.h"
#include "Errors.h"
#include "IniFile.h"
#include "UDM.h"

#include <QCryptographicHash>

namespace SignIn {

QString PasswordHash(const QString &password)
{
    // The digest is 16 bytes, so toHex gives 32 lower-case hex characters. Characters that GBK
    // cannot hold become '?', so passwords that differ only in such characters give the same hash.
    const QByteArray digest = QCryptographicHash::hash(CodePage::toGbk(password), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex());
}

void RememberLogin(bool remember, const QString &account, const QString &mobile)
{
    const QString section = QStringLiteral("Login");
    IniFile ini(AppPaths::paramsFile());
    if (remember) {
        ini.WriteString(section, QStringLiteral("islogin"), QStringLiteral("1"));
        ini.WriteString(section, QStringLiteral("tenant"), account);
        ini.WriteString(section, QStringLiteral("mobile"), mobile);
    } else {
        ini.WriteString(section, QStringLiteral("islogin"), QStringLiteral("0"));
        ini.WriteString(section, QStringLiteral("tenant"), QString());
        ini.WriteString(section, QStringLiteral("mobile"), QString());
    }
    // All three keys of either branch are set first; the single UpdateFile call then writes them
    // together.
    ini.UpdateFile();
}

Outcome Authenticate(TDM &dm, const QString &account, const QString &mobile, const QString &passwordHash,
                     Failure *failure)
{
    try {
        // The query is shared through dm, so any earlier result is closed before the statement is
        // replaced.
        dm.ZQryTmp.close();
        dm.ZQryTmp.setSql(CloudTables::SignInSql);
        // Values bind by position in SignInSql: account twice, mobile, then the hash twice.
        // Reordering these lines changes which placeholder gets which value.
        dm.ZQryTmp.addBindValue(account);
        dm.ZQryTmp.addBindValue(account);
        dm.ZQryTmp.addBindValue(mobile);
        dm.ZQryTmp.addBindValue(passwordHash);
        dm.ZQryTmp.addBindValue(passwordHash);
        dm.ZQryTmp.open();
        dm.TenantId = dm.ZQryTmp.fieldAsText(CloudTables::ColTenantId);
    } catch (const QuarvelError &error) {
        // failure is optional; when it is given, it receives the error's sentence and its message.
        if (failure)
            *failure = {error.sentence(), error.message()};
        const auto *database = dynamic_cast<const DatabaseError *>(&error);
        // Only the Account and Setting kinds of DatabaseError count as a refusal. Any other kind,
        // and any QuarvelError that is not a DatabaseError, gives NetworkFailed.
        if (database
            && (database->kind() == DatabaseError::Kind::Account || database->kind() == DatabaseError::Kind::Setting))
            return Outcome::CloudRefused;
        return Outcome::NetworkFailed;
    }
    // A missing or non-numeric tenant id reads as 0. For example, "" gives 0 and so Rejected,
    // while "17" gives SignedIn. After an error, TenantId keeps its earlier value.
    return dm.TenantId.toInt() <= 0 ? Outcome::Rejected : Outcome::SignedIn;
}

} // namespace SignIn
