#include "core/data/PunchTime.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

namespace {

const QString Format = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The fields of a date and a time of day, written out without a QDateTime in
// a zone: a QDateTime in local time that falls into a daylight-saving gap is
// invalid (or moved), while its date() and time() still hold the fields.
QString fromFields(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999)
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

QString fromText(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})(?:\\.\\d{1,9})?\\z"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return QString();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    return fromFields(date, time);
}

} // namespace

namespace PunchTime {

QString normalise(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const QTime time = dt.time();
        return fromFields(dt.date(), QTime(time.hour(), time.minute(), time.second()));
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return fromText(value.toString());
    default:
        return QString();
    }
}

QString rawText(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (!dt.date().isValid() || !dt.time().isValid())
            return QStringLiteral("(invalid date-time)");
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
               + dt.time().toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString();
}

} // namespace PunchTime
