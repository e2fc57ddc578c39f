// The window's file commands: open, save, save as, autosave, the question
// before unsaved work is discarded, and the export of pages as numbered
// images and one PDF. The file name decides the pipeline.

#include "shell/vellumo.h"

#include "pgthumbnail.h"

#include "base/imagefile.h"
#include "base/helpers.h"
#include "shared/outsidefile.h"
#include "meeting/statemanager.h"
#include "menus/vlmenu.h"
#include "menus/vloptions.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"
#include "storage/vellumofilemanager.h"
#include "storage/xmlreader.h"
#include "storage/xmlwriter.h"

#include <modalquestions.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QUrl>

namespace {

// Holds the wait cursor for the length of a command.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { restore(); }
    void restore()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

bool endsWithAny(const QString &path, std::initializer_list<const char *> endings)
{
    for (const char *ending : endings)
        if (path.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

void Vellumo::showInformation(const QString &text)
{
    ModalQuestions::instance().message(QMessageBox::Information, this, m_programTitle, text, QMessageBox::Ok,
                                       QMessageBox::NoButton);
}

void Vellumo::setCurrentMRU(const QString &path)
{
    // The menus keep the list and its File-menu entries in step.
    if (m_menus)
        m_menus->setCurrentMRU(path);
}

void Vellumo::startAutosaveTimer()
{
    // Read into the dialog's range already; bounded here as well, so that no
    // value can make the period overflow or a repeating timer of 0 ms.
    autosaveTimer->start(qBound(kAutoSaveIntervalMin, options.autoSaveInterval, kAutoSaveIntervalMax)
                         * 60000);
}

// --- opening ---------------------------------------------------------------------------

void Vellumo::openFile()
{
    if (refusedWhileWaiting())
        return;
    if (modified && requestToSaveFile(false))
        return;
    // Interchange files (.iwb, .svg, .xbk) open when their name is typed.
    const QString path = ModalQuestions::instance().openFileName(this, tr("Open File"), lastFileFolder(),
                                                                 tr("Vellumo Files (*.OVL)"));
    if (!path.isEmpty())
        openDataFile(path);
}

bool Vellumo::openDataFile(QString path)
{
    if (refusedWhileWaiting())
        return false;
    // A FIFO, device or socket named by a forwarded path, a recent-file entry
    // or -f would hold the window until someone writes to it: refused before
    // anything of the open document changes.
    const QString local = path.startsWith(QLatin1String("file://")) ? QUrl(path).toLocalFile() : path;
    QString reason;
    if (QFileInfo::exists(local) && !isRegularOutsideFile(local, &reason)) {
        displayMessage(reason);
        showInformation(reason);
        return false;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    WaitCursor wait;
    setFocus();
    documentBeingOpened = true;
    if (m_pgThumbnail)
        m_pgThumbnail->setImportInProgress(true);

    bool opened = false;
    // An import adds to the document, which has no file holding it yet.
    bool imported = false;
    const quint64 refusedBefore = refusedImageCount();
    ImageBudget pictures;
    if (path.endsWith(QLatin1String(".OVL"), Qt::CaseInsensitive)) {
        VellumoFileManager *files = VellumoFileManager::Instance();
        files->m_Vellumo = this;
        if (path.startsWith(QLatin1String("file://")))
            path = QUrl(path).toLocalFile();
        // A file that fails to open must not become the target of a later
        // Save: the name only changes once the read succeeded.
        const QString previous = files->m_FileName;
        files->m_FileName = path;
        if (files->Read(path, true)) {
            files->loadOVLobjects();
            qDebug() << "OVL import is complete. ========";
            displayMessage(QStringLiteral("OVL import is complete. ========") + path);
            opened = true;
            if (!files->loadNotice().isEmpty()) {
                wait.restore();
                showInformation(files->loadNotice());
            }
        } else {
            files->m_FileName = previous;
            const QString text = tr("Unexpected file format.") + QLatin1Char(' ') + path;
            displayMessage(text);
            wait.restore();
            showInformation(text);
        }
    } else if (path.contains(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        // Nothing can be read from a PDF or a PNG: the document stays as it
        // is and is not renamed after the file.
        openPdfFile(path);
    } else if (path.contains(QLatin1String(".png"), Qt::CaseInsensitive)) {
        openPngFile(path);
    } else if (path.contains(QLatin1String(".iwb"), Qt::CaseInsensitive)
               || path.contains(QLatin1String(".svg"), Qt::CaseInsensitive)
               || path.contains(QLatin1String(".xbk"), Qt::CaseInsensitive)) {
        // A file that cannot be read imports nothing and must not rename
        // the document.
        opened = QFileInfo(path).isFile() && QFileInfo(path).isReadable();
        QString refusal;
        if (opened)
            opened = openXmlFile(path, refusal);
        imported = opened;
        if (!refusal.isEmpty()) {
            wait.restore();
            showInformation(refusal + QLatin1Char(' ') + path);
        }
    }

    documentBeingOpened = false;
    if (m_pgThumbnail)
        m_pgThumbnail->setImportInProgress(false);
    wait.restore();
    if (opened && refusedImageCount() != refusedBefore) {
        const QString text = tr("Pictures in %1 that are damaged, are no regular files, are drawings (SVG), "
                                "are larger than 16384 x 8192 pixels or 512 MiB decoded or go beyond 2 GiB "
                                "of pictures in one document were left out.")
                                 .arg(path);
        displayMessage(text);
        showInformation(text);
    }

    if (opened) {
        documentName = QFileInfo(path).fileName();
        setProgramTitle(documentName);
        modified = imported;
        modifiedSinceAutosave = imported;
        emit currentPage(getCurrentPageId());
        setCurrentMRU(path);
        rememberFileFolder(path);
        settleFirstView();
        // The page paints first; the miniatures in the frame after.
        if (m_pgThumbnail && m_view)
            m_pgThumbnail->holdUntilPainted(m_view->viewport());
    }
    pageMenuAboutToShow();
    return opened;
}

bool Vellumo::openXmlFile(QString &path, QString &refusal)
{
    // The drawing joins the open document, which keeps its own name.
    XMLReader reader(this, this);
    const bool read = reader.read(path);
    refusal = reader.refusal();
    return read;
}

void Vellumo::openPdfFile(QString &) {}

void Vellumo::openPngFile(QString &) {}

// --- the question before discarding ----------------------------------------------------

bool Vellumo::requestToSaveFile(bool)
{
    if (!modified)
        return false;
    const QMessageBox::StandardButton answer = ModalQuestions::instance().message(
        QMessageBox::Question, this, m_programTitle,
        tr("Do you want to save changes to ") + documentName + tr("?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::No) {
        modified = false;
        modifiedSinceAutosave = false;
        return false;
    }
    if (answer != QMessageBox::Yes)
        return true;
    const bool handedOn = !documentName.isEmpty() && !VellumoFileManager::Instance()->m_FileName.isEmpty()
        ? saveFile()
        : saveAs();
    // Only a native document that was written keeps the work: an export to
    // an image or PDF does not, so the caller must stop then.
    if (handedOn && !modified) {
        modifiedSinceAutosave = false;
        return false;
    }
    return true;
}

// --- saving ----------------------------------------------------------------------------

bool Vellumo::saveFile()
{
    VellumoFileManager *files = VellumoFileManager::Instance();
    files->m_Vellumo = this;
    if (files->m_FileName.isEmpty())
        return saveAs();
    return saveDataFile(files->m_FileName, false);
}

bool Vellumo::saveAs()
{
    QString name = documentName;
    if (name.isEmpty())
        untitledFileName(name);
    const QString proposed = lastFileFolder() + QDir::separator() + name;
    // Interchange export (.iwb, .svg) is reached by typing the ending.
    const QString filters = QStringLiteral("Vellumo ") + tr("File")
        + QStringLiteral(" (*.OVL);;PNG (*.png);;JPEG (*.jpg *.jpeg);;Bitmap (*.bmp);;PDF (*.pdf)");
    QString selectedFilter;
    QString path = ModalQuestions::instance().saveFileNameWithFilter(this, tr("Save As"), proposed, filters,
                                                                     &selectedFilter);
    if (path.isEmpty())
        return false;

    bool appended = false;
    if (!endsWithAny(path, {".OVL", ".png", ".jpg", ".jpeg", ".bmp", ".pdf", ".iwb", ".svg"})) {
        // The extension of the picked filter: after its first "*", up to
        // the first blank.
        const int star = selectedFilter.indexOf(QLatin1Char('*'));
        QString extension = star >= 0 ? selectedFilter.mid(star + 1) : QString();
        extension.remove(QLatin1Char(')'));
        extension = extension.section(QLatin1Char(' '), 0, 0);
        if (extension.isEmpty())
            extension = QStringLiteral(".OVL");
        path += extension;
        appended = true;
    }
    // The dialog asked about the name the user typed, not about the one
    // with the extension added.
    if (Runtime::isLinuxOS() && appended && path.endsWith(QLatin1String(".OVL"), Qt::CaseInsensitive)
        && !confirmOverwrite(path))
        return false;
    return saveDataFile(path, false);
}

bool Vellumo::saveDataFile(QString path)
{
    return saveDataFile(path, false);
}

bool Vellumo::saveDataFile(QString path, bool autoSave)
{
    VellumoFileManager *files = VellumoFileManager::Instance();
    files->m_Vellumo = this;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    WaitCursor wait;

    if (path.endsWith(QLatin1String("OVL"), Qt::CaseInsensitive)) {
        files->m_FileName = path;
        if (!files->Write(path, true)) {
            qDebug() << QStringLiteral("Writing OVL file: %1 failed.").arg(path);
            displayMessage(QStringLiteral("Writing OVL file failed: ") + path);
            wait.restore();
            if (!autoSave) {
                modified = true;
                modifiedSinceAutosave = true;
                QString text = tr("Writing OVL file failed: ") + path;
                if (!files->lastWriteError().isEmpty())
                    text += QLatin1Char('\n') + files->lastWriteError();
                showInformation(text);
            }
            return false;
        }
        qDebug() << QStringLiteral("OVL file: %1 writing is done. ========").arg(path);
        displayMessage(QStringLiteral("Writing OVL file complete: ") + path);
        wait.restore();
        if (!autoSave) {
            rememberFileFolder(path);
            documentName = QFileInfo(path).fileName();
            setProgramTitle(documentName);
            setCurrentMRU(path);
            modified = false;
            modifiedSinceAutosave = false;
        }
        return true;
    }

    bool written = false;
    if (endsWithAny(path, {".png", ".jpg", ".jpeg", ".bmp"})) {
        written = saveAsImage(path);
    } else if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        written = saveAsPdf(path);
    } else if (endsWithAny(path, {".iwb", ".svg"})) {
        XMLWriter writer(this);
        written = writer.save(path);
        wait.restore();
        // The box tells the user; the data log keeps the native document's
        // lines only.
        if (!written && !writer.refused() && !autoSave)
            showInformation(tr("Writing file failed: ") + path);
    } else {
        wait.restore();
        showInformation(tr("Unsupported file format.") + QLatin1Char(' ') + path);
        return false;
    }
    wait.restore();
    if (!autoSave)
        rememberFileFolder(path);
    return written;
}

void Vellumo::autoSaveFile()
{
    if (!options.autoSave || !modified || !modifiedSinceAutosave)
        return;
    autosaveTimer->stop();
    QString folder;
    workFolder(folder);
    VellumoFileManager *files = VellumoFileManager::Instance();
    const QString kept = files->m_FileName;
    QString target;
    if (!kept.isEmpty()) {
        QString name = QFileInfo(kept).fileName();
        if (!name.contains(QLatin1String(".OVL"), Qt::CaseInsensitive))
            name += QStringLiteral(".OVL");
        // A document opened from its autosave copy keeps writing that copy.
        target = kept.contains(QLatin1String("/Autosave_")) ? folder + QLatin1Char('/') + name
                                                            : folder + QStringLiteral("/Autosave_") + name;
    } else {
        QString name;
        untitledFileName(name);
        if (!name.contains(QLatin1String(".OVL"), Qt::CaseInsensitive))
            name += QStringLiteral(".OVL");
        target = folder + QStringLiteral("/Autosave_") + name;
    }
    // The work folder's files are the user's alone.
    if (saveDataFile(target, true))
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    files->m_FileName = kept;
    startAutosaveTimer();
    modifiedSinceAutosave = false;
}

// --- export of pages -------------------------------------------------------------------

bool Vellumo::saveAsImage(QString &path)
{
    const QVector<PageScene *> pages = getPageScenes();
    QString folder, base, extension;
    if (!imageFileNameForPage(path, folder, base, extension))
        return false;
    QPainter painter;
    QStringList failed;
    for (int n = 1; n <= pages.size(); ++n) {
        const QString name = folder + base + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'))
            + QLatin1Char('.') + extension;
        if (!savePageAsImage(name, &painter, pages.at(n - 1)))
            failed << name;
    }
    if (failed.isEmpty())
        return true;
    showInformation(tr("Cannot write the file:") + QLatin1Char(' ') + failed.join(QStringLiteral(", ")));
    return false;
}

bool Vellumo::savePageAsImage(QString path, QPainter *painter, PageScene *page)
{
    if (!painter || !page)
        return false;
    const QRectF rect = page->sceneRect();
    QImage image(int(rect.width()), int(rect.height()), QImage::Format_ARGB32);
    if (image.isNull() || !painter->begin(&image))
        return false;
    const QRectF target(0, 0, image.width(), image.height());
    painter->fillRect(target, Qt::white);
    // The page's right and bottom margins come along, squeezed into the
    // picture.
    page->render(painter, target, QRectF(rect.topLeft(), QSizeF(rect.width() + 22, rect.height() + 10)),
                 Qt::IgnoreAspectRatio);
    painter->end();
    return image.save(path);
}

bool Vellumo::saveAsPdf(QString &path)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer)) {
        showInformation(tr("Cannot write the file:") + QLatin1Char(' ') + path);
        return false;
    }
    const QVector<PageScene *> pages = getPageScenes();
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            printer.newPage();
        pages.at(i)->render(&painter);
    }
    if (!painter.end()) {
        showInformation(tr("Cannot write the file:") + QLatin1Char(' ') + path);
        return false;
    }
    return true;
}
