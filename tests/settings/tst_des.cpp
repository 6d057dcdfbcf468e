/*
 * Tests the DES helpers used for passwords: DesEncryptText and DesDecryptText work on raw bytes,
 * DesEncryptHex and DesDecryptHex wrap them in the hexadecimal text form, and HexToInt reads a
 * hexadecimal number. The tests move from the block cipher itself, through zero filling, the
 * refused trailing zero and key fitting, to how the hex parser treats bad characters. Most slots
 * are data-driven, the _data slot adding rows that the slot of the same name fetches. Several
 * tests build their expectation from another call, for instance comparing a hex result with the
 * uppercase hex of DesEncryptText, so both paths are held to the same bytes.
 */
#include "core/settings/CodePage.h"
#include "core/settings/Des.h"
#include "core/settings/Errors.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

// The password cipher: DES itself against the published known-answer vectors,
// then the way keys and texts are fitted to it (zero filling, the trailing
// zero rule, stripping on the way back) and the hexadecimal form kept in
// Params.ini.
//
// A plaintext may not end with a zero byte, yet most published vectors have
// one. Since the mode is ECB, each vector block is enciphered as the first
// block of a longer text that ends with a harmless block, and deciphered the
// same way, so every vector is checked bit for bit through the public calls.

namespace {

const QByteArray kTail("TAILTAIL"); // a block that does not end with a zero byte
// Key used where a test needs no particular one; gbkPasswordWithDefaultKey also uses it for a
// stored password.
const QByteArray kDefaultKey("qmtwer");

// Short name for reading the tables' hex strings into bytes.
QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// Takes a copy and chops zero bytes from the end only, so inner and leading zeros stay and an
// all-zero input gives an empty array. This is what deciphering a block that ended in zeros is
// expected to return.
QByteArray withoutTrailingZeros(QByteArray bytes)
{
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return bytes;
}

// Builds n zero bytes, used as the zero plaintext block and to write the zero filler out by hand.
QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

// Variable-plaintext test (NIST SP 800-17 table A.1 / SP 800-20): key
// 0101010101010101, a single plaintext bit set.
struct PlainVector { const char *plain; const char *cipher; };
// Each row holds, as hex text, a plaintext and the cipher block expected under the fixed key that
// knownAnswers gives it.
const PlainVector kVariablePlaintext[] = {
    {"8000000000000000", "95F8A5E5DD31D900"},
    {"4000000000000000", "DD7F121CA5015619"},
    {"2000000000000000", "2E8653104F3834EA"},
    {"1000000000000000", "4BD388FF6CD81D4F"},
    {"0800000000000000", "20B9E767B2FB1456"},
    {"0400000000000000", "55579380D77138EF"},
    {"0200000000000000", "6CC5DEFAAF04512F"},
    {"0100000000000000", "0D9F279BA5D87260"},
    {"0080000000000000", "D9031B0271BD5A0A"},
    {"0040000000000000", "424250B37C3DD951"},
    {"0020000000000000", "B8061B7ECD9A21E5"},
    {"0010000000000000", "F15D0F286B65BD28"},
    {"0008000000000000", "ADD0CC8D6E5DEBA1"},
    {"0004000000000000", "E6D5F82752AD63D1"},
    {"0002000000000000", "ECBFE3BD3F591A5E"},
    {"0001000000000000", "F356834379D165CD"},
    {"0000800000000000", "2B9F982F20037FA9"},
    {"0000400000000000", "889DE068A16F0BE6"},
    {"0000200000000000", "E19E275D846A1298"},
    {"0000100000000000", "329A8ED523D71AEC"},
    {"0000080000000000", "E7FCE22557D23C97"},
    {"0000040000000000", "12A9F5817FF2D65D"},
    {"0000020000000000", "A484C3AD38DC9C19"},
    {"0000010000000000", "FBE00A8A1EF8AD72"},
    {"0000008000000000", "750D079407521363"},
    {"0000004000000000", "64FEED9C724C2FAF"},
    {"0000002000000000", "F02B263B328E2B60"},
    {"0000001000000000", "9D64555A9A10B852"},
    {"0000000800000000", "D106FF0BED5255D7"},
    {"0000000400000000", "E1652C6B138C64A5"},
    {"0000000200000000", "E428581186EC8F46"},
    {"0000000100000000", "AEB5F5EDE22D1A36"},
    {"0000000080000000", "E943D7568AEC0C5C"},
    {"0000000040000000", "DF98C8276F54B04B"},
    {"0000000020000000", "B160E4680F6C696F"},
    {"0000000010000000", "FA0752B07D9C4AB8"},
    {"0000000008000000", "CA3A2B036DBC8502"},
    {"0000000004000000", "5E0905517BB59BCF"},
    {"0000000002000000", "814EEB3B91D90726"},
    {"0000000001000000", "4D49DB1532919C9F"},
    {"0000000000800000", "25EB5FC3F8CF0621"},
    {"0000000000400000", "AB6A20C0620D1C6F"},
    {"0000000000200000", "79E90DBC98F92CCA"},
    {"0000000000100000", "866ECEDD8072BB0E"},
    {"0000000000080000", "8B54536F2F3E64A8"},
    {"0000000000040000", "EA51D3975595B86B"},
    {"0000000000020000", "CAFFC6AC4542DE31"},
    {"0000000000010000", "8DD45A2DDF90796C"},
    {"0000000000008000", "1029D55E880EC2D0"},
    {"0000000000004000", "5D86CB23639DBEA9"},
    {"0000000000002000", "1D1CA853AE7C0C5F"},
    {"0000000000001000", "CE332329248F3228"},
    {"0000000000000800", "8405D1ABE24FB942"},
    {"0000000000000400", "E643D78090CA4207"},
    {"0000000000000200", "48221B9937748A23"},
    {"0000000000000100", "DD7C0BBD61FAFD54"},
    {"0000000000000080", "2FBC291A570DB5C4"},
    {"0000000000000040", "E07C30D7E4E26E12"},
    {"0000000000000020", "0953E2258E8E90A1"},
    {"0000000000000010", "5B711BC4CEEBF2EE"},
    {"0000000000000008", "CC083F1E6D9E85F6"},
    {"0000000000000004", "D2FD8867D50D2DFE"},
    {"0000000000000002", "06E7EA22CE92708F"},
    {"0000000000000001", "166B40B44ABA4BD6"},
};

// Variable-key test (table A.2): plaintext 0, a single key bit set (the
// parity bits keep their value 1).
struct KeyVector { const char *key; const char *cipher; };
// Rows give the key and expected cipher; knownAnswers supplies the eight zero bytes as plaintext.
const KeyVector kVariableKey[] = {
    {"8001010101010101", "95A8D72813DAA94D"},
    {"4001010101010101", "0EEC1487DD8C26D5"},
    {"2001010101010101", "7AD16FFB79C45926"},
    {"1001010101010101", "D3746294CA6A6CF3"},
    {"0801010101010101", "809F5F873C1FD761"},
    {"0401010101010101", "C02FAFFEC989D1FC"},
    {"0201010101010101", "4615AA1D33E72F10"},
    {"0180010101010101", "2055123350C00858"},
    {"0140010101010101", "DF3B99D6577397C8"},
    {"0120010101010101", "31FE17369B5288C9"},
    {"0110010101010101", "DFDD3CC64DAE1642"},
    {"0108010101010101", "178C83CE2B399D94"},
    {"0104010101010101", "50F636324A9B7F80"},
    {"0102010101010101", "A8468EE3BC18F06D"},
    {"0101800101010101", "A2DC9E92FD3CDE92"},
    {"0101400101010101", "CAC09F797D031287"},
    {"0101200101010101", "90BA680B22AEB525"},
    {"0101100101010101", "CE7A24F350E280B6"},
    {"0101080101010101", "882BFF0AA01A0B87"},
    {"0101040101010101", "25610288924511C2"},
    {"0101020101010101", "C71516C29C75D170"},
    {"0101018001010101", "5199C29A52C9F059"},
    {"0101014001010101", "C22F0A294A71F29F"},
    {"0101012001010101", "EE371483714C02EA"},
    {"0101011001010101", "A81FBD448F9E522F"},
    {"0101010801010101", "4F644C92E192DFED"},
    {"0101010401010101", "1AFA9A66A6DF92AE"},
    {"0101010201010101", "B3C1CC715CB879D8"},
    {"0101010180010101", "19D032E64AB0BD8B"},
    {"0101010140010101", "3CFAA7A7DC8720DC"},
    {"0101010120010101", "B7265F7F447AC6F3"},
    {"0101010110010101", "9DB73B3C0D163F54"},
    {"0101010108010101", "8181B65BABF4A975"},
    {"0101010104010101", "93C9B64042EAA240"},
    {"0101010102010101", "5570530829705592"},
    {"0101010101800101", "8638809E878787A0"},
    {"0101010101400101", "41B9A79AF79AC208"},
    {"0101010101200101", "7A9BE42F2009A892"},
    {"0101010101100101", "29038D56BA6D2745"},
    {"0101010101080101", "5495C6ABF1E5DF51"},
    {"0101010101040101", "AE13DBD561488933"},
    {"0101010101020101", "024D1FFA8904E389"},
    {"0101010101018001", "D1399712F99BF02E"},
    {"0101010101014001", "14C1D7C1CFFEC79E"},
    {"0101010101012001", "1DE5279DAE3BED6F"},
    {"0101010101011001", "E941A33F85501303"},
    {"0101010101010801", "DA99DBBC9A03F379"},
    {"0101010101010401", "B7FC92F91D8E92E9"},
    {"0101010101010201", "AE8E5CAA3CA04E85"},
    {"0101010101010180", "9CC62DF43B6EED74"},
    {"0101010101010140", "D863DBB5C59A91A0"},
    {"0101010101010120", "A1AB2190545B91D7"},
    {"0101010101010110", "0875041E64C570F7"},
    {"0101010101010108", "5A594528BEBEF1CC"},
    {"0101010101010104", "FCDB3291DE21F0C0"},
    {"0101010101010102", "869EFD7F9F265A09"},
};

// Permutation-operation test (table A.3): plaintext 0.
const KeyVector kPermutation[] = {
    {"1046913489980131", "88D55E54F54C97B4"},
    {"1007103489988020", "0C0CC00C83EA48FD"},
    {"10071034C8980120", "83BC8EF3A6570183"},
    {"1046103489988020", "DF725DCAD94EA2E9"},
    {"1086911519190101", "E652B53B550BE8B0"},
    {"1086911519580101", "AF527120C485CBB0"},
    {"5107B01519580101", "0F04CE393DB926D5"},
    {"1007B01519190101", "C9F00FFC74079067"},
    {"3107915498080101", "7CFD82A593252B4E"},
    {"3107919498080101", "CB49A2F9E91363E3"},
    {"10079115B9080140", "00B588BE70D23F56"},
    {"3107911598080140", "406A9A6AB43399AE"},
    {"1007D01589980101", "6CB773611DCA9ADA"},
    {"9107911589980101", "67FD21C17DBB5D70"},
    {"9107D01589190101", "9592CB4110430787"},
    {"1007D01598980120", "A6B7FF68A318DDD3"},
    {"1007940498190101", "4D102196C914CA16"},
    {"0107910491190401", "2DFA9F4573594965"},
    {"0107910491190101", "B46604816C0E0774"},
    {"0107940491190401", "6E7E6221A4F34E87"},
    {"19079210981A0101", "AA85E74643233199"},
    {"1007911998190801", "2E5A19DB4D1962D6"},
    {"10079119981A0801", "23A866A809D30894"},
    {"1007921098190101", "D812D961F017D320"},
    {"100791159819010B", "055605816E58608F"},
    {"1004801598190101", "ABD88E8B1B7716F1"},
    {"1004801598190102", "537AC95BE69DA1E1"},
    {"1004801598190108", "AED0F6AE3C25CDD8"},
    {"1002911598100104", "B3E35A5EE53E7B8D"},
    {"1002911598190104", "61C79C71921A2EF8"},
    {"1002911598100201", "E2F5728F0995013C"},
    {"1002911698100101", "1AEAC39A61F0A464"},
};

// Substitution-table test (table A.4).
struct FullVector { const char *key; const char *plain; const char *cipher; };
// Each row gives key, plaintext and cipher, one block each, all as hex text.
const FullVector kSubstitution[] = {
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
    {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "0CD3DA020021DC09"},
    {"43297FAD38E373FE", "762514B829BF486A", "EA676B2CB7DB2B7A"},
    {"07A7137045DA2A16", "3BDD119049372802", "DFD64A815CAF1A0F"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "5C513C9C4886C088"},
    {"37D06BB516CB7546", "164D5E404F275232", "0A2AEEAE3FF4AB77"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "EF1BF03E5DFA575A"},
    {"584023641ABA6176", "004BD6EF09176062", "88BF0DB6D70DEE56"},
    {"025816164629B007", "480D39006EE762F2", "A1F9915541020B56"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "6FBF1CAFCFFD0556"},
    {"4FB05E1515AB73A7", "072D43A077075292", "2F22E49BAB7CA1AC"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "5A6B612CC26CCE4A"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "5F4C038ED12B2E41"},
    {"1C587F1C13924FEF", "305532286D6F295A", "63FAC0D034D9F793"},
};

} // namespace

// Each slot runs once per row of its _data slot; slots without one run once.
class TestDes final : public QObject
{
    Q_OBJECT

    static void knownAnswers(); // the vector table, for both directions

private slots:
    void knownAnswerEncipher_data() { knownAnswers(); }
    void knownAnswerEncipher();
    void knownAnswerDecipher_data() { knownAnswers(); }
    void knownAnswerDecipher();
    void textbookVectorAsHex();

    void plaintextIsZeroFilled_data();
    void plaintextIsZeroFilled();
    void blocksAreEncipheredIndependently();
    void trailingZeroByteIsRefused_data();
    void trailingZeroByteIsRefused();
    void decipherStripsTrailingZeros_data();
    void decipherStripsTrailingZeros();
    void partialLastCipherBlockIsIgnored();

    void keyFitting_data();
    void keyFitting();

    void hexOutputIsUpperCasePairs_data();
    void hexOutputIsUpperCasePairs();
    void hexInput_data();
    void hexInput();
    void hexToInt_data();
    void hexToInt();

    void roundTrip_data();
    void roundTrip();
    void gbkPasswordWithDefaultKey();
    void arbitraryTextNeverRaises();
};

// ---------------------------------------------------------------- DES itself

void TestDes::knownAnswers()
{
    // Rows are numbered within each table with %02d, so a failing row such as "variable key 03" is
    // the third row of kVariableKey.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");

    int i = 0;
    for (const PlainVector &v : kVariablePlaintext)
        QTest::addRow("variable plaintext %02d", ++i) << hex("0101010101010101") << hex(v.plain) << hex(v.cipher);
    i = 0;
    // The key-only tables share zeros(8) as the plaintext block.
    for (const KeyVector &v : kVariableKey)
        QTest::addRow("variable key %02d", ++i) << hex(v.key) << zeros(8) << hex(v.cipher);
    i = 0;
    for (const KeyVector &v : kPermutation)
        QTest::addRow("permutation %02d", ++i) << hex(v.key) << zeros(8) << hex(v.cipher);
    i = 0;
    for (const FullVector &v : kSubstitution)
        QTest::addRow("substitution %02d", ++i) << hex(v.key) << hex(v.plain) << hex(v.cipher);
    // One worked example with its own key and plaintext closes the table; textbookVectorAsHex
    // checks it again in hex form.
    QTest::newRow("textbook example") << hex("133457799BBCDFF1") << hex("0123456789ABCDEF")
                                      << hex("85E813540F0AB405");
}

void TestDes::knownAnswerEncipher()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);

    // kTail follows the vector so the plaintext never ends in a zero byte; in ECB its block has no
    // effect on the first 8 cipher bytes, which must equal the vector.
    const QByteArray out = DesEncryptText(plain + kTail, key);
    // 8 + 8 plaintext bytes need no filler, so exactly two cipher blocks come out.
    QCOMPARE(out.size(), 16);
    QCOMPARE(out.left(8).toHex().toUpper(), cipher.toHex().toUpper());
    // The second block must be what kTail gives alone, which shows the blocks are not chained.
    QCOMPARE(out.mid(8), DesEncryptText(kTail, key));

    // Where the vector's plaintext is a text followed by zero bytes, the
    // zero filling alone must produce the same block.
    const QByteArray text = withoutTrailingZeros(plain);
    if (!text.isEmpty())
        QCOMPARE(DesEncryptText(text, key).toHex().toUpper(), cipher.toHex().toUpper());
}

void TestDes::knownAnswerDecipher()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);

    const QByteArray tailCipher = DesEncryptText(kTail, key);
    // With kTail's cipher block appended nothing is stripped, so the whole plaintext, trailing
    // zeros included, must come back.
    QCOMPARE(DesDecryptText(cipher + tailCipher, key).toHex(), (plain + kTail).toHex());
    // Deciphered alone, the vector's block loses its trailing zero bytes; an all-zero plaintext
    // gives an empty result.
    QCOMPARE(DesDecryptText(cipher, key).toHex(), withoutTrailingZeros(plain).toHex());
}

void TestDes::textbookVectorAsHex()
{
    const QByteArray key = hex("133457799BBCDFF1");
    // Hex output is uppercase, two digits per byte, 16 per block.
    QCOMPARE(DesEncryptHex(hex("0123456789ABCDEF"), key), QStringLiteral("85E813540F0AB405"));
    QCOMPARE(DesDecryptHex(QStringLiteral("85E813540F0AB405"), key), hex("0123456789ABCDEF"));
    // Lowercase digits must decipher to the same bytes.
    QCOMPARE(DesDecryptHex(QStringLiteral("85e813540f0ab405"), key), hex("0123456789ABCDEF"));
}

// ------------------------------------------------- filling and zero bytes

void TestDes::plaintextIsZeroFilled_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("cipherLength");

    // The cipher length is the plaintext length rounded up to a multiple of 8: 9 bytes take two
    // blocks (16), while 8 bytes stay one block and 0 bytes give none.
    QTest::newRow("empty gets no filler") << QByteArray() << 0;
    QTest::newRow("1 byte") << QByteArray("x") << 8;
    QTest::newRow("6 bytes") << QByteArray("secret") << 8;
    QTest::newRow("7 bytes") << QByteArray("1234567") << 8;
    QTest::newRow("exactly 8 bytes gets no filler") << QByteArray("12345678") << 8;
    QTest::newRow("9 bytes") << QByteArray("123456789") << 16;
    QTest::newRow("exactly 16 bytes") << QByteArray("0123456789abcdef") << 16;
    QTest::newRow("17 bytes") << QByteArray("0123456789abcdefg") << 24;
    // Zeros in the middle are allowed; only a zero as the last byte is refused.
    QTest::newRow("zero bytes inside") << QByteArray("a\0\0b", 4) << 8;
}

void TestDes::plaintextIsZeroFilled()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, cipherLength);

    const QByteArray cipher = DesEncryptText(plain, kDefaultKey);
    QCOMPARE(cipher.size(), cipherLength);
    // Each cipher byte becomes two hex digits, so 8 bytes give 16 characters.
    QCOMPARE(DesEncryptHex(plain, kDefaultKey).size(), 2 * cipherLength);

    // The filler is zero bytes: the same blocks come out when the zeros are
    // written out and followed by one more block.
    const QByteArray filled = plain + zeros(cipherLength - plain.size());
    QCOMPARE(DesEncryptText(filled + kTail, kDefaultKey).left(cipherLength), cipher);
}

void TestDes::blocksAreEncipheredIndependently()
{
    // ECB: equal plaintext blocks give equal cipher blocks, no chaining.
    const QByteArray cipher = DesEncryptText("ABCDEFGHABCDEFGHxy", kDefaultKey);
    QCOMPARE(cipher.size(), 24);
    QCOMPARE(cipher.mid(0, 8), cipher.mid(8, 8));
    QCOMPARE(cipher.mid(0, 8), DesEncryptText("ABCDEFGH", kDefaultKey));
    // The third block matches "xy" enciphered alone, since the filler is the same six zeros either
    // way.
    QCOMPARE(cipher.mid(16), DesEncryptText("xy", kDefaultKey));
}

void TestDes::trailingZeroByteIsRefused_data()
{
    QTest::addColumn<QByteArray>("plain");

    // Each row ends with a zero byte however the zeros fall: alone, after text, at a block end,
    // past a block end or after inner zeros.
    QTest::newRow("a single zero byte") << zeros(1);
    QTest::newRow("text then zero") << QByteArray("abc\0", 4);
    QTest::newRow("7 bytes then zero (a full block)") << QByteArray("1234567\0", 8);
    QTest::newRow("8 bytes then zero") << QByteArray("12345678\0", 9);
    QTest::newRow("eight zero bytes") << zeros(8);
    QTest::newRow("zeros inside and at the end") << QByteArray("a\0b\0", 4);
}

void TestDes::trailingZeroByteIsRefused()
{
    QFETCH(QByteArray, plain);

    // Both functions must throw with exactly this text, through message() and through what().
    const QString expected = QStringLiteral("Error: the last char is NULL char.");
    try {
        DesEncryptText(plain, kDefaultKey);
        QFAIL("DesEncryptText accepted a plaintext that ends with a zero byte");
    } catch (const CipherError &e) {
        QCOMPARE(e.message(), expected);
        QCOMPARE(QString::fromUtf8(e.what()), expected);
    }
    try {
        // The hex form refuses the same input and produces no digits.
        DesEncryptHex(plain, kDefaultKey);
        QFAIL("DesEncryptHex accepted a plaintext that ends with a zero byte");
    } catch (const QuarvelError &e) {
        QVERIFY(dynamic_cast<const CipherError *>(&e));
        QCOMPARE(e.message(), expected);
    }
}

void TestDes::decipherStripsTrailingZeros_data()
{
    // "written" is what is enciphered (followed by kTail so that it may end
    // with zeros); the first `blocks` cipher blocks are deciphered.
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QByteArray>("expected");

    // Each row gives what was enciphered, how many cipher blocks are kept, and the text expected
    // back.
    QTest::newRow("zeros at the end of one block")
        << QByteArray("abc\0\0\0\0\0", 8) << 1 << QByteArray("abc");
    // Six bytes of text and ten zeros: the stripping runs back past the block border, so two
    // blocks give back "abcdef".
    QTest::newRow("run reaches back into the earlier block")
        << (QByteArray("abcdef\0\0", 8) + zeros(8)) << 2 << QByteArray("abcdef");
    QTest::newRow("run covers whole earlier blocks")
        << (QByteArray("a") + zeros(23)) << 3 << QByteArray("a");
    QTest::newRow("all zero blocks give an empty text") << zeros(16) << 2 << QByteArray();
    // Leading and inner zeros are kept; only the final run is removed.
    QTest::newRow("zeros before the text stay")
        << QByteArray("\0\0ab\0\0\0\0", 8) << 1 << QByteArray("\0\0ab", 4);
    QTest::newRow("zeros in the middle stay")
        << (QByteArray("ab\0\0\0\0\0\0", 8) + QByteArray("\0\0cd\0\0\0\0", 8)) << 2
        << QByteArray("ab\0\0\0\0\0\0\0\0cd", 12);
    QTest::newRow("nothing to strip") << QByteArray("abcdefgh") << 1 << QByteArray("abcdefgh");
}

void TestDes::decipherStripsTrailingZeros()
{
    QFETCH(QByteArray, written);
    QFETCH(int, blocks);
    QFETCH(QByteArray, expected);

    // kTail lets "written" end with zeros, which the encipher would refuse on its own; keeping
    // only 8 * blocks bytes then leaves exactly the written blocks.
    const QByteArray cipher = DesEncryptText(written + kTail, kDefaultKey).left(8 * blocks);
    QCOMPARE(DesDecryptText(cipher, kDefaultKey).toHex(), expected.toHex());
    // The same cipher as uppercase hex must decipher to the same stripped text.
    const QString hexText = QString::fromLatin1(cipher.toHex().toUpper());
    QCOMPARE(DesDecryptHex(hexText, kDefaultKey).toHex(), expected.toHex());
}

void TestDes::partialLastCipherBlockIsIgnored()
{
    // "password" is exactly 8 bytes, so one block with no filler.
    const QByteArray cipher = DesEncryptText("password", kDefaultKey); // one block
    QCOMPARE(DesDecryptText(cipher, kDefaultKey), QByteArray("password"));
    // 1 to 7 extra bytes are not a whole block: after a full block they are ignored, and on their
    // own they decipher to nothing.
    for (int extra = 1; extra < 8; ++extra) {
        const QByteArray longer = cipher + QByteArray(extra, '\x5a');
        QCOMPARE(DesDecryptText(longer, kDefaultKey), QByteArray("password"));
        QCOMPARE(DesDecryptText(cipher.left(extra), kDefaultKey), QByteArray());
    }
    // An empty cipher gives an empty text.
    QCOMPARE(DesDecryptText(QByteArray(), kDefaultKey), QByteArray());
}

// ------------------------------------------------------------------- keys

void TestDes::keyFitting_data()
{
    // Each row says whether two keys must act alike: the same cipher, and each key deciphering the
    // other's output back to the plaintext.
    QTest::addColumn<QByteArray>("keyA");
    QTest::addColumn<QByteArray>("keyB");
    QTest::addColumn<bool>("alike");

    // Only the first 8 key bytes are used.
    QTest::newRow("bytes past the eighth are ignored")
        << QByteArray("qmtwer12") << QByteArray("qmtwer12 and more") << true;
    QTest::newRow("ninth byte differs") << QByteArray("abcdefghX") << QByteArray("abcdefghY") << true;
    // A key shorter than 8 bytes is filled with zero bytes, so writing the zeros out changes
    // nothing.
    QTest::newRow("short key is zero-appended")
        << QByteArray("qmtwer") << QByteArray("qmtwer\0\0", 8) << true;
    QTest::newRow("short key, zero-appended and longer")
        << QByteArray("qmtwer") << QByteArray("qmtwer\0\0junk", 12) << true;
    QTest::newRow("empty key is eight zero bytes") << QByteArray() << zeros(8) << true;
    QTest::newRow("empty key and one zero byte") << QByteArray() << zeros(1) << true;
    // Each letter of the second key differs from the first only in its lowest bit, e.g. 'q' 0x71
    // and 'p' 0x70, and that bit of each key byte is the DES parity bit, which the cipher does not
    // use.
    QTest::newRow("parity bits play no part")
        << QByteArray("qmtwer") << QByteArray("pluvds") << true;
    // '8' is 0x38 and '9' is 0x39, differing only in the parity bit.
    QTest::newRow("parity only: 8 and 9") << QByteArray("12345678") << QByteArray("12345679") << true;
    QTest::newRow("all-zero and all-parity keys") << zeros(8) << hex("0101010101010101") << true;

    // Against a 6-byte key, a seventh byte replaces a filler zero and so changes the key.
    QTest::newRow("seventh byte counts") << QByteArray("qmtwer") << QByteArray("qmtwerX") << false;
    QTest::newRow("eighth byte counts") << QByteArray("1234567") << QByteArray("12345678") << false;
    // 'r' 0x72 and 'q' 0x71 differ in more than the parity bit, so the keys differ.
    QTest::newRow("a key bit differs") << QByteArray("qmtwer") << QByteArray("qmtweq") << false;
    QTest::newRow("first byte counts") << QByteArray("Qmtwer") << QByteArray("qmtwer") << false;
}

void TestDes::keyFitting()
{
    QFETCH(QByteArray, keyA);
    QFETCH(QByteArray, keyB);
    QFETCH(bool, alike);

    // 23 bytes give three blocks, so the key's effect is seen across more than one block.
    const QByteArray plain("A password of 23 bytes!");
    const QByteArray a = DesEncryptText(plain, keyA);
    const QByteArray b = DesEncryptText(plain, keyB);
    QCOMPARE(a == b, alike);
    // With unlike keys the deciphered text must differ from the plaintext; with alike keys it must
    // match.
    QCOMPARE(DesDecryptText(a, keyB) == plain, alike);
    // The hex round trip is held to the same rule.
    QCOMPARE(DesDecryptHex(DesEncryptHex(plain, keyA), keyB) == plain, alike);
}

// ------------------------------------------------------- hexadecimal form

void TestDes::hexOutputIsUpperCasePairs_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QString>("expected");

    // Published vectors whose cipher bytes have letters and single-digit
    // values (written with a leading "0").
    QTest::newRow("letters") << hex("133457799BBCDFF1") << hex("0123456789ABCDEF")
                             << QStringLiteral("85E813540F0AB405");
    // 0C and 09 show that single-digit byte values keep their leading zero.
    QTest::newRow("leading zeros of bytes") << hex("0170F175468FB5E6") << hex("0756D8E0774761D2")
                                            << QStringLiteral("0CD3DA020021DC09");
    // Repeating the plaintext block gives the same 16 digits twice, as ECB requires.
    QTest::newRow("two blocks") << hex("7CA110454A1A6E57")
                                << hex("01A1D6D039776742" "01A1D6D039776742")
                                << QStringLiteral("690F5B0D9A26939B690F5B0D9A26939B");
    // Empty plaintext gives an empty string, and an empty string deciphers to an empty array.
    QTest::newRow("empty") << kDefaultKey << QByteArray() << QString();
}

void TestDes::hexOutputIsUpperCasePairs()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QString, expected);

    QCOMPARE(DesEncryptHex(plain, key), expected);
    QCOMPARE(DesDecryptHex(expected, key), plain);
    // Lowercase input must decipher as well.
    QCOMPARE(DesDecryptHex(expected.toLower(), key), plain);

    // Whatever the bytes, only "0"-"9" and "A"-"F", 16 per block.
    static const QRegularExpression upperHex(QStringLiteral("^([0-9A-F]{16})*$"));
    // 17 bytes with high bytes and a zero in the middle, ending with '!', give three blocks, hence
    // 48 digits.
    const QByteArray varied = QByteArray("\xff\x00\x10\x7f password \x80\x9a!", 17);
    // The third key is two high bytes, which the cipher fills with zeros to eight.
    for (const QByteArray &k : {kDefaultKey, key, QByteArray("\xff\xfe")}) {
        const QString out = DesEncryptHex(varied, k);
        QVERIFY2(upperHex.match(out).hasMatch(), qPrintable(out));
        QCOMPARE(out.size(), 48);
        // The hex text must be exactly the uppercase hex of the raw cipher.
        QCOMPARE(out, QString::fromLatin1(DesEncryptText(varied, k).toHex().toUpper()));
    }
}

void TestDes::hexInput_data()
{
    // DesDecryptHex(text) must equal DesDecryptText(bytes).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // Two known cipher blocks, the first being the textbook vector's.
    const QString two = QStringLiteral("85E813540F0AB405690F5B0D9A26939B");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("upper case") << two << hex("85E813540F0AB405690F5B0D9A26939B");
    QTest::newRow("lower case") << two.toLower() << hex("85E813540F0AB405690F5B0D9A26939B");
    QTest::newRow("mixed case") << QStringLiteral("85e813540F0aB405") << hex("85E813540F0AB405");
    // Digits are read in pairs; a lone last character has no partner and is dropped, whatever it
    // is.
    QTest::newRow("odd length: last digit ignored")
        << QStringLiteral("85E813540F0AB405F") << hex("85E813540F0AB405");
    QTest::newRow("odd length: last non-digit ignored")
        << QStringLiteral("85E813540F0AB405Z") << hex("85E813540F0AB405");
    QTest::newRow("17 digits") << two.left(17) << hex("85E813540F0AB405");
    // 18 digits give 9 bytes; deciphering ignores the partial ninth byte, so only the first block
    // counts.
    QTest::newRow("18 digits") << two.left(18) << hex("85E813540F0AB40569");
    QTest::newRow("24 digits") << two.left(24) << hex("85E813540F0AB405690F5B0D");
    // 31 digits give 15 whole pairs, so the expected bytes are the first 15 of the two blocks.
    QTest::newRow("31 digits") << two.left(31) << hex("85E813540F0AB405690F5B0D9A26939B").left(15);
    QTest::newRow("15 digits") << two.left(15) << hex("85E813540F0AB4");
    // One digit forms no pair, so there are no bytes and the result is empty.
    QTest::newRow("one digit") << QStringLiteral("8") << QByteArray();
    // A pair holding any non-hex character becomes byte 0, whichever place the bad character has;
    // the other pairs are read normally.
    QTest::newRow("pair G1 is byte 0") << QStringLiteral("G1E813540F0AB405") << hex("00E813540F0AB405");
    QTest::newRow("pair 1G is byte 0") << QStringLiteral("1GE813540F0AB405") << hex("00E813540F0AB405");
    QTest::newRow("bad pair in the middle") << QStringLiteral("85E81354zz0AB405") << hex("85E81354000AB405");
    // '-' and space are not digits, so the pair "-5" or " 5" becomes 0.
    QTest::newRow("sign is not a digit") << QStringLiteral("85E813540F0AB4-5") << hex("85E813540F0AB400");
    QTest::newRow("space is not a digit") << QStringLiteral("85E813540F0AB4 5") << hex("85E813540F0AB400");
    // Full-width digits count as bad characters, not as 0 and 5.
    QTest::newRow("full-width digits are not digits")
        << QStringLiteral("85E813540F0AB4\uFF10\uFF15") << hex("85E813540F0AB400");
    // Each CJK character is one QChar, so the two form one bad pair and give byte 0, shifting the
    // rest: 16 characters give 8 bytes starting with 00.
    QTest::newRow("CJK characters") << QStringLiteral("密码85E813540F0AB4") << hex("0085E813540F0AB4");
    QTest::newRow("NUL character") << QString(QChar(0)) + QStringLiteral("5E813540F0AB405")
                                   << hex("00E813540F0AB405");
    // Pairs are taken by position, not by token: "85 E8" splits into "85", " E" and "8 ", so each
    // space costs a zero byte and shifts what follows; 23 characters give 11 bytes and the last
    // "5" is dropped.
    QTest::newRow("separators shift the pairs")
        << QStringLiteral("85 E8 13 54 0F 0A B4 05") << hex("8500001300000F0000B400");
}

void TestDes::hexInput()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    // Checked under a 6-byte and an 8-byte key.
    for (const QByteArray &key : {kDefaultKey, hex("133457799BBCDFF1")}) {
        QCOMPARE(DesDecryptHex(text, key).toHex(), DesDecryptText(bytes, key).toHex());
    }
}

void TestDes::hexToInt_data()
{
    QTest::addColumn<QString>("text");
    // The column is qint32 so that the wrap to -1 can be written.
    QTest::addColumn<qint32>("value");

    // An empty string reads as 0.
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("9") << QStringLiteral("9") << 9;
    QTest::newRow("A") << QStringLiteral("A") << 10;
    QTest::newRow("a") << QStringLiteral("a") << 10;
    QTest::newRow("F") << QStringLiteral("F") << 15;
    QTest::newRow("f") << QStringLiteral("f") << 15;
    QTest::newRow("10") << QStringLiteral("10") << 16;
    QTest::newRow("FF") << QStringLiteral("FF") << 255;
    QTest::newRow("fF") << QStringLiteral("fF") << 255;
    QTest::newRow("0F") << QStringLiteral("0F") << 15;
    QTest::newRow("c0de") << QStringLiteral("c0de") << 0xC0DE;
    QTest::newRow("largest positive") << QStringLiteral("7FFFFFFF") << 2147483647;
    // Eight F's wrap to -1 in the signed 32-bit result rather than being refused.
    QTest::newRow("eight F are 32-bit -1") << QStringLiteral("FFFFFFFF") << -1;
    QTest::newRow("G") << QStringLiteral("G") << 0;
    QTest::newRow("g") << QStringLiteral("g") << 0;
    QTest::newRow("G1") << QStringLiteral("G1") << 0;
    // Any non-hex character makes the whole result 0, even after valid digits: "1G" is 0, not 1.
    QTest::newRow("1G: digits read are dropped") << QStringLiteral("1G") << 0;
    QTest::newRow("FFG") << QStringLiteral("FFG") << 0;
    QTest::newRow("minus sign") << QStringLiteral("-1") << 0;
    QTest::newRow("plus sign") << QStringLiteral("+1") << 0;
    QTest::newRow("leading space") << QStringLiteral(" 1") << 0;
    QTest::newRow("trailing space") << QStringLiteral("1 ") << 0;
    // No prefix or sign is understood; "0x1F" is 0 because of the 'x'.
    QTest::newRow("0x prefix") << QStringLiteral("0x1F") << 0;
    QTest::newRow("dollar prefix") << QStringLiteral("$1F") << 0;
    QTest::newRow("full-width digit") << QStringLiteral("\uFF11") << 0;
    QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0661") << 0;
    QTest::newRow("NUL") << QString(QChar(0)) << 0;
}

void TestDes::hexToInt()
{
    QFETCH(QString, text);
    QFETCH(qint32, value);
    QCOMPARE(HexToInt(text), value);
}

// ------------------------------------------------------------- round trips

void TestDes::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("key");

    QByteArray allBytes;
    // Bytes 1 to 255, every value but 0, so the text cannot end with a zero; 255 bytes take 32
    // blocks.
    for (int b = 1; b < 256; ++b)
        allBytes.append(char(b));

    QTest::newRow("empty") << QByteArray() << kDefaultKey;
    QTest::newRow("short") << QByteArray("sa") << kDefaultKey;
    QTest::newRow("8 bytes") << QByteArray("12345678") << kDefaultKey;
    QTest::newRow("9 bytes") << QByteArray("123456789") << kDefaultKey;
    QTest::newRow("zero byte in the middle") << QByteArray("a\0b", 3) << kDefaultKey;
    // A zero at the start survives the round trip, since only trailing zeros are stripped.
    QTest::newRow("leading zero byte") << QByteArray("\0pass", 5) << kDefaultKey;
    QTest::newRow("whole zero block in the middle")
        << (QByteArray("abcdefgh") + zeros(8) + QByteArray("i")) << kDefaultKey;
    // 13 bytes with zeros at offsets 6 to 9, straddling the border between the first two blocks.
    QTest::newRow("zeros across a block border")
        << QByteArray("abcdef\0\0\0\0xyz", 13) << kDefaultKey;
    QTest::newRow("every non-zero byte") << allBytes << kDefaultKey;
    // The text is 24 × 5 + 1 = 121 bytes, so 16 blocks.
    QTest::newRow("long text") << QByteArray("Server=clock;Uid=sa;Pwd=").repeated(5) + "!" << kDefaultKey;
    QTest::newRow("empty key") << QByteArray("secret") << QByteArray();
    QTest::newRow("long key") << QByteArray("secret") << QByteArray("a key longer than eight bytes");
    QTest::newRow("key with high bytes") << QByteArray("secret") << QByteArray("\xff\x80\x01\xfe");
    // Key and text are both CodePage conversions of Chinese text, tying the cipher to the bytes
    // CodePage produces.
    QTest::newRow("GBK bytes under a GBK key")
        << CodePage::toGbk(QStringLiteral("数据库密码")) << CodePage::toGbk(QStringLiteral("钥匙"));
}

void TestDes::roundTrip()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, key);

    const QByteArray cipher = DesEncryptText(plain, key);
    QCOMPARE(DesDecryptText(cipher, key).toHex(), plain.toHex());
    const QString hexText = DesEncryptHex(plain, key);
    // One block is 16 hex digits, so the length is a multiple of 16.
    QCOMPARE(hexText.size() % 16, 0);
    QCOMPARE(DesDecryptHex(hexText, key).toHex(), plain.toHex());
    QCOMPARE(DesDecryptHex(hexText.toLower(), key).toHex(), plain.toHex());
}

void TestDes::gbkPasswordWithDefaultKey()
{
    // How the configuration stores a clock database password and start-up
    // reads it back.
    const QString password = QStringLiteral("考勤Pwd密码2024");
    const QByteArray bytes = CodePage::toGbk(password);
    // Four Chinese characters take 2 bytes each and the seven ASCII characters 1 each: 8 + 7 = 15.
    QCOMPARE(bytes.size(), 15);

    const QString stored = DesEncryptHex(bytes, kDefaultKey);
    // 15 bytes fill two blocks, 16 bytes, so 32 hex digits.
    QCOMPARE(stored.size(), 32);
    // The ASCII part of the password must not show through in the stored text.
    QVERIFY(!stored.contains(QStringLiteral("Pwd")));
    QCOMPARE(DesDecryptHex(stored, kDefaultKey), bytes);
    // Converting the deciphered bytes back gives the original text, which is how the password is
    // read again.
    QCOMPARE(CodePage::fromGbk(DesDecryptHex(stored, kDefaultKey)), password);

    // Another key gives other digits and does not give the password back.
    QVERIFY(DesEncryptHex(bytes, "qmtweq") != stored);
    QVERIFY(DesDecryptHex(stored, "qmtweq") != bytes);
}

void TestDes::arbitraryTextNeverRaises()
{
    // Whatever a hand-edited Params.ini holds, deciphering yields a text and
    // no error: a fixed seed keeps the run repeatable.
    QRandomGenerator random(20240611u);
    // The alphabet mixes hex digits of both cases with non-hex letters, signs, whitespace, an
    // accented letter, CJK, a full-width digit and NUL, so many pairs are bad.
    const QString alphabet = QStringLiteral("0123456789ABCDEFabcdefGgZz -+x$\t\r\n\u00e9\u5bc6\u7801\uFF11")
                             + QChar(0);
    for (int round = 0; round < 2000; ++round) {
        // Texts of 0 to 79 characters; keys below are 0 to 11 bytes of any value.
        const int length = random.bounded(80);
        QString text;
        for (int i = 0; i < length; ++i)
            text.append(alphabet.at(random.bounded(alphabet.size())));
        QByteArray key(random.bounded(12), '\0');
        for (char &c : key)
            c = char(random.bounded(256));

        QByteArray out;
        try {
            out = DesDecryptHex(text, key);
        } catch (...) {
            QFAIL(qPrintable(QStringLiteral("DesDecryptHex raised for \"%1\"").arg(text)));
        }
        // At most length / 2 bytes come from the pairs and only whole blocks are deciphered: 79
        // characters give 39 bytes, 4 blocks, so at most 32 bytes.
        QVERIFY(out.size() <= (length / 2) / 8 * 8);
        // Trailing zeros are stripped, so a non-empty result never ends in one.
        QVERIFY(out.isEmpty() || out.back() != '\0');

        QByteArray raw(random.bounded(40), '\0');
        for (char &c : raw)
            c = char(random.bounded(256));
        try {
            out = DesDecryptText(raw, key);
        } catch (...) {
            QFAIL("DesDecryptText raised");
        }
        // A raw cipher of up to 39 bytes holds at most 4 whole blocks, so at most 32 bytes come
        // back.
        QVERIFY(out.size() <= raw.size() / 8 * 8);
        QVERIFY(out.isEmpty() || out.back() != '\0');
    }
}

QTEST_GUILESS_MAIN(TestDes)
#include "tst_des.moc"
