/*
 * The application object wraps every event delivery in a try/catch and installs the font
 * substitutions at construction, before any window exists. A caught error is reported and the
 * event counts as unhandled, so the program goes on.
 */
#include "gui/main/GuiApplication.h"

#include "core/messages/AppErrors.h"
#include "core/settings/Errors.h"

#include <QFont>
#include <QFontDatabase>

#include <exception>

GuiApplication::GuiApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Done at construction, so the very first window already finds its fonts.
    installFontSubstitutes();
}

bool GuiApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const QuarvelError &error) {
        // A QuarvelError goes to its own report overload; a std::exception is reported by its
        // what() text read in the local 8-bit encoding. Other exception types are not caught here.
        ReportUnhandledError(error);
    } catch (const std::exception &error) {
        ReportUnhandledError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

void GuiApplication::installFontSubstitutes()
{
    // Preferred faces first; the ones this system lacks are skipped by Qt.
    const QStringList cjk = {QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                             QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), cjk);
    QStringList latin = {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                         QStringLiteral("DejaVu Sans")};
    // The Latin faces come first, then the CJK ones, so Chinese text in "MS Sans Serif" controls
    // still finds glyphs.
    latin += cjk;
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), latin);

    // Without a Chinese system font, prefer a CJK face for every window.
    const QStringList families = QFontDatabase::families();
    // The application font changes only when SimSun is missing and WenQuanYi Zen Hei is installed.
    if (!families.contains(QStringLiteral("SimSun")) && families.contains(QStringLiteral("WenQuanYi Zen Hei"))) {
        QFont font = QApplication::font();
        font.setFamilies({QStringLiteral("WenQuanYi Zen Hei")});
        QApplication::setFont(font);
    }
}
