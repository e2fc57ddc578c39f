// The window stays live while a meeting request waits: real pointer input
// (XTest) reaches the page during a slow page request, on an X server of
// this test's own.
#include "windowfixture.h"

#include "meeting/meetingfixture.h"
#include "meeting/requestwait.h"
#include "meeting/statemanager.h"
#include "menus/vlmenu.h"
#include "scene/vlview.h"

#include <mouseinjector.h>
#include <realinput.h>

#include <QElapsedTimer>
#include <QTimer>

using namespace meetingtest;

namespace {

// Holds a signed-in window with two pages and the loopback server it talks to. The timer in the
// test watches both, so the server's received requests can be compared with what the page shows.
class InputWhileARequestWaits : public WindowFixture
{
protected:
    // The server starts first because the stored settings need its port, and the settings are
    // stored before the sign-in. Two pages are needed so that the test can switch from one to the
    // other.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        storeSettings(server.port(), QStringLiteral("http"), QStringLiteral("ann"), QStringLiteral("pa55"));
        build();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
        pagesUpTo(2);
        window->m_menus->signIn();
        ASSERT_NE(window->m_stateManager.get(), nullptr);
        ASSERT_TRUE(window->m_stateManager->isConnected());
    }
    // The window is null if SetUp failed before building it. The answer delay goes back to 0
    // first, so that a page request made while the session ends is not held for seconds.
    void TearDown() override
    {
        if (window) {
            server.setAnswerDelayMs(rpc::MessageWrapper::kPageMessage, 0);
            window->m_menus->endSession();
        }
    }

    // Counts over all pages, so the result does not depend on which page is shown when the stroke
    // lands.
    int strokes() const
    {
        int n = 0;
        for (PageScene *page : pages())
            for (QGraphicsItem *item : page->items())
                n += item->type() == ItemType::Stroke;
        return n;
    }

    MemorySecretStore store;
    // Declared after the store, whose address it takes, so it is also destroyed before it.
    seams::ScopedInstall<SecretStore> storeGuard{&store};
    LoopbackMeetingServer server;
};

} // namespace

TEST_F(InputWhileARequestWaits, AStrokeDrawnDuringAFourSecondPageRequestAppearsAtOnce)
{
    constexpr int answerMs = 4000;
    ASSERT_EQ(window->m_currentPage->pageId(), 2); // going to page 1 tells the server
    const int before = strokes();
    QWidget *viewport = window->m_view->viewport();
    const QPoint from = viewport->mapToGlobal(QPoint(80, 80));
    const QPoint to = viewport->mapToGlobal(QPoint(240, 160));
    // Page requests from the sign-in are already in the list; only growth beyond this count marks
    // the request under test.
    const int pageRequests = server.requestsOfType(rpc::MessageWrapper::kPageMessage).size();
    server.setAnswerDelayMs(rpc::MessageWrapper::kPageMessage, answerMs);

    XTestMouseInjector pointer;
    const QSize screen = pointer.screenSize();
    ASSERT_FALSE(screen.isEmpty());
    const auto send = [&](int flags, QPoint at) {
        pointer.send(flags | MouseInjector::Absolute, RealInput::absolute(at.x(), screen.width()),
                     RealInput::absolute(at.y(), screen.height()));
    };
    // The user's hand, 1 s into the wait: press, eight moves 15 ms apart,
    // release. Sent from a timer of the waiting event loop straight to the X
    // server, which hands the events back as any input.
    constexpr int moves = 8;
    // Step 0 presses, 1 to 8 move, 9 releases; at 10 the timer only goes on measuring.
    int step = 0;
    qint64 lastStepAt = -1;
    QElapsedTimer clock;
    clock.start();
    qint64 requestAt = -1;
    qint64 pressedAt = -1;
    qint64 appearedAt = -1;
    qint64 longestGap = 0;
    qint64 lastTick = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // Gaps count only while a request waits, but lastTick advances on each tick, so the first
        // gap starts at the tick before.
        if (lastTick >= 0 && RequestWait::active())
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        if (appearedAt < 0 && strokes() > before)
            appearedAt = now;
        if (requestAt < 0 && server.requestsOfType(rpc::MessageWrapper::kPageMessage).size() > pageRequests)
            requestAt = now;
        // With a 5 ms timer, 15 ms between steps means about every third tick. Nine such intervals
        // follow the press, so the gesture takes some 135 ms and ends well before the 4 s answer.
        if (requestAt < 0 || now - requestAt < 1000 || step > moves + 1 || now - lastStepAt < 15)
            return;
        lastStepAt = now;
        if (step == 0) {
            send(MouseInjector::Move, from);
            send(MouseInjector::LeftDown, from);
            pressedAt = now;
        } else if (step <= moves) {
            // Multiplied before dividing: with an offset of (160, 80), step 1 adds (20, 10) and
            // step 8 lands exactly on the end point.
            send(MouseInjector::Move, from + (to - from) * step / moves);
        } else {
            send(MouseInjector::LeftUp, to);
        }
        ++step;
    });
    watch.start(5);
    // Returns only once the wait is over; until then the timer above runs inside its event loop.
    window->setPage(1); // tells the server the current page, which answers after 4 s
    const qint64 answeredAt = clock.elapsed();
    watch.stop();

    ASSERT_GE(requestAt, 0) << "the page request never reached the server";
    ASSERT_GE(pressedAt, 0);
    ASSERT_GE(appearedAt, 0) << "the stroke never came";
    // Shows that the wait really lasted. The 200 ms allow for requestAt being noted at a tick,
    // somewhat after the request arrived.
    EXPECT_GE(answeredAt - requestAt, answerMs - 200) << "the stroke came while the request waited";
    const qint64 delay = appearedAt - pressedAt;
    std::printf("input delay during a %d ms page request: stroke on the page %lld ms after the press; "
                "longest gap between two event-loop turns: %lld ms\n",
                answerMs, static_cast<long long>(delay), static_cast<long long>(longestGap));
    EXPECT_LT(appearedAt, answeredAt) << "before the answer, not after it";
    EXPECT_LT(delay, 300) << "about 100 ms on an idle machine; the bound leaves room for a loaded one";
    EXPECT_EQ(window->m_currentPage->pageId(), 1);
}
