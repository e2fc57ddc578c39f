/*
 * Moves documents between OVL files and the window's pages, with m_OVLData as the halfway form in
 * both directions. Opening takes two calls: Read() parses the file into m_OVLData, then
 * loadOVLobjects() replaces the window's pages with what it holds. Saving is one call: Write()
 * rebuilds m_OVLData from the window and streams it out. In both directions a CNativeFormat
 * carries the version and board records, and the order in the file is version, board info, pages,
 * master page.
 */
#include "vellumofilemanager.h"

#include "base/constants.h"
#include "scene/pagescene.h"
#include "storage/cnativeformat.h"
#include "storage/nativedocumentwindow.h"
#include "storage/ovldata.h"
#include "storage/ovlpage.h"
#include "storage/recordfilebuffer.h"
#include "shared/outsidefile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>

#include <algorithm>
#include <fstream>
#include <sstream>

std::unique_ptr<VellumoFileManager> VellumoFileManager::m_ThisObj;
QMutex VellumoFileManager::m_Mutex;

// Creates the manager on first use, under the lock so that two first callers cannot each make one.
// The pointer stays owned by m_ThisObj and is dead after Destroy(); a later call builds a fresh
// manager whose m_Vellumo is null again.
VellumoFileManager *VellumoFileManager::Instance()
{
    QMutexLocker lock(&m_Mutex);
    if (!m_ThisObj)
        m_ThisObj.reset(new VellumoFileManager);
    return m_ThisObj.get();
}

void VellumoFileManager::Destroy()
{
    m_ThisObj.reset();
}

// Defined here because the header only forward-declares OVLData, and deleting one needs the full
// type.
VellumoFileManager::~VellumoFileManager()
{
    clearOVLData();
}

void VellumoFileManager::clearOVLData()
{
    m_OVLData.reset();
}

void VellumoFileManager::log(const QString &text)
{
    if (m_Vellumo)
        m_Vellumo->documentMessage(text);
}

// Adds a line to m_lastWriteError rather than replacing it, so one save can report several.
// writeOVLFile() empties it at the start of each save.
void VellumoFileManager::writeFailed(const QString &text)
{
    qDebug().noquote() << text;
    if (!m_lastWriteError.isEmpty())
        m_lastWriteError += QLatin1Char('\n');
    m_lastWriteError += text;
    log(text);
}

// Fills m_OVLData but leaves the window's pages alone; loadOVLobjects() does that part. The suffix
// is what follows the last dot and needs only to end in OVL in either case, so "a.b.ovl" passes.
bool VellumoFileManager::Read(const QString &path, bool binary)
{
    Q_ASSERT(binary);
    const QFileInfo info(path);
    if (!info.exists() || !info.suffix().endsWith(QLatin1String("OVL"), Qt::CaseInsensitive)) {
        qDebug().noquote() << QStringLiteral("The file: %1 is not a valid OVL file, read failed.").arg(path);
        return false;
    }
    if (!readOVLFile(path)) {
        qDebug().noquote() << QStringLiteral("Open OVL file: %1 failed.").arg(path);
        return false;
    }
    return true;
}

// Returns false for a bad header, page or master page, and true when a page load was stopped.
// After a bad page, the pages before it are still in m_OVLData, so go by the result and not by
// whether data is present.
bool VellumoFileManager::readOVLFile(const QString &path)
{
    QString reason;
    const int fd = openOutsideFileDescriptor(path, &reason);
    if (fd < 0) {
        qDebug().noquote() << QStringLiteral("The OVL file: %1 data is not as binary stream.").arg(path)
                           << reason;
        return false;
    }
    // The buffer owns the descriptor from here on.
    RecordFileBuffer buffer(fd);
    std::istream in(&buffer);
    log(tr("Reading file") + QStringLiteral(": ") + path);
    qDebug().noquote() << QStringLiteral("The file size is: %1 bytes.").arg(QFileInfo(path).size());

    CNativeFormat nf(CNativeFormat::CurrentVersion);
    // Frees the previous document before the new one is built, so that the two are not in memory
    // together.
    m_OVLData.reset();
    m_OVLData = std::make_unique<OVLData>(CNativeFormat::CurrentVersion);

    // The version record comes first because it decides how the rest is read: nf starts at the
    // current version and is switched to the file's own before the board info. Older files go on,
    // newer ones are turned away.
    if (!nf.readVersionType2(in))
        return false;
    m_OVLData->setOVLVersionType2(nf);
    if (!nf.m_versionType2->strOriginalCreator.empty())
        log(QString::fromLatin1(nf.m_versionType2->strOriginalCreator.c_str()));
    if (nf.m_versionType2->sVersion > CNativeFormat::CurrentVersion) {
        qDebug() << "Version not supported, too new.";
        return false;
    }
    nf.SetVersion(nf.m_versionType2->sVersion);
    if (!nf.readBoardInfo(in))
        return false;
    m_OVLData->setOVLUserMeetingBoardInfo(nf);
    // The count the file announces, not the count read: it keeps this value even if loading ends
    // early.
    m_PageCount = nf.m_boardInfo->sNumPages;

    const unsigned int boardWidth = static_cast<unsigned int>(nf.m_boardInfo->iBoardWidth);
    const unsigned int boardHeight = static_cast<unsigned int>(nf.m_boardInfo->iBoardHeight);
    for (int i = 0; i < m_PageCount; ++i) {
        auto page = std::make_unique<OVLPage>();
        page->setMeetingBoardSize(boardWidth, boardHeight);
        qDebug() << "Load Page:" << i;
        if (page->Load(nf, in)) {
            m_OVLData->setOVLPage(std::move(page));
            continue;
        }
        const QString text = QStringLiteral("OVL page %1 is not valid, read failed.").arg(i + 1);
        log(text);
        qDebug().noquote() << text;
        const bool stopped = page->loadStatus() == OVLPage::Stopped;
        page.reset();
        // A stopped load counts as success with what is there. If 10 pages are announced and the
        // fourth is stopped, three are kept, the fourth is dropped and no master page is looked
        // for, because it would come after the tenth.
        if (stopped) {
            log(tr("Reading stopped"));
            return true;
        }
        return false;
    }
    if (m_OVLData->m_pages.empty())
        log(QStringLiteral("There is no valid page data in OVL file"));
    else
        log(QStringLiteral("%1 page(s) have been read in from OVL file.").arg(m_OVLData->m_pages.size()));
    bool result = true;
    // The master page follows the last page in the stream, so it can be read only once each page
    // before it has been consumed. If it fails, the pages go too: clearOVLData() below drops the
    // whole document.
    if (nf.m_boardInfo->sHasMasterPage != 0) {
        auto master = std::make_unique<OVLPage>();
        master->setMeetingBoardSize(boardWidth, boardHeight);
        qDebug() << "Load Master Page";
        if (!master->Load(nf, in)) {
            qDebug() << "Cannot load the Master page.";
            result = false;
        }
        m_OVLData->m_masterPage = std::move(master);
        log(QStringLiteral("Set master page"));
    }
    if (!result)
        clearOVLData();
    return result;
}

// Needs a successful Read() and a window. With no data, no pages or no window it returns before
// touching anything, so the pages on screen survive.
void VellumoFileManager::loadOVLobjects()
{
    if (!m_OVLData || m_OVLData->m_pages.empty() || !m_Vellumo)
        return;
    NativeDocumentWindow *window = m_Vellumo;
    window->documentDeleteAllPages();
    const OVLPage *first = m_OVLData->m_pages.front().get();
    // A board no page can be keeps the window's page size.
    const unsigned int w = first->boardWidth();
    const unsigned int h = first->boardHeight();
    if (w >= 1 && h >= 1 && w <= unsigned(largestPageSide) && h <= unsigned(largestPageSide))
        window->documentSetPageRect(QRectF(0, 0, w, h));
    qDebug() << " page size " << w << h;

    // The master page is drawn on the empty page and rendered in memory,
    // for boards of the sizes real boards have: the picture takes the page's
    // size, which a damaged file may state as anything.
    QPixmap master;
    m_loadNotice.clear();
    // Measured from the window after the size was set, not from the file: when the board's size
    // was turned down above, the page has kept its own.
    const QRectF shown = window->documentPageRect();
    const double longSide = std::max(shown.width(), shown.height());
    const double shortSide = std::min(shown.width(), shown.height());
    // Compares long side with long side, so orientation does not matter. 4320 x 7680 fits, while
    // 5000 x 5000 does not, its short side being over 4320.
    const bool masterFits = longSide <= kLargestMasterLong && shortSide <= kLargestMasterShort;
    if (m_OVLData->m_masterPage && !masterFits) {
        m_loadNotice = tr("The master page of this document was left out: its board of %1 x %2 pixels is "
                          "larger than %3 x %4.")
                           .arg(qint64(shown.width()))
                           .arg(qint64(shown.height()))
                           .arg(kLargestMasterLong)
                           .arg(kLargestMasterShort);
        log(m_loadNotice);
    } else if (m_OVLData->m_masterPage) {
        m_OVLData->m_masterPage->addOVLobjects(window);
        if (PageScene *scene = window->documentCurrentPage()) {
            const QRectF rect = scene->sceneRect();
            master = QPixmap(qMax(1, int(rect.width())), qMax(1, int(rect.height())));
            // A new pixmap has undefined contents, so it is filled before the scene is painted
            // over it. The painter lives only in this block and has therefore finished before
            // master is used as a background.
            master.fill(Qt::white);
            QPainter painter(&master);
            scene->render(&painter, QRectF(), rect);
        }
        // Clears away the master's own items, which now exist as a picture; otherwise they would
        // stay on the first page as ordinary objects.
        window->documentDeleteAllPages();
    }

    const int stored = int(m_OVLData->m_pages.size());
    const int pages = std::min(stored, mostDocumentPages);
    // Pages over the limit stay in m_OVLData but are not shown. The notice may already hold the
    // master page text, so this one goes on a new line.
    if (pages < stored) {
        const QString text =
            tr("This document has %1 pages; only the first %2 were read.").arg(stored).arg(mostDocumentPages);
        log(text);
        m_loadNotice = m_loadNotice.isEmpty() ? text : m_loadNotice + QLatin1Char('\n') + text;
    }
    for (int i = 0; i < pages; ++i) {
        qDebug() << "Processing page:" << i;
        // The first stored page goes onto the page left by documentDeleteAllPages(). Later ones
        // rely on the added page becoming the current one, since the page is fetched with
        // documentCurrentPage() below.
        if (i > 0)
            window->documentAddPageAfter();
        OVLPage *page = m_OVLData->m_pages[size_t(i)].get();
        page->addGroupObjects(window);
        page->addOVLobjects(window);
        PageScene *scene = window->documentCurrentPage();
        window->documentPageLoaded(scene);
        if (scene && !master.isNull())
            scene->applyMasterBackground(master);
    }
    if (pages > 1)
        window->documentSetPage(1);
}

bool VellumoFileManager::Write(const QString &path, bool binary)
{
    Q_ASSERT(binary);
    // The same lock Instance() takes, and it is not recursive: code that runs during a save must
    // not call Instance() on this thread, or it would wait for itself.
    QMutexLocker lock(&m_Mutex);
    const bool ok = writeOVLFile(path);
    if (!ok)
        qDebug().noquote() << QStringLiteral("Write OVL file: %1 failed.").arg(path);
    return ok;
}

// Builds the whole document in memory and hands it to the file in one piece at the end. Each stage
// runs only while result is true, so the first failure skips the rest and ends in cancelWriting(),
// with its reason in m_lastWriteError.
bool VellumoFileManager::writeOVLFile(const QString &path)
{
    m_lastWriteError.clear();
    // Written to a temporary file beside the target and renamed over it
    // only when everything was written: a failed save keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        writeFailed(QStringLiteral("Cannot open: %1, write OVL binary file failed.").arg(path));
        return false;
    }
    bool result = true;
    updateOVLData();
    CNativeFormat nf(CNativeFormat::CurrentVersion);
    std::ostringstream out(std::ios::binary);
    // Cleared so that the text added to a page failure below comes from this save and not an
    // earlier one.
    CNativeFormat::lastError().clear();
    if (!m_OVLData || m_OVLData->m_pages.empty()) {
        writeFailed(QStringLiteral("No OVL data for OVL file: ") + path);
        // updateOVLData() reports failure only by stopping early, so the counts are compared here.
        // With 5 window pages and the third failing, 2 are stored and the message names page 3.
        result = false;
    } else if (m_Vellumo && int(m_OVLData->m_pages.size()) != m_Vellumo->documentPages().size()) {
        // A page that could not be converted: the file would announce more
        // pages than it holds.
        writeFailed(QStringLiteral("Update page %1 failed.").arg(m_OVLData->m_pages.size() + 1));
        result = false;
    } else if (m_OVLData->m_pages.size() > 65535) {
        writeFailed(QStringLiteral("A document holds at most 65535 pages."));
        result = false;
    }
    if (result) {
        const std::string creator = m_OVLData->m_versionType2->strOriginalCreator;
        qDebug().noquote() << QString::fromLatin1(creator.c_str());
        nf.prepareVersionType2(creator.c_str());
        m_OVLData->loadVersionType2(nf);
        if (!nf.writeVersionType2(out)) {
            writeFailed(QStringLiteral("Cannot write version info for OVL file: ") + path);
            result = false;
        }
    }
    if (result) {
        m_OVLData->loadUserMeetingBoardInfo(nf);
        if (!nf.writeBoardInfo(out)) {
            writeFailed(QStringLiteral("Cannot write User Meeting Board Info for OVL file: ") + path);
            result = false;
        }
    }
    if (result) {
        m_PageCount = int(m_OVLData->m_pages.size());
        for (int i = 0; i < m_PageCount; ++i) {
            if (!m_OVLData->m_pages[size_t(i)]->Save(nf, out)) {
                QString text = QStringLiteral("Save OVL page %1 failed.").arg(i + 1);
                if (!CNativeFormat::lastError().empty())
                    text += QStringLiteral(" Page %1: %2.")
                                .arg(i + 1)
                                .arg(QString::fromStdString(CNativeFormat::lastError()));
                writeFailed(text);
                result = false;
                break;
            }
        }
    }
    if (result && m_OVLData->m_masterPage && !m_OVLData->m_masterPage->Save(nf, out)) {
        writeFailed(QStringLiteral("Save OVL master page failed."));
        result = false;
    }
    if (result) {
        const std::string bytes = out.str();
        // A short write and a failed commit are treated alike. Until commit() succeeds, the target
        // file has not been replaced.
        if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())
            || !file.commit()) {
            writeFailed(QStringLiteral("Cannot write: %1, %2").arg(path, file.errorString()));
            result = false;
        }
    }
    if (!result) {
        file.cancelWriting();
        qDebug() << "Write OVL file failed.";
    }
    return result;
}

// Rebuilds m_OVLData from the window, discarding what was loaded or saved before. It returns
// nothing: at the first page that cannot be converted it stops, and the page count falls short of
// the window's.
void VellumoFileManager::updateOVLData()
{
    m_OVLData.reset();
    m_OVLData = std::make_unique<OVLData>(CNativeFormat::CurrentVersion);
    m_OVLData->m_Parent = m_Vellumo;
    Q_ASSERT(m_Vellumo);
    if (!m_Vellumo)
        return;
    m_OVLData->updateVersionType2();
    m_OVLData->updateUserMeetingBoardInfo();
    const int count = m_Vellumo->documentPages().size();
    for (int i = 0; i < count; ++i) {
        auto page = std::make_unique<OVLPage>();
        if (!page->updatePage(m_Vellumo, i)) {
            page.reset();
            qDebug().noquote() << QStringLiteral("Update page %1 failed.").arg(i + 1);
            return;
        }
        m_OVLData->setOVLPage(std::move(page));
    }
}
