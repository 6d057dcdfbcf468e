// Renders every window offscreen into a PNG: into QUARVEL_SCREENSHOT_DIR when
// that is set (docs/screenshots is made this way), else into a temporary
// folder. Guards that each window builds, lays out and paints with its
// pictures and Chinese texts.

#include "TestSupport.h"

#include "GuiApplication.h"
#include "UDM.h"
#include "UFrmAbout.h"
#include "UFrmBase.h"
#include "UFrmConfig.h"
#include "UFrmDataImport.h"
#include "UFrmLogin.h"
#include "UFrmMain.h"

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

class ScreenshotTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void renders_data();
    void renders();

private:
    QString m_dir;
    QTemporaryDir m_temp;
};

void ScreenshotTest::initTestCase()
{
    m_dir = qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR");
    if (m_dir.isEmpty()) {
        QVERIFY(m_temp.isValid());
        m_dir = m_temp.path();
    }
    QVERIFY(QDir().mkpath(m_dir));
    GuiApplication::installFontSubstitutes();
    if (!QFontDatabase::families().contains(QStringLiteral("WenQuanYi Zen Hei")))
        qWarning("WenQuanYi Zen Hei is not installed; Chinese text may show as boxes");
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
}

void ScreenshotTest::renders()
{
    QFETCH(QString, name);
    const bool cloud = name == QLatin1String("config") || name == QLatin1String("import");
    if (cloud && !CloudTestDb::available())
        QSKIP("the private cloud database is not running (scripts/cloud-db)");

    ProgramFolder folder;
    folder.writeParams({{QStringLiteral("SrcDB/Type"), QStringLiteral("中控指纹机")},
                        {QStringLiteral("SrcDB/DBFile"), QStringLiteral("D:\\ZKTime\\att2000.mdb")},
                        {QStringLiteral("Login/islogin"), QStringLiteral("1")},
                        {QStringLiteral("Login/tenant"), QStringLiteral("示例企业")},
                        {QStringLiteral("Login/mobile"), QStringLiteral("13800000001")}});
    RecordMessages messages;
    TDM dm;
    dm.LoadParams();
    dm.ConfigureCloudConnection();

    std::unique_ptr<QWidget> window;
    if (name == QLatin1String("login")) {
        window = std::make_unique<TFrmLogin>(dm);
    } else if (name == QLatin1String("main")) {
        window = std::make_unique<TFrmMain>(dm);
    } else if (name == QLatin1String("about")) {
        window = std::make_unique<TFrmAbout>();
    } else if (name == QLatin1String("base")) {
        window = std::make_unique<BaseFrame>();
    } else if (name == QLatin1String("config")) {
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
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (name == QLatin1String("login"))
        static_cast<TFrmLogin *>(window.get())->edtPwd()->setText(QStringLiteral("secret"));
    QCoreApplication::processEvents();

    const QPixmap shot = window->grab();
    QVERIFY(!shot.isNull());
    QCOMPARE(shot.size(), window->size());

    // Not one flat colour: pictures and texts were painted.
    const QImage image = shot.toImage();
    const QRgb corner = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7) {
        for (int x = 0; x < image.width() && !varied; x += 7)
            varied = image.pixel(x, y) != corner;
    }
    QVERIFY(varied);

    const QString file = QDir(m_dir).filePath(name + QStringLiteral(".png"));
    QVERIFY2(shot.save(file, "PNG"), qPrintable(file));
    QVERIFY(QFileInfo(file).size() > 0);
}

QTEST_MAIN(ScreenshotTest)
#include "tst_screenshots.moc"
