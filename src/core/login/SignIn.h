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

enum class Outcome {
    SignedIn,
    Rejected,      // no such user, or the password is wrong
    NetworkFailed, // the cloud was not reached, or the query failed
    CloudRefused,  // the cloud refused this program's own account or database,
                   // or a setting of Quarvel.conf is unusable (CloudPort)
};

// Why the query did not answer: a Chinese sentence for the clerk and the
// technical detail.
struct Failure
{
    QString sentence;
    QString detail;
};

// Runs the sign-in query with the five values bound; sets dm.TenantId to the
// tenant_id read (empty without a row). Never raises: a cloud failure is
// NetworkFailed or CloudRefused, described in failure when given.
Outcome Authenticate(TDM &dm, const QString &account, const QString &mobile, const QString &passwordHash,
                     Failure *failure = nullptr);

} // namespace SignIn
