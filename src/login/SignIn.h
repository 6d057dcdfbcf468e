#pragma once

#include <QString>

class TDM;

// The sign-in of a tenant's cloud user, shared by the login window and the
// headless command.
namespace SignIn {

// MD5 of the GBK bytes of the (already trimmed) password, 32 lower-case hex.
QString PasswordHash(const QString &password);

// Writes the Login section of Params.ini: islogin "1" with the account and the
// mobile number, or "0" with both empty. Raises IniWriteError.
void RememberLogin(bool remember, const QString &account, const QString &mobile);

enum class Outcome { SignedIn, Rejected, NetworkFailed };

// Runs the sign-in query with the five values bound; sets dm.TenantId to the
// tenant_id read (empty without a row). Never raises: a cloud failure is
// NetworkFailed.
Outcome Authenticate(TDM &dm, const QString &account, const QString &mobile, const QString &passwordHash);

} // namespace SignIn
