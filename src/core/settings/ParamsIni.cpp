/*
 * Maps the two Params.ini sections onto the Clock and Login structs through IniFile. Every read or
 * write method builds an IniFile from the path, so each key is a separate file read or a separate
 * rewrite. Only the clock password passes through DES, kept as hex text of its GBK bytes and
 * enciphered with the key given at construction.
 */
#include "core/settings/ParamsIni.h"

#include "core/settings/CodePage.h"
#include "core/settings/Des.h"
#include "core/settings/IniFile.h"

#include <utility>

namespace {

const QString ClockSection = QStringLiteral("SrcDB");
const QString LoginSection = QStringLiteral("Login");

} // namespace

ParamsIni::ParamsIni(QString path, QByteArray cipherKey)
    : m_path(std::move(path))
    , m_cipherKey(std::move(cipherKey))
{
}

ParamsIni::Clock ParamsIni::readClock() const
{
    const IniFile ini(m_path);
    Clock clock;
    clock.pointId = ini.ReadString(ClockSection, QStringLiteral("PointId"), QString());
    clock.type = ini.ReadString(ClockSection, QStringLiteral("Type"), QStringLiteral("access"));
    clock.host = ini.ReadString(ClockSection, QStringLiteral("Host"), QString());
    clock.userName = ini.ReadString(ClockSection, QStringLiteral("UserName"), QString());
    clock.dbFile = ini.ReadString(ClockSection, QStringLiteral("DBFile"), QString());
    // The stored hex text is deciphered with the construction key, and the resulting bytes are
    // decoded from GBK.
    const QString enciphered = ini.ReadString(ClockSection, QStringLiteral("Password"), QString());
    clock.password = CodePage::fromGbk(DesDecryptHex(enciphered, m_cipherKey));
    return clock;
}

void ParamsIni::writeClock(const Clock &clock)
{
    IniFile ini(m_path);
    // Each WriteString rewrites the whole file. A refusal on a later key raises IniWriteError
    // while the keys written before it stay changed.
    ini.WriteString(ClockSection, QStringLiteral("PointId"), clock.pointId);
    ini.WriteString(ClockSection, QStringLiteral("Type"), clock.type);
    ini.WriteString(ClockSection, QStringLiteral("Host"), clock.host);
    ini.WriteString(ClockSection, QStringLiteral("DBFile"), clock.dbFile);
    ini.WriteString(ClockSection, QStringLiteral("UserName"), clock.userName);
    ini.WriteString(ClockSection, QStringLiteral("Password"),
                    DesEncryptHex(CodePage::toGbk(clock.password), m_cipherKey));
}

ParamsIni::Login ParamsIni::readLogin() const
{
    const IniFile ini(m_path);
    Login login;
    // Only a value of exactly 1, after IniFile's trimming, counts as remembered; 0, empty or a
    // missing key read as not remembered.
    login.remembered = ini.ReadString(LoginSection, QStringLiteral("islogin"), QString()) == QLatin1String("1");
    login.tenant = ini.ReadString(LoginSection, QStringLiteral("tenant"), QString());
    login.mobile = ini.ReadString(LoginSection, QStringLiteral("mobile"), QString());
    return login;
}

void ParamsIni::writeLogin(bool remember, const QString &tenant, const QString &mobile)
{
    IniFile ini(m_path);
    ini.WriteString(LoginSection, QStringLiteral("islogin"), remember ? QStringLiteral("1") : QStringLiteral("0"));
    // Forgetting writes empty values rather than removing the keys. An empty value reads back as
    // empty, the same as readLogin's default.
    ini.WriteString(LoginSection, QStringLiteral("tenant"), remember ? tenant : QString());
    ini.WriteString(LoginSection, QStringLiteral("mobile"), remember ? mobile : QString());
}
