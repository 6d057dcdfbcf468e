/*
 * The window for the clock connection settings: it reads the saved clock values into the edits
 * once when built, and on every show fills the punch-point list from the cloud and selects the
 * saved point and device type. Choices in the two combo boxes go into the data module at once,
 * while the edited connection values reach it only after btnSaveClick has written them to the
 * params file. The clerk can also pick a database file through the replaceable filePicker, test
 * the connection, or prepare the clock table.
 */
#include "gui/config/UFrmConfig.h"

#include "ui_UFrmConfig.h"

#include "core/data/CloudTables.h"
#include "core/data/UDM.h"
#include "core/messages/AppErrors.h"
#include "core/messages/MessageBoxes.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/AppPaths.h"
#include "core/settings/Errors.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QShowEvent>

namespace {

bool isZkType(const QString &text)
{
    // Exact comparison with no trimming, whereas FormShow trims the item text before matching.
    return text == UMsgConst::ZkDeviceType;
}

bool isKemiType(const QString &text)
{
    return text == UMsgConst::KemiDeviceType;
}

// The punch point's id: the item text before its first "|".
QString pointIdOf(const QString &item)
{
    // Text without a "|" is returned whole; empty text gives an empty id.
    return item.section(QLatin1Char('|'), 0, 0);
}

} // namespace

TFrmConfig::TFrmConfig(TDM &dm, QWidget *parent)
    : TFrmBase(parent)
    , m_dm(dm)
    , m_ui(new Ui::TFrmConfig)
{
    m_ui->setupUi(this);

    // A sizeable window whose only border icon is the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);
    resize(652, 546);

    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);

    // The title strip is not used here: the page control fills the client
    // area and the two buttons sit on the bottom strip.
    titlePanel()->hide();

    QWidget *client = clientPanel();
    // The client panel's layout is reused when it is a box layout; any other layout is deleted
    // first, since a widget holds one layout only.
    auto *clientLayout = qobject_cast<QBoxLayout *>(client->layout());
    if (!clientLayout) {
        delete client->layout();
        clientLayout = new QVBoxLayout(client);
    }
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(m_ui->PageControl1);

    QWidget *bottom = bottomPanel();
    if (auto *closeButton = bottom->findChild<QAbstractButton *>(QStringLiteral("btnClose")))
        closeButton->hide();
    auto *bottomLayout = qobject_cast<QBoxLayout *>(bottom->layout());
    // A new bottom layout gets margins and a leading stretch so the buttons sit on the right; an
    // existing box layout is used as it is.
    if (!bottomLayout) {
        delete bottom->layout();
        bottomLayout = new QHBoxLayout(bottom);
        bottomLayout->setContentsMargins(12, 0, 24, 0);
        bottomLayout->addStretch(1);
    }
    bottomLayout->addWidget(m_ui->pnlButtons, 0, Qt::AlignVCenter);
    m_ui->pnlButtons->show();

    // No selection until FormShow picks the saved values.
    m_ui->ComboBox2->setCurrentIndex(-1);
    m_ui->ComboBox1->setCurrentIndex(-1);

    m_dlgOpen1 = new QFileDialog(this);
    m_dlgOpen1->setObjectName(QStringLiteral("dlgOpen1"));
    m_dlgOpen1->setAcceptMode(QFileDialog::AcceptOpen);
    m_dlgOpen1->setFileMode(QFileDialog::ExistingFile);
    m_dlgOpen1->setNameFilter(UMsgConst::MdbFileFilter);
    // Callers may replace filePicker; btnDirClick uses whatever it holds.
    filePicker = [this] { return pickFileWithDialog(); };

    // activated() carries only the clerk's own choices, so selecting the
    // saved values while showing does not clear or fill the edits.
    connect(m_ui->ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(m_ui->ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(m_ui->btnDir, &QPushButton::clicked, this, [this] { btnDirClick(); });
    connect(m_ui->btnFind, &QPushButton::clicked, this, [this] { btnFindClick(); });
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(m_ui->btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(m_ui->btnExt, &QPushButton::clicked, this, [this] { btnExtClick(); });

    // Runs after the edits and connections exist, filling the edits with the saved values.
    FormCreate();
}

TFrmConfig::~TFrmConfig() = default;













void TFrmConfig::showEvent(QShowEvent *event)
{
    TFrmBase::showEvent(event);
    // Spontaneous show events come from the window system (a window restored
    // from the task bar); only the show itself rebuilds the lists.
    if (!event->spontaneous())
        FormShow();
}

void TFrmConfig::FormCreate()
{
    // No existence test: a missing file simply leaves every edit empty.
    const ParamsIni::Clock clock = m_dm.params().readClock();
    m_ui->EdtIP->setText(clock.host);
    m_ui->edtMDBFile->setText(clock.dbFile);
    m_ui->edtUser->setText(clock.userName);
    m_ui->edtMDBPassword->setText(clock.password);
}

void TFrmConfig::FormShow()
{
    // Cleared on every show so repeated shows do not pile up items.
    m_ui->ComboBox1->clear();

    try {
        // The data module's shared cloud query is closed before new SQL, and the tenant is bound
        // as the one positional value.
        CloudQuery &query = m_dm.ZQryTmp;
        query.close();
        query.setSql(CloudTables::PunchPointsSql);
        query.addBindValue(m_dm.TenantId);
        query.open();
        while (!query.eof()) {
            // Each item is "id|name", which pointIdOf splits again.
            m_ui->ComboBox1->addItem(query.fieldAsText(CloudTables::ColId) + QLatin1Char('|')
                                     + query.fieldAsText(CloudTables::ColPointName));
            query.next();
        }
    } catch (const QuarvelError &error) {
        // The window opens all the same with an empty punch-point list. The
        // device type and the controls need no cloud: they are set below as
        // usual, so that a save keeps the saved type.
        m_ui->ComboBox1->clear();
        ReportUnhandledError(error);
    }

    int pointIndex = -1;
    for (int i = 0; i < m_ui->ComboBox1->count(); ++i) {
        if (pointIdOf(m_ui->ComboBox1->itemText(i)).trimmed() == m_dm.PointId) {
            pointIndex = i;
            break;
        }
    }
    // With no match the index stays -1 and nothing is selected.
    m_ui->ComboBox1->setCurrentIndex(pointIndex);

    int typeIndex = -1;
    for (int i = 0; i < m_ui->ComboBox2->count(); ++i) {
        if (m_ui->ComboBox2->itemText(i).trimmed() == m_dm.DeviceType) {
            typeIndex = i;
            break;
        }
    }
    m_ui->ComboBox2->setCurrentIndex(typeIndex);

    // A type that is neither kind leaves the controls as they were.
    if (isZkType(m_dm.DeviceType)) {
        m_ui->btnDir->setVisible(true);
        m_ui->EdtIP->setEnabled(false);
        m_ui->edtUser->setEnabled(false);
    } else if (isKemiType(m_dm.DeviceType)) {
        m_ui->btnDir->setVisible(false);
        m_ui->EdtIP->setEnabled(true);
        m_ui->edtUser->setEnabled(true);
    }
}

void TFrmConfig::ComboBox2Change()
{
    // The profile in the data module is reapplied only on save.
    m_dm.DeviceType = m_ui->ComboBox2->currentText();

    if (isZkType(m_dm.DeviceType)) {
        m_ui->btnDir->setVisible(true);
        m_ui->EdtIP->setEnabled(false);
        m_ui->edtUser->setEnabled(false);
        // The Access kind uses only the file and its password, so every edit is emptied for a
        // fresh choice.
        m_ui->EdtIP->clear();
        m_ui->edtUser->clear();
        m_ui->edtMDBPassword->clear();
        m_ui->edtMDBFile->clear();
    } else if (isKemiType(m_dm.DeviceType)) {
        // The usual values of a SQL Server on this PC.
        m_ui->btnDir->setVisible(false);
        m_ui->EdtIP->setEnabled(true);
        m_ui->edtUser->setEnabled(true);
        m_ui->EdtIP->setText(QStringLiteral("127.0.0.1"));
        m_ui->edtUser->setText(QStringLiteral("sa"));
        m_ui->edtMDBPassword->clear();
        m_ui->edtMDBFile->setText(QStringLiteral("BBSXP"));
    }
}

void TFrmConfig::ComboBox1Change()
{
    // Stored straight into the data module; btnSaveClick writes it from there.
    m_dm.PointId = pointIdOf(m_ui->ComboBox1->currentText());
}

QString TFrmConfig::pickFileWithDialog()
{
    // A cancelled dialog gives empty text, which leaves the file edit unchanged.
    if (m_dlgOpen1->exec() != QDialog::Accepted)
        return QString();
    const QStringList files = m_dlgOpen1->selectedFiles();
    return files.isEmpty() ? QString() : QDir::toNativeSeparators(files.constFirst());
}

void TFrmConfig::btnDirClick()
{
    // A null picker is treated like a cancelled choice.
    const QString path = filePicker ? filePicker() : QString();
    if (!path.isEmpty())
        m_ui->edtMDBFile->setText(path);
}

void TFrmConfig::btnFindClick()
{
    // With no file or database name the test is not tried and the edit gets the focus.
    if (m_ui->edtMDBFile->text().trimmed().isEmpty()) {
        m_ui->edtMDBFile->setFocus();
        return;
    }

    bool ok = false;
    try {
        // The trimmed edit values are tested without being saved; a failure is logged inside
        // TestSourceConnection.
        ok = m_dm.TestSourceConnection(m_ui->EdtIP->text().trimmed(), m_ui->edtMDBFile->text().trimmed(),
                                       m_ui->edtUser->text().trimmed(), m_ui->edtMDBPassword->text().trimmed());
    } catch (const QuarvelError &error) {
        // The failure's log line could not be written.
        ReportUnhandledError(error);
        return;
    }
    // The message follows the data module's type, which a combo choice has already set.
    const bool zk = isZkType(m_dm.DeviceType);
    if (ok)
        ShowInfo(zk ? UMsgConst::ZkConnectOk : UMsgConst::KemiConnectOk);
    else
        ShowErrorDetail(zk ? UMsgConst::ZkConnectError : UMsgConst::KemiConnectError, m_dm.lastSourceError());
}

void TFrmConfig::BitBtn1Click()
{
    m_dm.PrepareSourceTable();
}

void TFrmConfig::btnSaveClick()
{
    const QString path = AppPaths::paramsFile();
    // The params file is never created here; without it nothing is saved.
    if (!QFileInfo(path).isFile()) {
        ShowSystemNotice(UMsgConst::MissingParamsOnSave);
        return;
    }

    // Read and trimmed once, so the file and the data module get the same values.
    const QString type = m_ui->ComboBox2->currentText().trimmed();
    const QString host = m_ui->EdtIP->text().trimmed();
    const QString dbFile = m_ui->edtMDBFile->text().trimmed();
    const QString user = m_ui->edtUser->text().trimmed();
    const QString password = m_ui->edtMDBPassword->text().trimmed();

    try {
        ParamsIni::Clock clock;
        // The point id comes from the data module, set when the clerk chose a punch point.
        clock.pointId = m_dm.PointId;
        clock.type = type;
        clock.host = host;
        clock.dbFile = dbFile;
        clock.userName = user;
        clock.password = password;
        ParamsIni(path, m_dm.cipherKey()).writeClock(clock);
    } catch (const QuarvelError &error) {
        // The data module changes only once the file holds the new values.
        ReportUnhandledError(error);
        return;
    }

    m_dm.DeviceType = type;
    m_dm.Host = host;
    m_dm.DBFile = dbFile;
    m_dm.UserName = user;
    m_dm.Password = password;
    // The reading statement and field map follow the saved type; the clock connection is not
    // reopened here.
    m_dm.ApplyDeviceProfile();

    ShowInfo(UMsgConst::SaveOk);
}

void TFrmConfig::btnExtClick()
{
    // Only closes the window; unsaved edits are not written.
    close();
}
