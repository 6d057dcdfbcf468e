#include "gui/main/UFrmBase.h"

#include "gui/main/GuiResources.h"
#include "ui_UFrmBase.h"

#include <QEvent>
#include <QFont>
#include <QPalette>

namespace {

constexpr int ClientWidth = 589;
constexpr int ClientHeight = 378;
constexpr int TitleLeftWidth = 291;
constexpr int ControlWidth = 188;
constexpr int CloseSize = 39;
constexpr int CloseMargin = 5;

QFont songti(int pixels)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TFrmBase::TFrmBase(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::TFrmBase)
{
    InitGuiResources();
    m_ui->setupUi(this);

    // A fixed dialog border, centred on its owner or the desktop (QDialog's
    // own placement).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    m_ui->pnlTitle->setFont(songti(12));
    m_ui->lblTitle->setFont(songti(16));

    // The caption floats over the title pictures.
    m_ui->lblTitle->setAttribute(Qt::WA_TranslucentBackground);
    m_ui->lblTitle->setAutoFillBackground(false);
    QPalette titlePalette = m_ui->lblTitle->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::black);
    m_ui->lblTitle->setPalette(titlePalette);
    m_ui->lblTitle->raise();

    QPalette clientPalette = m_ui->pnlClient->palette();
    clientPalette.setColor(QPalette::Window, QColor(177, 202, 228));
    m_ui->pnlClient->setPalette(clientPalette);
    m_ui->pnlClient->setAutoFillBackground(true);

    // The close picture button has no action of its own.
    m_ui->btnClose->raise();

    m_ui->pnlTitle->installEventFilter(this);
    m_ui->pnlBottom->installEventFilter(this);
}

TFrmBase::~TFrmBase() = default;

QWidget *TFrmBase::titlePanel() const
{
    return m_ui->pnlTitle;
}

QWidget *TFrmBase::clientPanel() const
{
    return m_ui->pnlClient;
}

QWidget *TFrmBase::bottomPanel() const
{
    return m_ui->pnlBottom;
}


bool TFrmBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_ui->pnlTitle)
            layoutTitle();
        else if (watched == m_ui->pnlBottom)
            layoutBottom();
    }
    return QDialog::eventFilter(watched, event);
}

// imgClient keeps its width on the left, imgRight fills the rest.
void TFrmBase::layoutTitle()
{
    const QSize size = m_ui->pnlTitle->size();
    const int left = qMin(TitleLeftWidth, size.width());
    m_ui->imgClient->setGeometry(0, 0, left, size.height());
    m_ui->imgRight->setGeometry(left, 0, size.width() - left, size.height());
}

// imgControl keeps its width on the right, imgLeft fills the rest, and the
// close button stays in the bottom right corner.
void TFrmBase::layoutBottom()
{
    const QSize size = m_ui->pnlBottom->size();
    const int control = qMin(ControlWidth, size.width());
    m_ui->imgLeft->setGeometry(0, 0, size.width() - control, size.height());
    m_ui->imgControl->setGeometry(size.width() - control, 0, control, size.height());
    m_ui->btnClose->setGeometry(size.width() - CloseSize - CloseMargin, size.height() - CloseSize - CloseMargin,
                                CloseSize, CloseSize);
}
