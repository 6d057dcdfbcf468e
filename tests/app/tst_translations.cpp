// Qt's own texts (dialog buttons, the open-file dialog) come in Chinese once
// Qt's translation is installed at start.

#include "core/program/QtTranslations.h"
#include "core/settings/AppPaths.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QtTest>

class TranslationsTest final : public QObject
{
    Q_OBJECT

private slots:
    void dialogsSpeakChinese();
    void aCopyBesideTheProgramComesFirst();
};

void TranslationsTest::dialogsSpeakChinese()
{
    QVERIFY2(installQtTranslations(), "qtbase_zh_CN.qm not found (package qt6-translations-l10n)");
    QVERIFY(installedQtTranslationFile().endsWith(QStringLiteral("qtbase_zh_CN.qm")));

    // The buttons of every box and dialog.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QVERIFY2(buttons.button(QDialogButtonBox::Open)->text().contains(QStringLiteral("打开")),
             qPrintable(buttons.button(QDialogButtonBox::Open)->text()));

    // The open-file dialog of the configuration window ("打开").
    QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("MDB文件 (*.mdb)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList texts;
    for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        texts << button->text();
    QVERIFY2(texts.contains(QStringLiteral("取消")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY2(!texts.contains(QStringLiteral("Cancel")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY2(dialog.labelText(QFileDialog::LookIn) != QStringLiteral("Look in:"),
             qPrintable(dialog.labelText(QFileDialog::LookIn)));
}

void TranslationsTest::aCopyBesideTheProgramComesFirst()
{
    // An installed copy carries the file in "translations" beside the
    // program; that one is taken before Qt's own folder.
    ProgramFolder folder;
    const QString system = installedQtTranslationFile();
    QVERIFY(!system.isEmpty());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("translations")));
    const QString copy = folder.file(QStringLiteral("translations/qtbase_zh_CN.qm"));
    QVERIFY(QFile::copy(system, copy));
    QVERIFY(installQtTranslations());
    QCOMPARE(QFileInfo(installedQtTranslationFile()).canonicalFilePath(), QFileInfo(copy).canonicalFilePath());
}

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
