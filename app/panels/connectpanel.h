#pragma once
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

class ConnectPanel;
class ConnectWindow;
class QPushButton;
class QStackedWidget;

// A sign-in field that shows its hint as ordinary text until clicked.
class LoginLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LoginLineEdit(QWidget *parent);

    QString hint;
    bool edited = false;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// The tab at the panel's left edge: a click slides the panel.
class HandleTab : public QLabel
{
    Q_OBJECT
public:
    HandleTab(ConnectPanel *panel, QWidget *window, QObject *windowObject);

signals:
    void showConnect();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ConnectPanel *m_panel;
    QWidget *m_window;
};

// The slide-out panel through which the presenter signs in to a meeting,
// reads the session ID, invites, switches the participants' options and
// ends the session. It never talks to the server itself.
class ConnectPanel : public QWidget
{
    Q_OBJECT
    // Read by the window's slide: the tab stays visible while in session.
    Q_PROPERTY(bool connected READ isInSession)
public:
    ConnectPanel(QWidget *parent, ConnectWindow *window);
    ~ConnectPanel() override;

    bool isInSession() const { return m_inSession; }
    bool annotationOn() const { return m_annotationOn; }
    bool syncOn() const { return m_syncOn; }
    int litDot() const { return m_litDot; }
    bool isDotsTimerRunning() const { return m_dotsTimer != 0; }
    LoginLineEdit *emailField() const { return m_email; }
    LoginLineEdit *passwordField() const { return m_password; }
    QStackedWidget *stack() const { return m_stack; }
    QLabel *sessionIdLabel() const { return m_sessionId; }
    HandleTab *handleTab() const { return m_handle; }

public slots:
    void updateLoginInfo();
    void updateMeetingId(QString id);
    void loginFailed();
    void updateHandleImage(bool out);
    void startMeetingSession();
    void endMeetingSession();
    void sendInvitation();
    void btAnnClicked();
    void btSyncClicked();
    void userTextEdited(const QString &text);
    void pswdTextEdited(const QString &text);

signals:
    void startSession();
    void sendInvite();
    void endSession();

protected:
    void timerEvent(QTimerEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void init();
    void setupui();
    QWidget *createPage1();
    QWidget *createPage2();
    QWidget *createPage3();
    QLayout *titleRow(const QString &titleName, const QString &logoName, int leftMargin);
    void resetAnnSyncBtn();
    void updateDots();
    void stopDots();

    ConnectWindow *m_window;
    HandleTab *m_handle = nullptr;
    QCursor m_savedCursor;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_page1 = nullptr;
    QWidget *m_page2 = nullptr;
    QWidget *m_page3 = nullptr;
    LoginLineEdit *m_email = nullptr;
    LoginLineEdit *m_password = nullptr;
    QLabel *m_sessionId = nullptr;
    QPushButton *m_annToggle = nullptr;
    QPushButton *m_syncToggle = nullptr;
    QPixmap m_logo;
    QLabel *m_dots[3] = {};
    bool m_annotationOn = true;
    bool m_syncOn = true;
    bool m_inSession = false;
    int m_dotsTimer = 0;
    int m_litDot = 1;
};
