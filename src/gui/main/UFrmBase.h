#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class TFrmBase;
}

// The frame of the configuration window: a title strip with a caption, a
// light blue client area for the window's controls and a bottom strip for its
// buttons. It has no behaviour of its own; shown modally with exec().
//
// Fixed size 589 x 378 by default; a derived window that wants another size or
// a sizeable border lifts the limits (setMinimumSize/setMaximumSize) and
// resizes. The strips keep their pictures laid out at any size. The client
// and bottom panels carry no layout: a derived window may give them one.
class TFrmBase : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmBase(QWidget *parent = nullptr);
    ~TFrmBase() override;

protected:
    QWidget *titlePanel() const; // pnlTitle
    QWidget *clientPanel() const; // pnlClient
    QWidget *bottomPanel() const; // pnlBottom

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutTitle();
    void layoutBottom();

    QScopedPointer<Ui::TFrmBase> m_ui;
};
