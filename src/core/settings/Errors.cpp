#include "core/settings/Errors.h"

QuarvelError::QuarvelError(QString message)
    : QuarvelError(QStringLiteral("操作没有完成，请检查设置后重试；如果一再出现，请联系管理员。"), std::move(message))
{
}

QuarvelError::QuarvelError(QString sentence, QString message)
    : m_sentence(std::move(sentence))
    , m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString QuarvelError::clerkText() const
{
    if (m_message.isEmpty() || m_message == m_sentence)
        return m_sentence;
    if (m_sentence.isEmpty())
        return m_message;
    return m_sentence + QStringLiteral("\n详细信息：") + m_message;
}

const char *QuarvelError::what() const noexcept
{
    return m_utf8.constData();
}

IniWriteError::IniWriteError(QString message)
    : QuarvelError(QStringLiteral("无法保存设置文件，请检查程序文件夹和其中的 Params.ini 是否可以写入。"),
                   std::move(message))
{
}

LogWriteError::LogWriteError(QString message)
    : QuarvelError(QStringLiteral("无法写入日志文件，请检查程序文件夹下的 log 文件夹是否可以写入、磁盘是否已满。"),
                   std::move(message))
{
}

DatabaseError::DatabaseError(QString message)
    : QuarvelError(QStringLiteral("数据库操作出错，请检查网络和考勤配置后重试。"), std::move(message))
{
}

DatabaseError::DatabaseError(QString sentence, QString message, Kind kind)
    : QuarvelError(std::move(sentence), std::move(message))
    , m_kind(kind)
{
}

CipherError::CipherError(QString message)
    : QuarvelError(QStringLiteral("数据库密码无法加密保存，请换一个密码后再保存。"), std::move(message))
{
}
