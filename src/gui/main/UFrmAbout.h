#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class TFrmAbout;
}

// "关于我们": the product's name and version, its slogan and the vendor's
// contact lines. Closes through its exit control or its close box, without a
// question.
class TFrmAbout final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmAbout(QWidget *parent = nullptr);
    ~TFrmAbout() override;

    // The click of the exit picture Image1 or of its caption Label1.
    void Image1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScopedPointer<Ui::TFrmAbout> m_ui;
};
