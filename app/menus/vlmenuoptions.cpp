// The commands of the menus that run dialogs or reach outside the window:
// options, the welcome offer, printing, help and the update lookup.
#include "vlmenu.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "menus/updatecheck.h"
#include "menus/vloptions.h"
#include "menus/welcomedialog.h"
#include "menus/menuwindow.h"
#include "scene/pagescene.h"

#include <modalquestions.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QTimer>

#include <memory>

// Runs the commands that show dialogs or hand work to the desktop. Modal dialogs and messages go
// through ModalQuestions, and a refused dialog ends its command before any further step. Choices
// come back in different ways: options are read again after the dialog, while printing takes its
// range and order from the printer object. Paths and ranges are worked out in small helpers that
// take their input as parameters, apart from the code that acts on them.
void VLMenu::setOptions()
{
    auto dialog = std::make_unique<VLOptions>(nullptr);
    MenuWindow *w = m_vellumo;
    // The main window is the context object, so the connection ends with it. This signal can act
    // while the dialog is open, whether or not it is accepted afterwards.
    connect(dialog.get(), &VLOptions::updateLoginInfo, w->menuMainWindow(), [w] { w->updateLoginInfo(); });
    dialog->showTabServer(isSharingAvailable());
    if (ModalQuestions::instance().runDialog(dialog.get()) != QDialog::Accepted)
        return;
    readOptions();
    // Restarted whatever AutoSave says; the timer's slot decides whether to save.
    m_vellumo->startAutosaveTimer();
}

QString VLMenu::tutorialPath(const QString &galleryFolder)
{
    return galleryFolder + QStringLiteral("/Tips & Tricks/") + QStringLiteral("Vellumo_Tutorial.OVL");
}

// Passes in the system's locale; showWelcomeFor() takes it as a parameter, so the language rule
// does not depend on the machine.
void VLMenu::showWelcome()
{
    showWelcomeFor(QLocale::system().name());
}

// Shows the offer only if the setting allows it, the language fits and the tutorial file exists.
// "en_GB" or an empty name passes, "de_DE" does not.
void VLMenu::showWelcomeFor(const QString &locale)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"), programName);
    // A missing setting counts as true, so a new user gets the offer.
    if (!settings.value(QStringLiteral("ShowWelcome"), true).toBool())
        return;
    // The tutorial is written in English.
    if (!locale.isEmpty() && !locale.startsWith(QLatin1String("en_")))
        return;
    const QString path = tutorialPath(m_vellumo->menuGalleryPath());
    if (!QFileInfo::exists(path))
        return;
    WelcomeDialog dialog(nullptr);
    if (ModalQuestions::instance().runDialog(&dialog) == QDialog::Accepted)
        m_vellumo->openDataFile(path);
}

// Takes page indexes counted from 0, both ends included, and adds 1 for the message. With 5 pages,
// indexes 2 to 7 fail because 7 is not below 5, and the user reads "Selection 3 to 8".
bool VLMenu::printRangeCheck(int from, int to, int count)
{
    if (from >= 0 && from < count && to >= 0 && to < count)
        return true;
    ModalQuestions::instance().message(
        QMessageBox::Critical, nullptr, tr("Print"),
        tr("Selection %1 to %2 is out of print range.").arg(from + 1).arg(to + 1), QMessageBox::Ok,
        QMessageBox::Ok);
    return false;
}

void VLMenu::printPages()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer->setPageOrientation(QPageLayout::Landscape);
    const QVector<PageScene *> pages = m_vellumo->getPageScenes();
    const int count = pages.size();
    {
        // The inner block destroys the dialog, which holds a pointer to the printer, before
        // painting starts.
        QPrintDialog dialog(printer.get(), nullptr);
        if (count == 1)
            dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        if (ModalQuestions::instance().runDialog(&dialog) != QDialog::Accepted)
            return;
    }
    // Declared after the printer, so it is destroyed first on each way out; a painter must not
    // outlive its device.
    QPainter painter;
    if (!painter.begin(printer.get())) {
        ModalQuestions::instance().message(QMessageBox::Critical, nullptr, m_vellumo->programTitle(),
                                           tr("Error connecting to printer"), QMessageBox::Ok,
                                           QMessageBox::Ok);
        return;
    }
    // The printer gives 0 for both ends when no range is chosen, which becomes -1 here and then
    // the whole document. For 4 pages that gives 0 to 3; a chosen range of 2 to 3 gives 1 to 2.
    // With no pages the last index stays -1 and the check below refuses it.
    int first = printer->fromPage() - 1;
    int last = printer->toPage() - 1;
    if (first == -1)
        first = 0;
    if (last == -1)
        last = count - 1;
    if (!printRangeCheck(first, last, count)) {
        painter.end();
        return;
    }
    // Last page first walks the same range downwards: indexes 1 to 3 print as 3, 2, 1.
    const bool upwards = printer->pageOrder() == QPrinter::FirstPageFirst;
    const int step = upwards ? 1 : -1;
    int page = upwards ? first : last;
    const int end = upwards ? last : first;
    for (;;) {
        // Empty rectangles mean the whole scene onto the whole sheet, scaled without distortion.
        pages.at(page)->render(&painter, QRectF(), QRectF(), Qt::KeepAspectRatio);
        // Tested before newPage(), so no blank sheet follows the last page.
        if (page == end)
            break;
        page += step;
        if (page < 0 || page >= count)
            break;
        printer->newPage();
    }
    painter.end();
}

// Looks for a folder named after the locale, such as "help_de_DE", and falls back to the en_US
// page. The fallback is not tested for existence.
QUrl VLMenu::helpUrl(const QString &programFolder, const QString &localeName)
{
    const QString path = programFolder + QStringLiteral("/help_") + localeName + QStringLiteral("/Help.htm");
    if (QFileInfo::exists(path))
        return QUrl::fromLocalFile(path);
    return QUrl::fromLocalFile(programFolder + QStringLiteral("/help_en_US/Help.htm"));
}

void VLMenu::launchHelp()
{
    const QUrl page = helpUrl(QCoreApplication::applicationDirPath(), QLocale::system().name());
    if (QDesktopServices::openUrl(page))
        return;
    // Without a launcher (xdg-open) or a browser nothing would show: the
    // user learns where the page is, to open it by hand.
    ModalQuestions::instance().message(
        QMessageBox::Warning, m_vellumo->menuMainWindow(), tr("Help"),
        tr("The help page could not be opened: no program on this computer opens web pages "
           "(xdg-open and a web browser are needed).\n\nOpen it in a web browser: %1")
            .arg(QDir::toNativeSeparators(page.toLocalFile())),
        QMessageBox::Ok, QMessageBox::Ok);
}

void VLMenu::retrieveUpdateUrl()
{
    // One object per lookup; it goes once it has answered or failed.
    auto *check = new UpdateCheck(nullptr);
    connect(check, &UpdateCheck::passRetrieveUpdateUrl, this, &VLMenu::openUpdateUrl);
    // deleteLater() waits for the event loop, as the object is still sending its signal when this
    // runs.
    connect(check, &UpdateCheck::finished, check, &QObject::deleteLater);
    // Started after both connections, so even an immediate answer is received.
    check->retrieveUpdateUrl(updateCheckUrl());
}

void VLMenu::openUpdateUrl(QString url)
{
    QDesktopServices::openUrl(QUrl(url));
}
