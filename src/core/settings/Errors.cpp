/*
 * Builds each error class on QuarvelError. The one-argument constructors pair the caller's detail
 * with that class's general sentence from UMsgConst, and what() hands out the detail as UTF-8.
 */
#include "core/settings/Errors.h"

#include "core/messages/UMsgConst.h"

QuarvelError::QuarvelError(QString message)
    : QuarvelError(UMsgConst::ErrorGeneral, std::move(message))
{
}

// m_utf8 is declared after m_message, so it is built from the already moved-in message. what()
// returns a pointer into it that lives as long as the error.
QuarvelError::QuarvelError(QString sentence, QString message)
    : m_sentence(std::move(sentence))
    , m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString QuarvelError::clerkText() const
{
    // An empty detail, or one equal to the sentence, adds nothing, so only the sentence shows.
    if (m_message.isEmpty() || m_message == m_sentence)
        return m_sentence;
    if (m_sentence.isEmpty())
        return m_message;
    return UMsgConst::WithDetail.arg(m_sentence, m_message);
}

const char *QuarvelError::what() const noexcept
{
    return m_utf8.constData();
}

IniWriteError::IniWriteError(QString message)
    : QuarvelError(UMsgConst::ErrorIniWrite, std::move(message))
{
}

LogWriteError::LogWriteError(QString message)
    : QuarvelError(UMsgConst::ErrorLogWrite, std::move(message))
{
}

DatabaseError::DatabaseError(QString message)
    : QuarvelError(UMsgConst::ErrorDatabase, std::move(message))
{
}

DatabaseError::DatabaseError(QString sentence, QString message, Kind kind)
    : QuarvelError(std::move(sentence), std::move(message))
    , m_kind(kind)
{
}

CipherError::CipherError(QString message)
    : QuarvelError(UMsgConst::ErrorCipher, std::move(message))
{
}
