#pragma once
#include <QString>
#include <QVector>

class PageScene;
class QObject;

// What the meeting synchronisation needs of the window that holds the
// pages. The meeting code sits below the window, so it reaches it only
// through this; tests hand it a window of their own.
class MeetingWindow
{
public:
    // The object that emits deletePage(PageScene*) for a page the user deletes.
    virtual QObject *meetingWindowObject() = 0;
    // The document name shown in the window title.
    virtual QString meetingDocumentName() const = 0;
    virtual QVector<PageScene *> meetingPages() const = 0;
    virtual PageScene *meetingCurrentPage() const = 0;
    // 1-based place of the page with that server id; 0 when none has it.
    virtual int meetingPageIndex(const QString &remotePageId) const = 0;
    virtual void meetingSetPage(int index) = 0;
    // Deletes the current page; a sole page is cleared instead (announced).
    virtual void meetingDeleteCurrentPage(bool notifyMeeting) = 0;
    virtual void meetingAddPageAfter(const QString &remotePageId) = 0;
    virtual void meetingMessage(const QString &text) = 0;
    virtual void meetingLoginFailed() = 0;
    virtual void meetingIdChanged(const QString &meetingTuple) = 0;
    // Whether one of the window's own operations is under way (a document
    // being opened, say): remote changes wait until it is over.
    virtual bool meetingBusy() const { return false; }

protected:
    ~MeetingWindow() = default;
};
