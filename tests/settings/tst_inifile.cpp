/*
 * Tests IniFile's ReadString and WriteString against real files in a new temporary folder for each
 * test. Each data-driven test writes raw bytes to Params.ini, opens an IniFile on that path, and
 * compares the returned string or the exact bytes left on disk. Reads must leave the file and
 * folder untouched. Writes must produce GBK text with CRLF line ends, keep unrelated lines byte
 * for byte and leave no temporary file behind. When the target cannot be replaced, a write must
 * throw IniWriteError and change nothing.
 */
#include "core/settings/CodePage.h"
#include "core/settings/Errors.h"
#include "core/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include "TestSupport.h"

#include <QtTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// GBK bytes written out by hand, so the tests do not depend on the converter
// they check.
const QByteArray zkGbk = QByteArray::fromHex("d6d0bfd8d6b8cec6bbfa");   // 中控指纹机
const QByteArray kemiGbk = QByteArray::fromHex("bfc6c3dcd6b8cec6bbfa"); // 科密指纹机
const QByteArray attGbk = QByteArray::fromHex("bfbcc7da");              // 考勤

// Removes every CR and LF so contents can be compared whatever their line ends were; for example
// "a\r\nb\n" becomes "ab". The array is taken by value, so the caller's copy stays as it was.
QByteArray withoutLineEnds(QByteArray bytes)
{
    bytes.replace('\r', QByteArray());
    bytes.replace('\n', QByteArray());
    return bytes;
}

// Returns false at the first LF that sits at index 0 or follows any byte other than CR. A lone CR
// is not checked, so "\r\r\n" passes. An empty array gives true.
bool everyLineFeedFollowsCarriageReturn(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n' && (i == 0 || bytes.at(i - 1) != '\r'))
            return false;
    }
    return true;
}

} // namespace

// Each private slot is a test function, and each slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestIniFile final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readDoesNotCreateFile_data();
    void readDoesNotCreateFile();
    void read_data();
    void read();
    void write_data();
    void write();
    void writtenValuesReadBack();
    void refusedWrite_data();
    void refusedWrite();
    void readOnlyFileRefused();
    void failedWriteKeepsOldFile();
    void arbitraryBytes_data();
    void arbitraryBytes();
    void utf8FromATextEditor_data();
    void utf8FromATextEditor();
    void utf8FileIsWrittenBackAsGbk();

private:
    // Every test uses the same file name inside its own temporary folder, so rows never see each
    // other's files.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("Params.ini")); }
    QStringList folderEntries() const
    {
        // Hidden and system entries are included so that any leftover temporary or lock file from
        // a write shows up. Dot entries are excluded, so an empty folder gives an empty list.
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Held in a unique_ptr so that init can create a fresh folder and cleanup can destroy it for
    // every test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    // QtTest calls init before every test function and before every data row, so each row starts
    // from an empty folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestIniFile::cleanup()
{
    // Destroying the QTemporaryDir removes the folder together with anything written into it.
    m_dir.reset();
}

void TestIniFile::readDoesNotCreateFile_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing file") << QStringLiteral("Params.ini");
    QTest::newRow("missing folder") << QStringLiteral("nowhere/Params.ini");
}

// On a missing file or a missing folder, ReadString returns the given default, including an empty
// default, and creates neither the file nor its parent folder.
void TestIniFile::readDoesNotCreateFile()
{
    QFETCH(QString, relativePath);
    const QString path = m_dir->filePath(relativePath);
    const IniFile ini(path);
    QCOMPARE(ini.ReadString(QStringLiteral("SrcDB"), QStringLiteral("Type"), QStringLiteral("access")),
             QStringLiteral("access"));
    QCOMPARE(ini.ReadString(QStringLiteral("Login"), QStringLiteral("islogin"), QString()), QString());
    QVERIFY(!QFileInfo::exists(path));
    // Checking that the temporary folder is still empty also catches a created "nowhere"
    // subfolder, not only a created file.
    QVERIFY(folderEntries().isEmpty());
}

void TestIniFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");

    // Shared content with CRLF line ends, two sections, an empty Host value and a blank line
    // between the sections; most rows below query it.
    const QByteArray srcDb = "[SrcDB]\r\nPointId=42\r\nType=" + zkGbk + "\r\nHost=\r\n\r\n[Login]\r\nislogin=1\r\n";
    const QString dflt = QStringLiteral("<default>");

    QTest::newRow("plain key") << srcDb << "SrcDB" << "PointId" << dflt << "42";
    QTest::newRow("GBK value") << srcDb << "SrcDB" << "Type" << dflt << "中控指纹机";
    QTest::newRow("key of the second section") << srcDb << "Login" << "islogin" << dflt << "1";
    // Section and key names match regardless of letter case, as this row and the next two show.
    QTest::newRow("section name in other case") << srcDb << "SRCDB" << "PointId" << dflt << "42";
    QTest::newRow("key name in other case") << srcDb << "SrcDB" << "pointid" << dflt << "42";
    QTest::newRow("both in other case") << srcDb << "login" << "ISLOGIN" << dflt << "1";
    // "Host=" yields an empty string rather than the default, so a key that is present but empty
    // differs from a missing one.
    QTest::newRow("present but empty is empty, not the default") << srcDb << "SrcDB" << "Host" << dflt << "";
    QTest::newRow("missing key") << srcDb << "SrcDB" << "DBFile" << dflt << dflt;
    QTest::newRow("missing section") << srcDb << "Other" << "PointId" << dflt << dflt;
    QTest::newRow("key of another section is not found") << srcDb << "Login" << "PointId" << dflt << dflt;
    QTest::newRow("empty file") << QByteArray() << "SrcDB" << "Type" << "access" << "access";
    // Lines before the first section header are ignored, so Type is not found under SrcDB.
    QTest::newRow("keys before any section belong to none")
        << QByteArray("Type=x\r\n[SrcDB]\r\nHost=h\r\n") << "SrcDB" << "Type" << dflt << dflt;
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ SrcDB ]  \r\n  Host  =  10.0.0.1 \t \r\n") << "SrcDB" << "Host" << dflt << "10.0.0.1";
    QTest::newRow("blanks inside the value stay")
        << QByteArray("[SrcDB]\r\nDBFile= C:\\My Files\\att.mdb \r\n") << "SrcDB" << "DBFile" << dflt
        << "C:\\My Files\\att.mdb";
    // Only the first '=' splits the key from the value, so the remaining '=' signs stay in the
    // value.
    QTest::newRow("value holding '='") << QByteArray("[SrcDB]\r\nPassword=a=b=\r\n") << "SrcDB" << "Password"
                                       << dflt << "a=b=";
    QTest::newRow("line feeds only") << QByteArray("[SrcDB]\nHost=h\n[Login]\nislogin=0\n") << "Login"
                                     << "islogin" << dflt << "0";
    QTest::newRow("last line without line end") << QByteArray("[SrcDB]\r\nHost=h") << "SrcDB" << "Host" << dflt
                                                << "h";
    // The first matching section in file order is the one searched, even though the second one
    // holds an extra key.
    QTest::newRow("first of duplicate sections wins")
        << QByteArray("[SrcDB]\r\nHost=first\r\n[srcdb]\r\nHost=second\r\nUserName=u\r\n") << "SrcDB" << "Host"
        << dflt << "first";
    QTest::newRow("first of duplicate keys wins")
        << QByteArray("[SrcDB]\r\nhost=first\r\nHOST=second\r\n") << "SrcDB" << "Host" << dflt << "first";
    QTest::newRow("comment line is no key") << QByteArray("[SrcDB]\r\n;Host=commented\r\n") << "SrcDB" << "Host"
                                            << dflt << dflt;
    QTest::newRow("line without '=' is no value") << QByteArray("[SrcDB]\r\nHost\r\n") << "SrcDB" << "Host" << dflt
                                                  << dflt;
    // A line that starts with '[' but has no ']' does not switch sections, so Host still counts as
    // part of SrcDB.
    QTest::newRow("unclosed bracket opens no section")
        << QByteArray("[SrcDB]\r\n[Login\r\nHost=h\r\n") << "SrcDB" << "Host" << dflt << "h";
    // One pair of matching quotes is stripped after trimming, and the blanks inside the quotes
    // survive.
    QTest::newRow("double quotes removed") << QByteArray("[SrcDB]\r\nHost=\" a b \"\r\n") << "SrcDB" << "Host"
                                           << dflt << " a b ";
    QTest::newRow("single quotes removed") << QByteArray("[SrcDB]\r\nHost='x'\r\n") << "SrcDB" << "Host" << dflt
                                           << "x";
    // A quote with no partner is kept as part of the value.
    QTest::newRow("unmatched quote stays") << QByteArray("[SrcDB]\r\nHost=\"x\r\n") << "SrcDB" << "Host" << dflt
                                           << "\"x";
    QTest::newRow("GBK section and key names")
        << QByteArray("[" + attGbk + "]\r\n" + kemiGbk + "=" + zkGbk + "\r\n") << QStringLiteral("考勤")
        << QStringLiteral("科密指纹机") << dflt << QStringLiteral("中控指纹机");
    // Only trailing blanks are removed from the default; " access  " becomes " access".
    QTest::newRow("default loses trailing blanks") << QByteArray() << "SrcDB" << "Type" << " access  "
                                                   << " access";

    // 2047 characters is the longest value returned. The rows below check that exactly 2047 is
    // kept, that a longer value is cut, and that the cut counts decoded characters: 1500 copies of
    // the two-character GBK word make 3000 characters, cut to 2047.
    const QByteArray exact(2047, 'a');
    QTest::newRow("value of 2047 characters kept whole")
        << QByteArray("[SrcDB]\r\nDBFile=" + exact + "\r\n") << "SrcDB" << "DBFile" << dflt << QString(exact);
    QTest::newRow("longer value cut at 2047 characters")
        << QByteArray("[SrcDB]\r\nDBFile=" + exact + "bcdef\r\n") << "SrcDB" << "DBFile" << dflt
        << QString(exact);
    QTest::newRow("long GBK value cut at 2047 characters")
        << QByteArray("[SrcDB]\r\nDBFile=" + attGbk.repeated(1500) + "\r\n") << "SrcDB" << "DBFile" << dflt
        << QStringLiteral("考勤").repeated(1500).left(2047);
    // A 5000-byte line does not disturb the parsing of the line that follows it.
    QTest::newRow("key after a long value still found")
        << QByteArray("[SrcDB]\r\nDBFile=" + QByteArray(5000, 'z') + "\r\nHost=h\r\n") << "SrcDB" << "Host"
        << dflt << "h";
}

void TestIniFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);

    TestFiles::writeBytes(iniPath(), content);
    const IniFile ini(iniPath());
    QCOMPARE(ini.ReadString(section, key, defaultValue), expected);
    // Comparing the raw bytes shows that a read neither rewrites nor normalises the file.
    QCOMPARE(TestFiles::readBytes(iniPath()), content); // reading leaves the file alone
}

void TestIniFile::write_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // A missing file is created holding only the section header and the key, in GBK with CRLF line
    // ends.
    QTest::newRow("missing file is created, GBK and CRLF")
        << false << QByteArray() << "SrcDB" << "Type" << "中控指纹机" << QByteArray("[SrcDB]\r\nType=" + zkGbk + "\r\n");
    QTest::newRow("empty file") << true << QByteArray() << "Login" << "islogin" << "1"
                                << QByteArray("[Login]\r\nislogin=1\r\n");
    QTest::newRow("empty value is written as a key")
        << false << QByteArray() << "Login" << "tenant" << "" << QByteArray("[Login]\r\ntenant=\r\n");

    // Has a comment before any section, an inline "; note" after a value, and a blank line between
    // sections, all of which a write must keep.
    const QByteArray full = "; installed by the setup\r\n"
                            "[SrcDB]\r\n"
                            "PointId=7\r\n"
                            "Type=access\r\n"
                            "Host=srv ; note\r\n"
                            "\r\n"
                            "[Login]\r\n"
                            "islogin=1\r\n";
    QTest::newRow("value replaced in place, everything else kept")
        << true << full << "SrcDB" << "Type" << "科密指纹机" << QByteArray(full).replace("Type=access", "Type=" + kemiGbk);
    QTest::newRow("names matched in other case, file spelling kept")
        << true << QByteArray("[srcdb]\r\nTYPE=access\r\n") << "SrcDB" << "Type" << "x"
        << QByteArray("[srcdb]\r\nTYPE=x\r\n");
    QTest::newRow("new key goes to the end of its section, before blank lines")
        << true << full << "SrcDB" << "DBFile" << "d.mdb"
        << QByteArray(full).replace("Host=srv ; note\r\n", "Host=srv ; note\r\nDBFile=d.mdb\r\n");
    QTest::newRow("new key in the last section")
        << true << full << "Login" << "tenant" << "acme" << QByteArray(full + "tenant=acme\r\n");
    QTest::newRow("new section at the end")
        << true << QByteArray("[SrcDB]\r\nHost=h\r\n") << "Login" << "mobile" << "139"
        << QByteArray("[SrcDB]\r\nHost=h\r\n[Login]\r\nmobile=139\r\n");
    // The written value is neither trimmed nor quoted, although a later ReadString trims it.
    QTest::newRow("value with blanks written as given")
        << true << QByteArray("[Login]\r\ntenant=a\r\n") << "Login" << "tenant" << " b "
        << QByteArray("[Login]\r\ntenant= b \r\n");
    QTest::newRow("line feeds become CRLF")
        << true << QByteArray("[SrcDB]\nHost=h\n[Login]\nislogin=1") << "Login" << "islogin" << "0"
        << QByteArray("[SrcDB]\r\nHost=h\r\n[Login]\r\nislogin=0\r\n");
    QTest::newRow("first of duplicate sections is written")
        << true << QByteArray("[SrcDB]\r\nHost=a\r\n[SrcDB]\r\nHost=b\r\n") << "SrcDB" << "Host" << "c"
        << QByteArray("[SrcDB]\r\nHost=c\r\n[SrcDB]\r\nHost=b\r\n");
    QTest::newRow("bytes that are not GBK survive in other lines")
        << true << QByteArray("\xff\xfe\x00junk\r\n[SrcDB]\r\nNote=\x81\r\nHost=a\r\n", 34) << "SrcDB" << "Host"
        << "b" << QByteArray("\xff\xfe\x00junk\r\n[SrcDB]\r\nNote=\x81\r\nHost=b\r\n", 34);
    QTest::newRow("line breaks in a value cannot add keys")
        << true << QByteArray("[Login]\r\n") << "Login" << "tenant" << "a\r\n[SrcDB]\r\nType=x"
        << QByteArray("[Login]\r\ntenant=a  [SrcDB]  Type=x\r\n");
    QTest::newRow("character GBK lacks becomes ?")
        << false << QByteArray() << "Login" << "tenant" << QStringLiteral("a\u0e01") << QByteArray("[Login]\r\ntenant=a?\r\n");
}

void TestIniFile::write()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    // For rows where fileExists is false nothing is written first, so WriteString itself must
    // create the file.
    if (fileExists)
        TestFiles::writeBytes(iniPath(), before);
    IniFile ini(iniPath());
    ini.WriteString(section, key, value);
    QCOMPARE(TestFiles::readBytes(iniPath()), after);
    // The temporary file of the replacement is gone.
    QCOMPARE(folderEntries(), QStringList{QStringLiteral("Params.ini")});
}

// Several writes go through one object. They include overwriting Type with an empty string and
// adding PointId to SrcDB after Password.
void TestIniFile::writtenValuesReadBack()
{
    IniFile ini(iniPath());
    ini.WriteString(QStringLiteral("SrcDB"), QStringLiteral("Type"), QStringLiteral("中控指纹机"));
    ini.WriteString(QStringLiteral("SrcDB"), QStringLiteral("Password"), QString());
    ini.WriteString(QStringLiteral("Login"), QStringLiteral("tenant"), QStringLiteral("  acme  "));
    ini.WriteString(QStringLiteral("SrcDB"), QStringLiteral("PointId"), QStringLiteral("12"));
    ini.WriteString(QStringLiteral("SrcDB"), QStringLiteral("Type"), QString());

    // A second object sees what the first wrote: nothing is held back.
    const IniFile other(iniPath());
    // Type was overwritten with an empty string, so the default "access" is not returned.
    QCOMPARE(other.ReadString(QStringLiteral("SrcDB"), QStringLiteral("Type"), QStringLiteral("access")), QString());
    QCOMPARE(other.ReadString(QStringLiteral("SrcDB"), QStringLiteral("Password"), QStringLiteral("x")), QString());
    // The value written as "  acme  " is stored with its blanks but read back trimmed.
    QCOMPARE(other.ReadString(QStringLiteral("Login"), QStringLiteral("tenant"), QString()), QStringLiteral("acme"));
    QCOMPARE(other.ReadString(QStringLiteral("srcdb"), QStringLiteral("POINTID"), QString()), QStringLiteral("12"));
    // Keys appear in the order they were first written: Type, Password and PointId in SrcDB, then
    // the Login section, which was added after it.
    QCOMPARE(TestFiles::readBytes(iniPath()), QByteArray("[SrcDB]\r\nType=\r\nPassword=\r\nPointId=12\r\n"
                                              "[Login]\r\ntenant=  acme  \r\n"));
}

void TestIniFile::refusedWrite_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("parent is a regular file") << QStringLiteral("parent-file");
    QTest::newRow("folder missing") << QStringLiteral("no-folder");
    QTest::newRow("target is a folder") << QStringLiteral("target-folder");
}

// Three obstacles are set up: the path's parent is a regular file, the parent folder does not
// exist, or the target is itself a folder holding a file.
void TestIniFile::refusedWrite()
{
    QFETCH(QString, obstacle);

    QString path;
    const QByteArray blockerContent("not a folder\r\n");
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    if (obstacle == QLatin1String("parent-file")) {
        TestFiles::writeBytes(blocker, blockerContent);
        path = blocker + QStringLiteral("/Params.ini");
    } else if (obstacle == QLatin1String("no-folder")) {
        path = m_dir->filePath(QStringLiteral("missing/Params.ini"));
    } else {
        path = iniPath();
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Params.ini")));
        // A file inside makes the folder non-empty; the checks after the write confirm that both
        // the folder and its content survive.
        TestFiles::writeBytes(path + QStringLiteral("/inside.txt"), blockerContent);
    }
    // A snapshot of the folder, so the test can show that a refused write added and removed
    // nothing.
    const QStringList entriesBefore = folderEntries();

    IniFile ini(path);
    try {
        ini.WriteString(QStringLiteral("Login"), QStringLiteral("islogin"), QStringLiteral("1"));
        // QFAIL returns from the test function, so this runs only when WriteString returned
        // without throwing.
        QFAIL("the write was not refused");
    } catch (const IniWriteError &error) {
        // The message holds the whole path with native separators, so it shows backslashes on
        // Windows.
        QCOMPARE(error.message(), QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(path));
    }

    QCOMPARE(folderEntries(), entriesBefore);
    if (obstacle == QLatin1String("parent-file"))
        QCOMPARE(TestFiles::readBytes(blocker), blockerContent);
    if (obstacle == QLatin1String("target-folder")) {
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(TestFiles::readBytes(path + QStringLiteral("/inside.txt")), blockerContent);
    }
    // Reading the same path still just gives the default.
    QCOMPARE(ini.ReadString(QStringLiteral("Login"), QStringLiteral("islogin"), QStringLiteral("d")),
             QStringLiteral("d"));
}

void TestIniFile::readOnlyFileRefused()
{
#ifdef Q_OS_UNIX
    // Root ignores permission bits on Unix, so the write would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        QSKIP("root writes to read-only files; covered by the other refusals");
#endif
    const QByteArray before("[Login]\r\nislogin=1\r\n");
    TestFiles::writeBytes(iniPath(), before);
    // Clears every write bit on the file before the write is attempted.
    QVERIFY(QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    IniFile ini(iniPath());
    QVERIFY_THROWS_EXCEPTION(IniWriteError,
                             ini.WriteString(QStringLiteral("Login"), QStringLiteral("islogin"), QStringLiteral("0")));
    QCOMPARE(TestFiles::readBytes(iniPath()), before);
    // Gives the owner write access back before cleanup removes the folder.
    QVERIFY(QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// A write that fails half-way (here: the file-size limit stops the new file
// after a few bytes, the way a full disk would) leaves the old file whole.
void TestIniFile::failedWriteKeepsOldFile()
{
#ifdef Q_OS_LINUX
    // Mixes LF and CRLF and has no final line end, so any rewrite would change bytes. The later
    // hex comparison therefore proves that the old file was not touched at all.
    const QByteArray before = "; comment\n[SrcDB]\r\nType=" + zkGbk + "\r\nHost=srv\r\n[Login]\nislogin=1";
    TestFiles::writeBytes(iniPath(), before);

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // 256 bytes is enough for the old content but not for the 4000-character value. The cap is
    // lowered to the hard limit when that is smaller, because the soft limit may not exceed it.
    small.rlim_cur = 256;
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < small.rlim_cur)
        small.rlim_cur = saved.rlim_max;
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring the
    // signal makes the oversized write fail with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);

    QString message;
    bool thrown = false;
    try {
        IniFile ini(iniPath());
        ini.WriteString(QStringLiteral("SrcDB"), QStringLiteral("DBFile"), QString(4000, QLatin1Char('x')));
    } catch (const IniWriteError &error) {
        thrown = true;
        message = error.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(thrown);
    QCOMPARE(message, QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(iniPath()));
    QCOMPARE(TestFiles::readBytes(iniPath()).toHex(), before.toHex());
    // Only Params.ini remains, so the half-written temporary file was removed.
    QCOMPARE(folderEntries(), QStringList{QStringLiteral("Params.ini")});

    // With room again the same write goes through.
    IniFile ini(iniPath());
    // With the limit lifted, a short write succeeds, and the existing GBK Type value still decodes
    // afterwards.
    ini.WriteString(QStringLiteral("SrcDB"), QStringLiteral("DBFile"), QStringLiteral("d"));
    QCOMPARE(ini.ReadString(QStringLiteral("SrcDB"), QStringLiteral("DBFile"), QString()), QStringLiteral("d"));
    QCOMPARE(ini.ReadString(QStringLiteral("SrcDB"), QStringLiteral("Type"), QString()), QStringLiteral("中控指纹机"));
#else
    QSKIP("needs the Linux file-size limit");
#endif
}

void TestIniFile::arbitraryBytes_data()
{
    QTest::addColumn<QByteArray>("content");

    // Fixed seeds make the four random rows identical on every run, each 8192 bytes long.
    for (quint32 seed : {1u, 2u, 3u, 4u}) {
        QRandomGenerator random(seed);
        QByteArray bytes(8192, '\0');
        for (char &b : bytes)
            b = char(random.bounded(256));
        QTest::addRow("random bytes, seed %u", seed) << bytes;
    }
    QTest::newRow("only NULs") << QByteArray(1000, '\0');
    QTest::newRow("only 0xFF") << QByteArray(1000, '\xff');
    // A GBK lead byte with no trailing byte, once at the end of the file and, in the next row,
    // just before a line end.
    QTest::newRow("lone GBK lead byte at the end") << QByteArray("[A]\r\nk=v\x81");
    QTest::newRow("lead byte before the line end") << QByteArray("[A]\x81\r\nk=\x81\nx");
    QTest::newRow("carriage returns only") << QByteArray("\r\r\r\r");
    QTest::newRow("brackets and equals signs") << QByteArray("[\n]\n[[]]\n=\n==\n[=]\n[\xa1]\n");
    // The explicit length 21 keeps the NULs, which the literal would otherwise end at.
    QTest::newRow("NUL inside a key line") << QByteArray("[SrcDB]\r\nHo\0st=a\0b\r\n", 21);
    // 200000 bytes with no line end at all.
    QTest::newRow("one very long line") << QByteArray(200000, 'q');
}

// Whatever the content, reads must succeed and must not find Login/islogin. The write must then
// append a new Login section at the end and keep the old bytes.
void TestIniFile::arbitraryBytes()
{
    QFETCH(QByteArray, content);
    TestFiles::writeBytes(iniPath(), content);

    IniFile ini(iniPath());
    // The loops also query empty section and key names; only the absence of a crash matters, so
    // the results are discarded.
    for (const QString &section : {QStringLiteral("SrcDB"), QStringLiteral("A"), QString()}) {
        for (const QString &key : {QStringLiteral("Type"), QStringLiteral("k"), QString()})
            (void)ini.ReadString(section, key, QStringLiteral("d"));
    }
    QCOMPARE(ini.ReadString(QStringLiteral("Login"), QStringLiteral("islogin"), QStringLiteral("d")),
             QStringLiteral("d"));

    ini.WriteString(QStringLiteral("Login"), QStringLiteral("islogin"), QStringLiteral("中控指纹机"));
    QCOMPARE(ini.ReadString(QStringLiteral("Login"), QStringLiteral("islogin"), QStringLiteral("d")),
             QStringLiteral("中控指纹机"));

    // Every byte other than a line end is still there, in order, and every
    // line now ends with CRLF.
    const QByteArray after = TestFiles::readBytes(iniPath());
    // The check uses startsWith because the new section follows the old bytes. Line ends are
    // removed first because LF and lone CR may have been rewritten as CRLF.
    QVERIFY(withoutLineEnds(after).startsWith(withoutLineEnds(content)));
    // The appended section comes last, with its value encoded in GBK.
    QVERIFY(after.endsWith("[Login]\r\nislogin=" + zkGbk + "\r\n"));
    QVERIFY(everyLineFeedFollowsCarriageReturn(after));
}

void TestIniFile::utf8FromATextEditor_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("dbFile");

    const QString zk = QStringLiteral("中控指纹机");
    const QString path = QStringLiteral("D:\\考勤\\att2000.mdb");
    // The same settings are built as UTF-8 text, with Chinese characters in both values.
    const QByteArray utf8 = QStringLiteral("[SrcDB]\r\nType=%1\r\nDBFile=%2\r\n").arg(zk, path).toUtf8();
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF") + utf8 << zk << path;
    QTest::newRow("UTF-8 without a byte-order mark") << utf8 << zk << path;
    QTest::newRow("UTF-8 with LF line ends")
        << QByteArray("\xEF\xBB\xBF") + QByteArray(utf8).replace("\r\n", "\n") << zk << path;
    QTest::newRow("byte-order mark, ASCII only")
        << QByteArray("\xEF\xBB\xBF[SrcDB]\r\nType=access\r\nDBFile=C:\\att.mdb\r\n") << QStringLiteral("access")
        << QStringLiteral("C:\\att.mdb");
    // The same settings in GBK give the same strings, so the encoding is chosen from each file's
    // bytes.
    QTest::newRow("GBK as the program writes it")
        << "[SrcDB]\r\nType=" + zkGbk + "\r\nDBFile=D:\\" + attGbk + "\\att2000.mdb\r\n" << zk << path;
    // "路陆" in GBK is C2 B7 C2 BD, which is also valid UTF-8 ("·½"): the
    // characters it would decode to as UTF-8 lie below U+0800, which keeps
    // the file GBK.
    QTest::newRow("GBK bytes that are valid UTF-8 as well")
        << QByteArray("[SrcDB]\r\nType=") + zkGbk + "\r\nDBFile=D:\\" + QByteArray::fromHex("c2b7c2bd") + "\\a.mdb\r\n"
        << zk << QStringLiteral("D:\\路陆\\a.mdb");
    // Even when the only non-ASCII bytes are that ambiguous pair, the file is still read as GBK.
    QTest::newRow("GBK value alone that is valid UTF-8")
        << QByteArray("[SrcDB]\r\nType=access\r\nDBFile=") + QByteArray::fromHex("c2b7c2bd") + "\r\n"
        << QStringLiteral("access") << QStringLiteral("路陆");
}

void TestIniFile::utf8FromATextEditor()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, type);
    QFETCH(QString, dbFile);
    TestFiles::writeBytes(iniPath(), content);

    const IniFile ini(iniPath());
    QCOMPARE(ini.ReadString(QStringLiteral("SrcDB"), QStringLiteral("Type"), QStringLiteral("access")), type);
    // The UTF-8 path also matches section and key names regardless of case.
    QCOMPARE(ini.ReadString(QStringLiteral("srcdb"), QStringLiteral("DBFILE"), QString()), dbFile);
}

// Any write to a UTF-8 file with a byte-order mark rewrites the whole file as GBK. The mark is
// dropped, every line is re-encoded, and the new key goes at the end of SrcDB.
void TestIniFile::utf8FileIsWrittenBackAsGbk()
{
    const QByteArray content = QByteArray("\xEF\xBB\xBF")
                               + QStringLiteral("; 考勤机\r\n[SrcDB]\r\nType=中控指纹机\r\nDBFile=D:\\考勤\\att2000.mdb\r\n"
                                                "[Login]\r\nislogin=1\r\ntenant=演示企业\r\n")
                                     .toUtf8();
    TestFiles::writeBytes(iniPath(), content);

    IniFile ini(iniPath());
    ini.WriteString(QStringLiteral("SrcDB"), QStringLiteral("PointId"), QStringLiteral("7"));

    // The comment line, the values and the tenant value all come out as GBK; the tenant bytes come
    // from CodePage::toGbk rather than from a literal.
    const QByteArray expected = "; " + attGbk + "\xbb\xfa\r\n[SrcDB]\r\nType=" + zkGbk + "\r\nDBFile=D:\\" + attGbk
                                + "\\att2000.mdb\r\nPointId=7\r\n[Login]\r\nislogin=1\r\ntenant="
                                + CodePage::toGbk(QStringLiteral("演示企业")) + "\r\n";
    QCOMPARE(TestFiles::readBytes(iniPath()), expected);
    // Reading through the same object after the write decodes the rewritten GBK file back to the
    // original text.
    QCOMPARE(ini.ReadString(QStringLiteral("Login"), QStringLiteral("tenant"), QString()), QStringLiteral("演示企业"));
}

// QTEST_GUILESS_MAIN runs every slot under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
