#include "gui/main/UFrmAbout.h"

#include "gui/main/GuiClicks.h"
#include "gui/main/GuiResources.h"
#include "ui_UFrmAbout.h"

#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPalette>

TFrmAbout::TFrmAbout(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::TFrmAbout)
{
    InitGuiResources();
    m_ui->setupUi(this);

    // A sizeable border whose only border icon is the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(702, 358); // an outer size of about 718 x 397 with the usual frame
    move(363, 165);

    QFont lines(QStringLiteral("宋体"));
    lines.setPixelSize(13);
    m_ui->Panel3->setFont(lines);
    QFont heading = lines;
    heading.setBold(true);
    heading.setPixelSize(15);
    m_ui->Label6->setFont(heading);

    QPalette side = m_ui->Panel3->palette();
    side.setColor(QPalette::Window, Qt::white);
    side.setColor(QPalette::WindowText, QColor(40, 40, 40));
    m_ui->Panel3->setPalette(side);

    for (QWidget *rule : {static_cast<QWidget *>(m_ui->Panel2), static_cast<QWidget *>(m_ui->Panel5)}) {
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, QColor(62, 128, 196));
        rule->setPalette(palette);
    }

    // The exit caption is white and lets the picture show through.
    QPalette exitText = m_ui->Label1->palette();
    exitText.setColor(QPalette::WindowText, Qt::white);
    m_ui->Label1->setPalette(exitText);
    m_ui->Label1->setAttribute(Qt::WA_TranslucentBackground);
    m_ui->Image1->setAttribute(Qt::WA_TranslucentBackground);
    m_ui->Label1->raise();

    m_ui->Image1->installEventFilter(this);
    m_ui->Label1->installEventFilter(this);
}

TFrmAbout::~TFrmAbout() = default;

void TFrmAbout::Image1Click()
{
    close();
}



// A click is a left-button release inside the picture or its caption.
bool TFrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (IsClickOn(watched, event, {m_ui->Image1, m_ui->Label1})) {
        Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
