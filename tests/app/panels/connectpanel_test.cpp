// The connect panel alone: the sign-in fields' hints and echo, the
// connecting dots, the end question and the toggles.
#include "meeting/passwordcookie.h"
#include "panels/connectpanel.h"
#include "panels/fakeconnectwindow.h"
#include "panels/panelwindow.h"

#include "fakeseams.h"

#include <secretstore.h>
#include <seam.h>

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 3000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class ConnectPanelTest : public ::testing::Test
{
protected:
    std::unique_ptr<ConnectPanel> makePanel()
    {
        auto p = std::make_unique<ConnectPanel>(nullptr, &window);
        return p;
    }
    static void leave(LoginLineEdit *field)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
    }
    static QString page(ConnectPanel &p) { return p.stack()->currentWidget()->objectName(); }

    MemorySecretStore store;
    seams::ScopedInstall<SecretStore> storeGuard{&store};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    FakeConnectWindow window;
};

} // namespace

TEST_F(ConnectPanelTest, HintsAndEchoWithoutAStoredLogin)
{
    PasswordCookie().postCredentials(QStringLiteral("UserSettings"), QString(), QString());
    auto panel = makePanel();
    LoginLineEdit *email = panel->emailField();
    LoginLineEdit *password = panel->passwordField();
    EXPECT_EQ(email->text(), "Email address");
    EXPECT_EQ(password->text(), "Password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal) << "the hint is readable";
    EXPECT_EQ(page(*panel), "page1");

    // Reaching a field without a click keeps the hint; a click clears it.
    leave(email);
    EXPECT_EQ(email->text(), "Email address");
    QTest::mouseClick(email, Qt::LeftButton);
    EXPECT_TRUE(email->text().isEmpty());
    leave(email);
    EXPECT_EQ(email->text(), "Email address") << "left empty: the hint comes back";

    struct Case
    {
        const char *name;
        QString typed;
        QLineEdit::EchoMode afterLeaving;
        QString textAfterLeaving;
    };
    const Case cases[] = {
        {"typed password stays masked", "s3cret", QLineEdit::Password, "s3cret"},
        {"a typed password reading like the hint stays masked", "Password", QLineEdit::Password, "Password"},
        {"left empty: the readable hint", "", QLineEdit::Normal, "Password"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(password, Qt::LeftButton);
        password->clear();
        if (!c.typed.isEmpty()) {
            QTest::keyClicks(password, c.typed);
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        }
        leave(password);
        EXPECT_EQ(password->text(), c.textAfterLeaving);
        EXPECT_EQ(password->echoMode(), c.afterLeaving);
    }
}

TEST_F(ConnectPanelTest, StoredLoginFillsTheFieldsMasked)
{
    PasswordCookie().postCredentials(QStringLiteral("UserSettings"), QStringLiteral("ann@example.org"),
                                     QStringLiteral("pa55"));
    auto panel = makePanel();
    EXPECT_EQ(panel->emailField()->text(), "ann@example.org");
    EXPECT_EQ(panel->passwordField()->text(), "pa55");
    EXPECT_EQ(panel->passwordField()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(panel->emailField(), Qt::LeftButton);
    EXPECT_EQ(panel->emailField()->text(), "ann@example.org");
}

TEST_F(ConnectPanelTest, StartWithUntouchedHintsStoresThemAndOnlyReturnInThePasswordStarts)
{
    PasswordCookie().postCredentials(QStringLiteral("UserSettings"), QString(), QString());
    auto panel = makePanel();
    QSignalSpy starts(panel.get(), &ConnectPanel::startSession);
    QTest::keyClick(panel->emailField(), Qt::Key_Return);
    EXPECT_EQ(starts.size(), 0);
    panel->btAnnClicked();
    panel->btSyncClicked();
    EXPECT_FALSE(panel->annotationOn());
    EXPECT_FALSE(panel->syncOn());
    QTest::keyClick(panel->passwordField(), Qt::Key_Return);
    EXPECT_EQ(starts.size(), 1);
    EXPECT_EQ(page(*panel), "page3");
    EXPECT_TRUE(panel->isDotsTimerRunning());
    EXPECT_TRUE(panel->annotationOn()) << "every sign-in shows both toggles on";
    EXPECT_TRUE(panel->syncOn());
    PasswordCookie stored;
    stored.parseConfiguration(QStringLiteral("UserSettings"));
    EXPECT_EQ(stored.user, "Email address");
    EXPECT_EQ(stored.password, "Password");
}

TEST_F(ConnectPanelTest, FailedLoginEndsWithoutAQuestionAndTheDotsContinue)
{
    auto panel = makePanel();
    QSignalSpy ends(panel.get(), &ConnectPanel::endSession);
    panel->startMeetingSession();
    EXPECT_TRUE(waitFor([&] { return panel->litDot() == 2; }));
    panel->loginFailed();
    EXPECT_EQ(ends.size(), 0) << "not at once";
    ASSERT_TRUE(ends.wait(2000));
    EXPECT_EQ(ends.size(), 1);
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_EQ(page(*panel), "page1");
    EXPECT_FALSE(panel->isDotsTimerRunning());
    // The next connecting phase goes on from the dot last lit.
    panel->startMeetingSession();
    EXPECT_EQ(panel->litDot(), 2);
    EXPECT_TRUE(waitFor([&] { return panel->litDot() == 3; }));
    EXPECT_TRUE(waitFor([&] { return panel->litDot() == 1; })) << "wraps from the third dot to the first";
}

TEST_F(ConnectPanelTest, EndQuestionAnsweredNoKeepsTheSession)
{
    auto panel = makePanel();
    QSignalSpy ends(panel.get(), &ConnectPanel::endSession);
    panel->startMeetingSession();
    panel->updateMeetingId(QStringLiteral("123.456.789"));
    EXPECT_TRUE(panel->isInSession());
    EXPECT_TRUE(panel->property("connected").toBool());
    EXPECT_EQ(panel->sessionIdLabel()->text(), "123.456.789");
    EXPECT_FALSE(panel->isDotsTimerRunning());

    questions.buttons.enqueue(QMessageBox::No);
    panel->endMeetingSession();
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked.first().text, "Are you sure you want to End your Session?");
    EXPECT_EQ(questions.asked.first().title, "Vellumo");
    EXPECT_TRUE(panel->isInSession());
    EXPECT_EQ(page(*panel), "page2");
    EXPECT_EQ(ends.size(), 0);

    questions.buttons.enqueue(QMessageBox::Yes);
    panel->endMeetingSession();
    EXPECT_FALSE(panel->isInSession());
    EXPECT_EQ(page(*panel), "page1");
    EXPECT_EQ(ends.size(), 1);
}
