/*
 * Builds the connect panel and moves it between three stacked pages: sign-in, running session and
 * the moving dots shown while connecting. Starting shows the dots, passes the field texts to the
 * password cookie and emits startSession; updateMeetingId then brings up the session page, and
 * endMeetingSession, reached by button or through loginFailed, goes back to sign-in. The panel
 * acts on the outside only through its signals, the cookie and the window's meeting object.
 * m_inSession decides whether ending asks first, and m_dotsTimer is non-zero just while the dots
 * run, so starting, connecting and ending all pass through stopDots.
 */
#include "connectpanel.h"

#include "base/constants.h"
#include "meeting/passwordcookie.h"
#include "meeting/statemanager.h"
#include "panelwindow.h"

#include <modalquestions.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

const char kActiveDot[] = ":/Connect/images/prog_active.png";
const char kInactiveDot[] = ":/Connect/images/prog_inactive.png";
const char kOnToggle[] = ":/Connect/images/onToggle.png";
const char kOffToggle[] = ":/Connect/images/offToggle.png";
// The hints are real field text and are also compared against: a field still reading its hint is
// cleared on a click, and focusOutEvent recognises the password field by kPasswordHint. The hint
// members and updateLoginInfo must therefore use these same constants.
const QString kEmailHint = QStringLiteral("Email address");
const QString kPasswordHint = QStringLiteral("Password");

// The style has no selector, so it applies to the whole widget it is set on; px replaces %1, so 11
// gives "font-size: 11px".
QString whiteText(int px)
{
    return QStringLiteral("font-family: \"Trebuchet MS\"; font-size: %1px; color: white;").arg(px);
}

QLabel *textLabel(const QString &text, int px, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(whiteText(px));
    return label;
}

// Changes the picture only. The caller has to keep m_annotationOn or m_syncOn in step with it.
void setToggle(QPushButton *button, bool on)
{
    button->setIcon(QIcon(QString::fromLatin1(on ? kOnToggle : kOffToggle)));
}

// The background is any style sheet colour, such as "rgb(238,177,17)", and is pasted into the
// style as it stands. The fixed size keeps the layouts from stretching the button.
QPushButton *flatButton(const QString &text, const QString &name, QSize size, const char *background,
                        QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(size);
    button->setFlat(true);
    button->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 0px;").arg(QLatin1String(background)));
    return button;
}

} // namespace

// --- LoginLineEdit -----------------------------------------------------------------------

LoginLineEdit::LoginLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setStyleSheet(QStringLiteral("color: #FFFFFF; background: rgba(255,255,255,25%); border-radius: 0px;"));
}

void LoginLineEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
}

// The hint goes on mouse release. clear() does not emit textEdited, so edited stays false until
// the user really types, and a typed text that equals the hint is kept because edited is then
// true.
void LoginLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (text() == hint && !edited)
        clear();
    QLineEdit::mouseReleaseEvent(event);
}

void LoginLineEdit::focusOutEvent(QFocusEvent *event)
{
    // Only a hint put back becomes readable: a typed password that happens
    // to read "Password" stays masked.
    if (text().isEmpty()) {
        // An emptied field counts as untouched again, so the next click clears the restored hint.
        edited = false;
        setText(hint);
        // Without this the restored hint would show as mask characters; pswdTextEdited turns the
        // masking on again at the next typed character.
        if (hint == kPasswordHint)
            setEchoMode(QLineEdit::Normal);
    }
    QLineEdit::focusOutEvent(event);
}

// --- HandleTab ------------------------------------------------------------------------------

HandleTab::HandleTab(ConnectPanel *panel, QWidget *window, QObject *windowObject)
    : QLabel(window), m_panel(panel), m_window(window)
{
    // The window is known only as a QObject, so the slot is looked up by name at run time. The
    // check avoids a failed connect and its warning when the object is null or has no
    // showConnect().
    if (windowObject && windowObject->metaObject()->indexOfSlot("showConnect()") >= 0)
        connect(this, SIGNAL(showConnect()), windowObject, SLOT(showConnect()));
}

void HandleTab::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
}

void HandleTab::mouseReleaseEvent(QMouseEvent *event)
{
    emit showConnect();
    QLabel::mouseReleaseEvent(event);
}

// --- ConnectPanel --------------------------------------------------------------------------

ConnectPanel::ConnectPanel(QWidget *parent, ConnectWindow *window) : QWidget(parent), m_window(window)
{
    // The order matters: setupui puts m_logo into the title rows, and init is what loads it.
    init();
    setupui();
}

ConnectPanel::~ConnectPanel() = default;

void ConnectPanel::init()
{
    m_annotationOn = true;
    m_syncOn = true;
    m_inSession = false;
    // The lit dot is counted from 1 to 3, while m_dots is indexed from 0.
    m_litDot = 1;
    m_logo = QPixmap(QStringLiteral(":/images/connect_active.png"))
                 .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The labels are created without a parent. They get one when the caller adds the returned row to a
// page's layout, so the row must always be added to one.
QLayout *ConnectPanel::titleRow(const QString &titleName, const QString &logoName, int leftMargin)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->setContentsMargins(leftMargin, 0, 0, 0);
    auto *logo = new QLabel;
    logo->setPixmap(m_logo);
    if (!logoName.isEmpty())
        logo->setObjectName(logoName);
    auto *title = new QLabel(tr("Connect Session"));
    title->setObjectName(titleName);
    title->setStyleSheet(whiteText(12));
    row->addWidget(logo);
    row->addWidget(title);
    // The expanding spacer takes the spare width and keeps logo and title at the left.
    row->addItem(new QSpacerItem(5, 30, QSizePolicy::Expanding, QSizePolicy::Preferred));
    return row;
}

void ConnectPanel::setupui()
{
    auto *outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *tabColumn = new QWidget(this);
    tabColumn->setStyleSheet(QStringLiteral("QWidget {\nbackground: transparent;\n}"));
    auto *tabLayout = new QVBoxLayout(tabColumn);
    tabLayout->setSpacing(0);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->addItem(new QSpacerItem(5, 60, QSizePolicy::Expanding, QSizePolicy::Preferred));
    // The window widget is only the first parent; adding the tab to tabLayout below makes it a
    // child of tabColumn. With no window the tab still appears, but its click reaches nobody.
    m_handle = new HandleTab(this, m_window ? m_window->connectWindowWidget() : nullptr,
                             m_window ? m_window->connectWindowObject() : nullptr);
    m_handle->setFixedSize(20, 85);
    tabLayout->addWidget(m_handle);
    // Takes the remaining height, so the tab stays about 60 pixels from the top.
    tabLayout->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Expanding));
    // Needs m_handle, so it cannot move above its creation.
    updateHandleImage(false);
    outer->addWidget(tabColumn);

    auto *body = new QWidget(this);
    body->setFixedSize(200, 325);
    body->setStyleSheet(
        QStringLiteral("QWidget { border-top-left-radius: 10px; border-bottom-left-radius: 10px; "
                       "background: rgba(60,70,79,85%); }"));
    auto *grid = new QGridLayout(body);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(body);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_stack->setStyleSheet(QStringLiteral("background: transparent;"));
    grid->addWidget(m_stack, 0, 0);
    m_stack->addWidget(createPage1());
    m_stack->addWidget(createPage2());
    m_stack->addWidget(createPage3());
    // The create functions have set m_page1 to m_page3 by now, and later page changes go by these
    // pointers rather than by index.
    m_stack->setCurrentWidget(m_page1);
    outer->addWidget(body);
}

// Creates the sign-in page and sets m_page1, m_email and m_password. Both Start Session and the
// Return key in the password field start a session.
QWidget *ConnectPanel::createPage1()
{
    m_page1 = new QWidget;
    m_page1->setObjectName(QStringLiteral("page1"));
    m_page1->setStyleSheet(QStringLiteral("QWidget {\nbackground: transparent;\n}"));
    auto *layout = new QVBoxLayout(m_page1);
    layout->setSpacing(9);
    layout->setContentsMargins(15, 11, 11, 11);
    layout->addLayout(titleRow(QStringLiteral("labTitle"), QString(), 0));
    layout->addItem(new QSpacerItem(5, 10, QSizePolicy::Expanding, QSizePolicy::Preferred));
    QLabel *signIn = textLabel(tr("Sign in:"), 11, m_page1);
    signIn->setFixedWidth(170);
    layout->addWidget(signIn);
    m_email = new LoginLineEdit(m_page1);
    m_email->setFixedSize(170, 25);
    layout->addWidget(m_email);
    m_password = new LoginLineEdit(m_page1);
    m_password->setFixedSize(170, 25);
    layout->addWidget(m_password);
    m_email->hint = kEmailHint;
    // Both fields must exist here, as it fills the two together. It takes the hint texts from the
    // constants, so it does not matter that the password's hint member is set only afterwards.
    updateLoginInfo();
    m_password->hint = kPasswordHint;
    QPushButton *start = flatButton(tr("Start Session"), QStringLiteral("startSession"), QSize(170, 30),
                                    "rgb(238,177,17)", m_page1);
    layout->addWidget(start);
    layout->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Expanding));

    connect(start, &QPushButton::clicked, this, &ConnectPanel::startMeetingSession);
    connect(m_password, &QLineEdit::returnPressed, this, &ConnectPanel::startMeetingSession);
    // textEdited reports typing only, not setText() or clear(). With textChanged, putting a hint
    // in place would mark the field as edited.
    connect(m_email, &QLineEdit::textEdited, this, &ConnectPanel::userTextEdited);
    connect(m_password, &QLineEdit::textEdited, this, &ConnectPanel::pswdTextEdited);
    return m_page1;
}

// Creates the session page and sets m_sessionId and the two toggles. The zeros in the ID label
// stand until updateMeetingId writes the real one.
QWidget *ConnectPanel::createPage2()
{
    m_page2 = new QWidget;
    m_page2->setObjectName(QStringLiteral("page2"));
    m_page2->setStyleSheet(QStringLiteral("QWidget {\nbackground: transparent;\n}"));
    auto *layout = new QVBoxLayout(m_page2);
    layout->setSpacing(9);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->addLayout(titleRow(QStringLiteral("labTitle1"), QString(), 4));

    auto *idRow = new QHBoxLayout;
    idRow->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Preferred));
    QLabel *idTitle = textLabel(tr("Session ID:"), 11, m_page2);
    m_sessionId = textLabel(QStringLiteral("000.000.000"), 11, m_page2);
    for (QLabel *l : {idTitle, m_sessionId}) {
        l->setFixedHeight(20);
        l->setAlignment(Qt::AlignCenter);
        idRow->addWidget(l);
    }
    idRow->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Preferred));
    layout->addLayout(idRow);

    // Captures the layout by value, which copies the pointer, and appends at the current end:
    // where separator() is called is where the line appears.
    const auto separator = [this, layout] {
        auto *line = new QWidget(m_page2);
        line->setObjectName(QStringLiteral("line2"));
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("border-top: 1px solid #7C8796;"));
        layout->addWidget(line);
    };
    separator();
    QPushButton *send = flatButton(tr("Send Invitation"), QStringLiteral("send"), QSize(150, 25),
                                   "rgb(176,183,192)", m_page2);
    QPushButton *end = flatButton(tr("End Session"), QStringLiteral("endSession"), QSize(150, 25),
                                  "rgb(176,183,192)", m_page2);
    // Without focus the buttons work by mouse only and do not take the keyboard from another
    // widget.
    for (QPushButton *b : {send, end}) {
        b->setFocusPolicy(Qt::NoFocus);
        auto *row = new QHBoxLayout;
        row->addItem(new QSpacerItem(3, 5, QSizePolicy::Preferred, QSizePolicy::Preferred));
        row->addWidget(b);
        layout->addLayout(row);
    }
    separator();

    // Appends one labelled toggle and returns its button, so that the caller can keep it for later
    // picture changes.
    const auto toggleRow = [this, layout](const QString &text) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->setContentsMargins(5, 0, 0, 0);
        QLabel *label = textLabel(text, 9, m_page2);
        label->setFixedWidth(110);
        auto *toggle = new QPushButton(m_page2);
        toggle->setFlat(true);
        toggle->setFocusPolicy(Qt::NoFocus);
        toggle->setIconSize(QSize(46, 18));
        // Starts as on to match the flags that init set to true.
        setToggle(toggle, true);
        row->addWidget(label);
        row->addWidget(toggle);
        layout->addLayout(row);
        return toggle;
    };
    m_annToggle = toggleRow(tr("Participant Annotation"));
    m_syncToggle = toggleRow(tr("Sync Participant View"));
    layout->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Expanding));

    connect(end, &QPushButton::clicked, this, &ConnectPanel::endMeetingSession);
    connect(send, &QPushButton::clicked, this, &ConnectPanel::sendInvitation);
    connect(m_annToggle, &QPushButton::clicked, this, &ConnectPanel::btAnnClicked);
    connect(m_syncToggle, &QPushButton::clicked, this, &ConnectPanel::btSyncClicked);
    return m_page2;
}

// Creates the waiting page. The expanding spacers above and below keep the dots and their text in
// the vertical middle.
QWidget *ConnectPanel::createPage3()
{
    m_page3 = new QWidget;
    m_page3->setObjectName(QStringLiteral("page3"));
    m_page3->setStyleSheet(QStringLiteral("QWidget {\nbackground: transparent;\n}"));
    auto *layout = new QVBoxLayout(m_page3);
    layout->setSpacing(9);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->addLayout(titleRow(QStringLiteral("labTitle3"), QStringLiteral("logo3"), 4));
    layout->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Expanding));
    auto *dots = new QHBoxLayout;
    dots->setSpacing(8);
    dots->setContentsMargins(0, 0, 0, 0);
    dots->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Preferred));
    for (int i = 0; i < 3; ++i) {
        m_dots[i] = new QLabel(m_page3);
        m_dots[i]->setFixedSize(6, 6);
        // The first dot starts lit, which agrees with m_litDot being 1.
        m_dots[i]->setPixmap(QPixmap(QString::fromLatin1(i == 0 ? kActiveDot : kInactiveDot)));
        dots->addWidget(m_dots[i]);
    }
    dots->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Preferred));
    layout->addLayout(dots);
    QLabel *connecting = textLabel(tr("connecting..."), 9, m_page3);
    connecting->setAlignment(Qt::AlignCenter);
    connecting->setFixedHeight(12);
    layout->addWidget(connecting);
    layout->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Expanding));
    return m_page3;
}

// Fills the fields from the stored cookie, or with the hints when it has no user name. Text, echo
// mode and edited are set together: a stored password is masked and survives a click, while a hint
// is readable and is cleared by one.
void ConnectPanel::updateLoginInfo()
{
    PasswordCookie cookie;
    cookie.parseConfiguration(userSettingsFileName);
    if (!cookie.user.isEmpty()) {
        m_email->setText(cookie.user);
        m_password->setText(cookie.password);
        m_password->setEchoMode(QLineEdit::Password);
        m_email->edited = true;
        m_password->edited = true;
    } else {
        m_email->setText(kEmailHint);
        m_password->setText(kPasswordHint);
        m_password->setEchoMode(QLineEdit::Normal);
        m_email->edited = false;
        m_password->edited = false;
    }
}

// Receiving an ID is what makes the session count as running: from here on the connected property
// is true and ending asks for confirmation.
void ConnectPanel::updateMeetingId(QString id)
{
    m_inSession = true;
    m_stack->setCurrentWidget(m_page2);
    m_sessionId->setText(id);
    stopDots();
}

// If no ID has arrived, m_inSession is still false, so the delayed end asks nothing and simply
// returns to the sign-in page.
void ConnectPanel::loginFailed()
{
    // Called from inside the construction of the meeting synchronisation
    // that ending the session deletes: end a little later.
    QTimer::singleShot(100, this, &ConnectPanel::endMeetingSession);
}

// Expects m_handle to exist. The same picture is set both as the label's pixmap and as its style
// background.
void ConnectPanel::updateHandleImage(bool out)
{
    const QString path =
        out ? QStringLiteral(":/Connect/images/colTab.png") : QStringLiteral(":/Connect/images/expTab.png");
    m_handle->setPixmap(QPixmap(path));
    m_handle->setStyleSheet(QStringLiteral("background-image: url(%1);").arg(path));
}

void ConnectPanel::startMeetingSession()
{
    m_stack->setCurrentWidget(m_page3);
    // A second start would otherwise overwrite the id of a timer still running, which could then
    // no longer be killed.
    stopDots();
    // One step every 500 ms, so a full round of the three dots takes 1.5 seconds.
    m_dotsTimer = startTimer(500);
    // Each session starts with both options on, whatever the last one left. The credentials are
    // then posted before startSession goes out, so its receivers run after that.
    resetAnnSyncBtn();
    PasswordCookie().postCredentials(userSettingsFileName, m_email->text(), m_password->text());
    emit startSession();
}

// Serves the End Session button and a failed login alike. Only a running session is asked about,
// so giving up a connection attempt is immediate.
void ConnectPanel::endMeetingSession()
{
    if (m_inSession) {
        QWidget *parent = m_window ? m_window->connectWindowWidget() : nullptr;
        const QString title = m_window ? m_window->connectWindowTitle() : QString();
        const QMessageBox::StandardButton answer = ModalQuestions::instance().message(
            QMessageBox::Question, parent, title, tr("Are you sure you want to End your Session?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        // No leaves page, flag and session as they were; any other answer goes on to end the
        // session.
        if (answer == QMessageBox::No)
            return;
    }
    // Cleared before the signal, so that directly connected slots already see isInSession() as
    // false and a call back into this method would not ask again.
    m_inSession = false;
    stopDots();
    emit endSession();
    m_stack->setCurrentWidget(m_page1);
}

void ConnectPanel::sendInvitation()
{
    emit sendInvite();
}

// Resets pictures and flags only. Unlike the click handlers it does not tell the meeting object
// anything.
void ConnectPanel::resetAnnSyncBtn()
{
    setToggle(m_annToggle, true);
    setToggle(m_syncToggle, true);
    m_annotationOn = true;
    m_syncOn = true;
}

// Flag and picture flip even without a window or a meeting; the meeting is told only if there is
// one.
void ConnectPanel::btAnnClicked()
{
    m_annotationOn = !m_annotationOn;
    setToggle(m_annToggle, m_annotationOn);
    if (StateManager *meeting = m_window ? m_window->connectMeeting() : nullptr)
        meeting->setParticipantAnnotation(m_annotationOn);
}

// Works like btAnnClicked, but passes the new state on as the participants' page sync.
void ConnectPanel::btSyncClicked()
{
    m_syncOn = !m_syncOn;
    setToggle(m_syncToggle, m_syncOn);
    if (StateManager *meeting = m_window ? m_window->connectMeeting() : nullptr)
        meeting->setParticipantPageSync(m_syncOn);
}

void ConnectPanel::userTextEdited(const QString &)
{
    m_email->edited = true;
}

// Masking starts with the first typed character, since until then the field may be showing its
// readable hint.
void ConnectPanel::pswdTextEdited(const QString &)
{
    m_password->setEchoMode(QLineEdit::Password);
    m_password->edited = true;
}

// Can be called at any time: with no timer running, m_dotsTimer is 0 and nothing happens. Setting
// it back to 0 keeps isDotsTimerRunning() right and prevents a second kill of the same id.
void ConnectPanel::stopDots()
{
    if (m_dotsTimer) {
        killTimer(m_dotsTimer);
        m_dotsTimer = 0;
    }
}

// Compares the id so that a timer other than the dots' own does not move them.
void ConnectPanel::timerEvent(QTimerEvent *event)
{
    if (m_dotsTimer && event->timerId() == m_dotsTimer)
        updateDots();
}

void ConnectPanel::updateDots()
{
    // Runs 1, 2, 3 and round again: from 3 the sum 4 is above 3, so it becomes 1 and m_dots[0]
    // lights up. A new start goes on from the dot last lit.
    m_litDot = m_litDot + 1 > 3 ? 1 : m_litDot + 1;
    for (int i = 0; i < 3; ++i)
        m_dots[i]->setPixmap(QPixmap(QString::fromLatin1(i + 1 == m_litDot ? kActiveDot : kInactiveDot)));
}

// Remembers the panel's cursor and shows an arrow while the mouse is inside; leaveEvent puts the
// remembered one back.
void ConnectPanel::enterEvent(QEvent *)
{
    m_savedCursor = cursor();
    setCursor(Qt::ArrowCursor);
}

void ConnectPanel::leaveEvent(QEvent *)
{
    setCursor(m_savedCursor);
}
