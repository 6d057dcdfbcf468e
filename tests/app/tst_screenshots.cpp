// Renders every window offscreen into a PNG: into QUARVEL_SCREENSHOT_DIR when
// that is set (docs/screenshots is made this way), else into a temporary
// folder. Guards that each window builds, lays out and paints with its
// pictures and Chinese texts.

#include "TestSupport.h"

#include "core/data/UDM.h"
#include "gui/config/UFrmConfig.h"
#include "gui/import/UFrmDataImport.h"
#include "gui/import/UFrmReconcile.h"
#include "gui/login/UFrmLogin.h"
#include "gui/main/GuiApplication.h"
#include "gui/main/UFrmAbout.h"
#include "gui/main/UFrmBase.h"
#include "gui/main/UFrmMain.h"

#include "core/import/ImportRun.h"
#include "core/import/RunRecord.h"
#include "core/login/SignIn.h"
#include "gui/import/GuiImportOverview.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The base frame on its own, as no window of the program shows it.
class BaseFrame final : public TFrmBase
{
};

} // namespace

// Each data row names one window. renders() builds that window with whatever data it needs, waits
// for its loading to finish, grabs it as a picture, checks that it is not blank, and saves it as
// <name>.png.
class ScreenshotTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void renders_data();
    void renders();

private:
    // This is either QUARVEL_SCREENSHOT_DIR or the temporary folder below. It is set once in
    // initTestCase and used by every row.
    QString m_dir;
    // As a member, the temporary folder lives until the test object is destroyed, so the PNGs of
    // all rows stay on disk during the run.
    QTemporaryDir m_temp;
};

void ScreenshotTest::initTestCase()
{
    m_dir = qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR");
    if (m_dir.isEmpty()) {
        QVERIFY(m_temp.isValid());
        m_dir = m_temp.path();
    }
    // mkpath also creates a screenshot folder named by the variable that does not exist yet, and
    // succeeds when it already exists.
    QVERIFY(QDir().mkpath(m_dir));
    GuiApplication::installFontSubstitutes();
    // A missing font only warns; the rows still run.
    if (!QFontDatabase::families().contains(QStringLiteral("WenQuanYi Zen Hei")))
        qWarning("WenQuanYi Zen Hei is not installed; Chinese text may show as boxes");
    // Without the cloud database, the program is not switched to it, and every row that needs it
    // is skipped in renders().
    if (CloudTestDb::available())
        CloudTestDb::useForProgram();
}

void ScreenshotTest::renders_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("login") << QStringLiteral("login");
    QTest::newRow("main") << QStringLiteral("main");
    QTest::newRow("about") << QStringLiteral("about");
    QTest::newRow("base") << QStringLiteral("base");
    QTest::newRow("config") << QStringLiteral("config");
    QTest::newRow("import") << QStringLiteral("import");
    QTest::newRow("import-before") << QStringLiteral("import-before");
    QTest::newRow("import-after") << QStringLiteral("import-after");
    QTest::newRow("reconcile") << QStringLiteral("reconcile");
}

void ScreenshotTest::renders()
{
    QFETCH(QString, name);
    // status marks the rows that need seeded cloud data and a clock file: import-before,
    // import-after and reconcile. cloud adds config and import to these. For example, "login" is
    // neither and never skips, while "import" is cloud but not status, so it gets a plain
    // TFrmDataImport from the final else branch.
    const bool status = name.startsWith(QLatin1String("import-")) || name == QLatin1String("reconcile");
    const bool cloud = name == QLatin1String("config") || name == QLatin1String("import") || status;
    if (cloud && !CloudTestDb::available())
        QSKIP("the private cloud database is not running (scripts/cloud-db)");

    ProgramFolder folder;
    // The remembered login and the clock settings are written before dm reads Params.ini. Every
    // window therefore starts from the same saved state.
    folder.writeParams({{QStringLiteral("SrcDB/Type"), QStringLiteral("中控指纹机")},
                        {QStringLiteral("SrcDB/DBFile"), QStringLiteral("D:\\ZKTime\\att2000.mdb")},
                        {QStringLiteral("Login/islogin"), QStringLiteral("1")},
                        {QStringLiteral("Login/tenant"), QStringLiteral("示例企业")},
                        {QStringLiteral("Login/mobile"), QStringLiteral("13800000001")}});
    RecordMessages messages;
    TDM dm;
    // The params just written are loaded before the cloud connection is configured. The windows
    // below read dm afterwards.
    dm.LoadParams();
    dm.ConfigureCloudConnection();

    // Where things stand: a clock with a card number that no cloud user has,
    // a run of it, and a punch that the cloud lost since.
    QTemporaryDir clockDir;
    if (status) {
        // The cloud database starts empty for each status row, so rows do not see one another's
        // tenants and punches.
        CloudTestDb::reset();
        const int tenant = CloudTestDb::addTenant(QStringLiteral("示例企业"), QStringLiteral("QV001"));
        const int point = CloudTestDb::addPoint(tenant, QStringLiteral("前门指纹机"));
        // There are three users, with cards 1001 to 1003 and mobiles such as "13800001001", all
        // sharing the hash of "x". The clock's cards 2088 and 3050 match no user.
        for (const char *card : {"1001", "1002", "1003"})
            CloudTestDb::addUser(tenant, QStringLiteral("1380000") + QLatin1String(card),
                                 SignIn::PasswordHash(QStringLiteral("x")), QLatin1String(card));
        // There are eight punches over two days. The fourth field appears to be the clock's own
        // user number: 1 for card 1001, 3 for card 2088.
        const QString clock = ClockFile::createZk(
            clockDir.filePath(QStringLiteral("att2000.db")),
            {{QStringLiteral("1001"), QStringLiteral("2024-03-04 08:01:12"), QStringLiteral("0"), 1},
             {QStringLiteral("1002"), QStringLiteral("2024-03-04 08:03:40"), QStringLiteral("0"), 2},
             {QStringLiteral("2088"), QStringLiteral("2024-03-04 08:05:09"), QStringLiteral("0"), 3},
             {QStringLiteral("1003"), QStringLiteral("2024-03-04 08:11:27"), QStringLiteral("0"), 4},
             {QStringLiteral("1001"), QStringLiteral("2024-03-04 17:32:05"), QStringLiteral("0"), 1},
             {QStringLiteral("2088"), QStringLiteral("2024-03-05 07:58:44"), QStringLiteral("0"), 3},
             {QStringLiteral("3050"), QStringLiteral("2024-03-05 08:20:31"), QStringLiteral("0"), 5},
             {QStringLiteral("1002"), QStringLiteral("2024-03-05 17:45:00"), QStringLiteral("0"), 2}});
        // dm is pointed straight at the generated clock file and given the new tenant and point,
        // instead of going through login and configuration.
        dm.DeviceType = QStringLiteral("中控指纹机");
        dm.DBFile = clock;
        dm.ApplyDeviceProfile();
        dm.OpenSourceConnection();
        dm.UserNoField = QStringLiteral("user_no");
        dm.PointId = QString::number(point);
        dm.TenantId = QString::number(tenant);
        if (name == QLatin1String("reconcile")) {
            // The sink discards memo lines and progress, because only the rows that the run leaves
            // in the cloud matter here.
            struct Quiet final : ImportSink
            {
                void memoLine(const QString &) override {}
                void setProgress(int, int) override {}
            } quiet;
            ImportRun run(ImportContext::of(dm), quiet);
            run.fields = DeviceProfiles::parseFieldMap(dm.FieldMap);
            run.RunImport();
            // After the upload, card 1001's evening punch is deleted from the cloud. Reconcile
            // then has one punch that the clock has and the cloud lacks.
            CloudTestDb::exec(QStringLiteral("DELETE FROM work_point_data WHERE work_datetime='2024-03-04 17:32:05'"));
        }
    }
    if (name == QLatin1String("main")) {
        RunRecord done;
        done.outcome = RunRecord::Outcome::Partial;
        // Fixed times make the main window's strip show the same dates on every run.
        done.end = QDateTime(QDate(2024, 3, 5), QTime(18, 0, 4));
        done.start = done.end.addSecs(-2);
        done.via = QStringLiteral("command");
        // uploaded 5 plus notFound 3 adds up to the 8 pending punches of this partial run.
        done.pending = 8;
        done.uploaded = 5;
        done.notFound = 3;
        RunHistory::append(done);
        RunRecord failed = done;
        failed.outcome = RunRecord::Outcome::Failed;
        failed.end = QDateTime(QDate(2024, 3, 6), QTime(18, 10, 2));
        failed.start = failed.end.addSecs(-20);
        // The chained assignment zeroes both counts. pending stays 8, copied from done.
        failed.uploaded = failed.notFound = 0;
        failed.error = QStringLiteral("无法连接云端数据库 (Can't connect to server on 'cloud.example')");
        RunHistory::append(failed);
    }

    std::unique_ptr<QWidget> window;
    // import-before and import-after open the import window on the seeded data; reconcile gets its
    // own window with a date range.
    if (status && name != QLatin1String("reconcile")) {
        window = std::make_unique<TFrmDataImport>(dm);
    } else if (name == QLatin1String("reconcile")) {
        auto reconcile = std::make_unique<TFrmReconcile>(dm);
        // The range 3 to 6 March covers both days of clock punches, 4 and 5 March.
        reconcile->setRange(QDate(2024, 3, 3), QDate(2024, 3, 6));
        window = std::move(reconcile);
    } else if (name == QLatin1String("login")) {
        window = std::make_unique<TFrmLogin>(dm);
    } else if (name == QLatin1String("main")) {
        window = std::make_unique<TFrmMain>(dm);
    } else if (name == QLatin1String("about")) {
        window = std::make_unique<TFrmAbout>();
    } else if (name == QLatin1String("base")) {
        window = std::make_unique<BaseFrame>();
    } else if (name == QLatin1String("config")) {
        // The config row seeds a tenant with one point, so the window has cloud data to list.
        if (cloud) {
            CloudTestDb::reset();
            const int tenant = CloudTestDb::addTenant(QStringLiteral("示例企业"), QStringLiteral("QV001"));
            CloudTestDb::addPoint(tenant, QStringLiteral("前门指纹机"));
            dm.TenantId = QString::number(tenant);
        }
        window = std::make_unique<TFrmConfig>(dm);
    } else {
        window = std::make_unique<TFrmDataImport>(dm);
    }

    window->show();
    // Grabbing before the window is exposed could capture an unpainted surface.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The password field is filled only for the login row.
    if (name == QLatin1String("login"))
        control<QLineEdit>(*window, "edtPwd")->setText(QStringLiteral("secret"));
    if (auto *import = qobject_cast<TFrmDataImport *>(window.get()); import && status) {
        const auto *overview = control<GuiImportOverview>(*import, "pnlOverview");
        // The overview loads on its own after the window opens. The row waits up to 20 seconds for
        // it before the grab.
        QVERIFY(QTest::qWaitFor([&] { return !overview->isLoading(); }, 20000));
        if (name == QLatin1String("import-after")) {
            import->BitBtn2Click();
            QVERIFY(QTest::qWaitFor([&] { return !overview->isLoading(); }, 20000));
        }
    }
    if (auto *reconcile = qobject_cast<TFrmReconcile *>(window.get())) {
        // The check runs until isChecking turns false, bounded by the same 20-second wait.
        reconcile->btnCheckClick();
        QVERIFY(QTest::qWaitFor([&] { return !reconcile->isChecking(); }, 20000));
    }
    // Pending layout and paint events run here, so the grab shows the final state.
    QCoreApplication::processEvents();

    const QPixmap shot = window->grab();
    QVERIFY(!shot.isNull());
    QCOMPARE(shot.size(), window->size());

    // Not one flat colour: pictures and texts were painted.
    const QImage image = shot.toImage();
    // Pixels are sampled every 7 in both directions and compared with the top-left one, stopping
    // at the first difference. A 400×300 window has at most 58×43 samples.
    const QRgb corner = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7) {
        for (int x = 0; x < image.width() && !varied; x += 7)
            varied = image.pixel(x, y) != corner;
    }
    QVERIFY(varied);

    // The file is named after the row, for example import-after.png. A set QUARVEL_SCREENSHOT_DIR
    // keeps the files, and later runs write over them.
    const QString file = QDir(m_dir).filePath(name + QStringLiteral(".png"));
    QVERIFY2(shot.save(file, "PNG"), qPrintable(file));
    // A file of size zero counts as a failure even when save reported success.
    QVERIFY(QFileInfo(file).size() > 0);
}

QTEST_MAIN(ScreenshotTest)
#include "tst_screenshots.moc"
