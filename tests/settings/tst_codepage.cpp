/*
 * Checks CodePage's two conversions between QString and GBK bytes against fixed byte strings, in
 * both directions and as a round trip. Each direction is a data-driven pair: the _data slot builds
 * rows and the slot of the same name fetches and compares them. The last test runs only where the
 * Windows fallback is in use, and checks that the bytes do not depend on the system's ANSI code
 * page.
 */
#include "core/settings/CodePage.h"

#include <QStringEncoder>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Known GBK (code page 936) byte strings of the texts the program stores and
// logs, and what happens to characters and bytes outside the table.
class TestCodePage final : public QObject
{
    Q_OBJECT

private slots:
    // The rows show that a character the table lacks becomes a single '?', while ASCII and control
    // characters pass unchanged.
    void toGbk_data();
    void toGbk();
    void fromGbk_data();
    void fromGbk();
    void roundTripOfStoredTexts();
    void withoutTheNamedCodecWindowsGivesCodePage936();
};

void TestCodePage::toGbk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // A null QString must give an empty byte array, not a failure.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii unchanged") << QStringLiteral("access=1;[x]") << QByteArray("access=1;[x]");
    QTest::newRow("punch type, two bytes per character")
        << QStringLiteral("指纹打卡") << QByteArray::fromHex("d6b8cec6b4f2bfa8");
    QTest::newRow("ZK device type") << QStringLiteral("中控指纹机") << QByteArray::fromHex("d6d0bfd8d6b8cec6bbfa");
    QTest::newRow("Kemi device type") << QStringLiteral("科密指纹机") << QByteArray::fromHex("bfc6c3dcd6b8cec6bbfa");
    QTest::newRow("mixed with ascii") << QStringLiteral("a有效b") << QByteArray::fromHex("61d3d0d0a762");
    QTest::newRow("euro sign is 0x80 in code page 936") << QStringLiteral("€") << QByteArray::fromHex("80");
    QTest::newRow("latin letter the table holds") << QStringLiteral("é") << QByteArray::fromHex("a8a6");
    QTest::newRow("latin letter the table lacks") << QStringLiteral("ÿ") << QByteArray("?");
    QTest::newRow("Thai letter becomes ?") << QStringLiteral("a\u0e01b") << QByteArray("a?b");
    // The emoji is two UTF-16 units but one character, so exactly one '?' is expected between the
    // x and the y.
    QTest::newRow("emoji (surrogate pair) becomes one ?")
        << QString::fromUtf8("x\xF0\x9F\x98\x80y") << QByteArray("x?y");
    QTest::newRow("control characters pass") << QStringLiteral("a\tb\r\n") << QByteArray("a\tb\r\n");
}

void TestCodePage::toGbk()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Comparing hex strings makes a failing row print readable digits instead of raw bytes.
    QCOMPARE(CodePage::toGbk(text).toHex(), bytes.toHex());
}

void TestCodePage::fromGbk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("Type=access") << QStringLiteral("Type=access");
    QTest::newRow("punch type") << QByteArray::fromHex("d6b8cec6b4f2bfa8") << QStringLiteral("指纹打卡");
    QTest::newRow("save message") << QByteArray::fromHex("b1a3b4e6b3c9b9a6") << QStringLiteral("保存成功");
    QTest::newRow("euro") << QByteArray::fromHex("80") << QStringLiteral("€");
    // The explicit length 3 keeps the NUL inside the array; without it the literal would stop
    // after "a".
    QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("lead byte cut off at the end")
        << QByteArray::fromHex("d6b8ce") << QStringLiteral("指\ufffd");
    QTest::newRow("lone lead byte") << QByteArray::fromHex("81") << QStringLiteral("\ufffd");
    // 0x81 is a lead byte but 0x30 cannot be its trail byte, so only 0x81 becomes U+FFFD and both
    // 0x30 bytes come through as '0': 41 81 30 30 42 gives "A", U+FFFD, "00", "B".
    QTest::newRow("lead byte with a byte that cannot follow it")
        << QByteArray::fromHex("4181303042") << QStringLiteral("A\ufffd00B");
}

void TestCodePage::fromGbk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(CodePage::fromGbk(bytes), text);
}

void TestCodePage::roundTripOfStoredTexts()
{
    const QStringList texts = {
        QStringLiteral("中控指纹机"), QStringLiteral("科密指纹机"), QStringLiteral("指纹打卡"),
        QStringLiteral("有效"),       QStringLiteral("C:\\考勤\\att2000.mdb"), QStringLiteral("13800138000"),
    };
    for (const QString &text : texts) {
        const QByteArray bytes = CodePage::toGbk(text);
        // Any '?' means a character was replaced on the way out, so the text is named in the
        // failure message.
        QVERIFY2(!bytes.contains('?'), qPrintable(text));
        QCOMPARE(CodePage::fromGbk(bytes), text);
    }
}

void TestCodePage::withoutTheNamedCodecWindowsGivesCodePage936()
{
    // With a named codec present, the conversion does not go through code page 936, so this check
    // would prove nothing.
    if (CodePage::hasNamedCodec())
        QSKIP("this Qt has the GBK codec (ICU); the Windows fallback is not used");
#ifndef Q_OS_WIN
    QSKIP("the fallback to code page 936 is the Windows build's");
#else
    // The ANSI code page is 936 only on a Chinese Windows. The bytes must
    // not follow it: they are the device type in Params.ini, the cipher's
    // plaintext and the sign-in hash.
    const UINT ansi = GetACP();
    const QByteArray expected = QByteArray::fromHex("d6d0bfd8d6b8cec6bbfa");
    QCOMPARE(CodePage::toGbk(QStringLiteral("中控指纹机")).toHex(), expected.toHex());
    QCOMPARE(CodePage::fromGbk(expected), QStringLiteral("中控指纹机"));
    // Only where the ANSI code page is not 936 can the system encoder's output be told apart from
    // the expected bytes; the current code page is printed on failure.
    if (ansi != 936) {
        // What the ANSI code page would have made of it.
        QStringEncoder system(QStringConverter::System);
        QVERIFY2(system(QStringLiteral("中控指纹机")) != expected, qPrintable(QString::number(ansi)));
    }
#endif
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
