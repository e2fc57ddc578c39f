/*
 * Runs a full-screen calibration: the user taps a series of targets and the driver receives the
 * taps together with the screen size. runPenaligner prepares images and translation before it
 * builds the window, whose constructor lays out the targets and hides the wheel. Each penUp from
 * the monitor then reaches logXY, which moves the highlight on and, after the last target, sends
 * the data and quits through doneCalibrating. Esc quits through the same event loop, and the
 * destructor shows the wheel again on either way out.
 */
#include "mainwindow.h"

#include "shared/calibrationlayouts.h"
#include "shared/wheelprotocol.h"

#include <clock.h>
#include <screenfacts.h>

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QTranslator>

// Q_INIT_RESOURCE must not be used inside a namespace, so it gets this function outside
// penaligner.
static void initPenalignerResources()
{
    Q_INIT_RESOURCE(penaligner);
}

namespace penaligner {

namespace {

constexpr int kLayout = 0;
constexpr int kWheelAttempts = 60;
constexpr int kWheelPauseMs = 50;
constexpr int kWheelConnectWaitMs = 5000;

// Top-left corner that centres an image of this size on a point; halves are
// cut toward zero.
QRect centredOn(const QPoint &centre, const QSize &size)
{
    // A 25 by 25 image centred on (100, 100) starts at (88, 88), since 25 / 2 gives 12.
    return QRect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

QPoint targetCentre(int index, int width, int height)
{
    int x = 0, y = 0;
    calibrationTarget(kLayout, index, width, height, x, y);
    return QPoint(x, y);
}

} // namespace

void registerResources()
{
    // The static's initialiser runs on the first call only, so further calls cost nothing.
    static const bool done = (initPenalignerResources(), true);
    Q_UNUSED(done);
}

// Builds the whole screen and contacts the wheel before it returns. The monitor starts connecting
// in the initialiser list, but its socket reports through the event loop, so no tap can arrive
// before penUp is connected below.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::WindowStaysOnTopHint), m_monitor(true, ORVIX_FORMAT_DEVICE),
      m_dot(QStringLiteral(":images/grey_dot.png")), m_highlight(QStringLiteral(":images/target_yellow.png"))
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(954, 617);
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(m_central);
    setWindowTitle(tr("MainWindow"));
    setFocusPolicy(Qt::StrongFocus);

    auto *exitAction = new QAction(tr("Exit"), this);
    exitAction->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(exitAction, &QAction::triggered, qApp, &QCoreApplication::quit);
    addAction(exitAction);

    const QSize screen = ScreenFacts::instance().primarySize();
    const int W = screen.width();
    const int H = screen.height();
    setGeometry(0, 0, W, H);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setWindowState(windowState() | Qt::WindowFullScreen);

    const int count = calibrationLayoutCount(kLayout);
    for (int i = 0; i < count; ++i) {
        const QPoint c = targetCentre(i, W, H);
        // A developer's line, with the program's other debug lines (off in a
        // user's build) rather than on standard output.
        qDebug("MainWindow::MainWindow(QWidget*) x:y %d:%d", c.x(), c.y());
        auto *label = new QLabel(this);
        label->setPixmap(m_dot);
        label->setGeometry(centredOn(c, m_dot.size()));
        label->show();
        m_targets.append(label);
    }
    std::fflush(stdout);
    if (!m_targets.isEmpty())
        showTarget(0, m_highlight);

    QPalette white;
    white.setColor(QPalette::WindowText, Qt::white);
    m_tapText = new QLabel(tr("<b>Using the Zozuzivev Viroze, tap each highlighted target.<b>"), m_central);
    m_escText = new QLabel(tr("<b>Press Esc to cancel calibration.<b>"), m_central);
    const QFontMetrics metrics(m_tapText->font());
    const int w1 = metrics.horizontalAdvance(m_tapText->text());
    const int w2 = metrics.horizontalAdvance(m_escText->text());
    for (QLabel *text : {m_tapText, m_escText})
        text->setPalette(white);
    m_tapText->setGeometry(W / 2 - w1 / 2, H / 4, int(1.1 * w1), 15);
    m_escText->setGeometry(W / 2 - w2 / 2, H / 4 + 15, w2, 15);

    const QPixmap logo(QStringLiteral(":images/Orvix_tech_logo.png"));
    m_logo = new QLabel(m_central);
    m_logo->setPixmap(logo);
    // Indices count from 0. The logo goes halfway between targets 5 and 8 across, at the height of
    // target 5, so a change of layout moves it too.
    const QPoint t5 = targetCentre(5, W, H);
    const QPoint t8 = targetCentre(8, W, H);
    m_logo->setGeometry(centredOn(QPoint((t5.x() + t8.x()) / 2, t5.y()), logo.size()));

    connect(&m_monitor, &OrvixMonitor::penUp, this, &MainWindow::logXY);
    connect(this, &MainWindow::doneCalibrating, qApp, &QCoreApplication::quit);

    // Has to come before the command, because sendWheelCommand drops its text when there is no
    // connection.
    connectToWheel();
    sendWheelCommand(QLatin1String(wheelprotocol::cmd::kSuperHide));

    activateWindow();
    // Sends all of the program's key presses here, so that Esc works whichever widget has the
    // focus.
    grabKeyboard();
}

// Also runs after a finished calibration, when logXY has already sent the show command; this one
// serves the cancelled run. The event loop has ended by now, so both farewells depend on the flush
// in the methods they call.
MainWindow::~MainWindow()
{
    releaseKeyboard();
    sendWheelCommand(QLatin1String(wheelprotocol::cmd::kSuperShow));
    // The driver would otherwise report preferences running until it ends.
    m_monitor.quitApp();
}

// Swaps the image while keeping the centre. Halves are cut as in centredOn, so nothing drifts: a
// 25-wide label at 88 gives 88 + 12 = 100 again, whatever the new image's size.
void MainWindow::showTarget(int index, const QPixmap &image)
{
    QLabel *label = m_targets.at(index);
    const QPoint centre =
        label->geometry().topLeft() + QPoint(label->geometry().width() / 2, label->geometry().height() / 2);
    label->setPixmap(image);
    label->setGeometry(centredOn(centre, image.size()));
}

// Blocks the constructor until the wheel answers or the attempts run out. A missing or refusing
// server ends the loop at once; other failures are tried again, up to 60 times with a 50 ms pause
// and a wait of at most 5 s each.
void MainWindow::connectToWheel()
{
    // The per-user wheel socket: a name in the shared temp folder could be
    // taken by another user's program.
    const QString name = wheelprotocol::socketName();
    for (int attempt = 0; attempt < kWheelAttempts; ++attempt) {
        Sleeper::instance().sleepMs(kWheelPauseMs);
        m_wheel.connectToServer(name, QIODevice::ReadWrite);
        if (m_wheel.state() == QLocalSocket::UnconnectedState
            && (m_wheel.error() == QLocalSocket::ServerNotFoundError
                || m_wheel.error() == QLocalSocket::ConnectionRefusedError)) {
            m_wheel.abort(); // no wheel runs
            return;
        }
        if (m_wheel.waitForConnected(kWheelConnectWaitMs)) {
            qDebug() << "Connected!";
            return;
        }
        qDebug() << "Not Connected" << m_wheel.error();
    }
}

// Without a wheel this does nothing, so callers need not check. The flush pushes the command out
// without waiting for the event loop.
void MainWindow::sendWheelCommand(const QString &text)
{
    if (m_wheel.state() != QLocalSocket::ConnectedState)
        return;
    m_wheel.write(wheelprotocol::encodeCommand(text));
    m_wheel.flush();
}

// Takes one tap for the current target. With nine targets, the first tap hides target 0 and
// highlights 1; the ninth finds no next target and goes on to send. Later taps are ignored, so the
// data is sent only once.
void MainWindow::logXY(int x, int y)
{
    const int count = m_targets.size();
    if (m_count >= count)
        return;
    m_taps.append(qMakePair(x, y));
    const int k = m_count;
    ++m_count;
    m_targets.at(k)->hide();
    if (k + 1 < count)
        showTarget(k + 1, m_highlight);
    if (m_count < count)
        return;

    for (const auto &tap : qAsConst(m_taps))
        qDebug("logXY x: %d y: %d", tap.first, tap.second);
    const QSize screen = ScreenFacts::instance().primarySize();
    qDebug("logXY height: %d width: %d", screen.height(), screen.width());
    // Nine pairs, x before y: tap 0 fills elements 0 and 1, tap 8 fills 16 and 17. Places without
    // a tap stay zero.
    int points[18] = {};
    for (int i = 0; i < 9 && i < m_taps.size(); ++i) {
        points[2 * i] = m_taps.at(i).first;
        points[2 * i + 1] = m_taps.at(i).second;
    }
    const OrvixControlRecord record =
        OrvixControlRecord::calibrationData(points, screen.width(), screen.height());
    // Flushes the record itself, so it is on its way before doneCalibrating ends the event loop.
    m_monitor.sendCalibration(record.data());
    sendWheelCommand(QLatin1String(wheelprotocol::cmd::kSuperShow));
    emit doneCalibrating();
}

QString localeName(const QStringList &arguments)
{
    if (arguments.size() == 3)
        return arguments.at(2);
    return QLocale::system().name();
}

bool loadTranslator(QTranslator &translator, const QStringList &arguments, const QString &folder)
{
    return translator.load(QStringLiteral("penaligner_") + localeName(arguments), folder);
}

int runPenaligner(int argc, char **argv)
{
    // Has to precede the window, which loads its images from these resources while it is built.
    registerResources();
    QApplication app(argc, argv);
    QTranslator translator;
    // The window's texts are translated in its constructor, so the translator must be installed
    // first. If no file loads, the texts stay as written in the source.
    if (loadTranslator(translator, app.arguments(), QCoreApplication::applicationDirPath()))
        app.installTranslator(&translator);
    MainWindow window;
    window.show();
    return app.exec();
}

} // namespace penaligner
