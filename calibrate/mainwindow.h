#pragma once
// penaligner's window: black, full screen, nine targets shown one at a time.
// Each tap the driver client reports accepts the highlighted target; after
// the ninth the taps go to the driver with the screen size.
#include "orvixmonitor.h"

#include <QList>
#include <QLocalSocket>
#include <QMainWindow>
#include <QPair>
#include <QPixmap>
#include <QString>

class QLabel;
class QTranslator;

namespace penaligner {

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void sendWheelCommand(const QString &text);

    OrvixMonitor &monitor() { return m_monitor; }
    const QList<QLabel *> &targetLabels() const { return m_targets; }
    const QList<QPair<int, int>> &acceptedTaps() const { return m_taps; }
    QLabel *instructionLabel(int i) const { return i == 0 ? m_tapText : m_escText; }
    QLabel *logoLabel() const { return m_logo; }
    QLocalSocket &wheelSocket() { return m_wheel; }

signals:
    void doneCalibrating();

private slots:
    void logXY(int x, int y);

private:
    void connectToWheel();
    void showTarget(int index, const QPixmap &image);

    OrvixMonitor m_monitor;
    QWidget *m_central = nullptr;
    QList<QLabel *> m_targets;
    QList<QPair<int, int>> m_taps;
    int m_count = 0;
    QPixmap m_dot;
    QPixmap m_highlight;
    QLabel *m_tapText = nullptr;
    QLabel *m_escText = nullptr;
    QLabel *m_logo = nullptr;
    QLocalSocket m_wheel;
};

// Registers the compiled-in images (once).
void registerResources();
// The locale of the translation: the second argument when exactly two follow
// the program name, else the system's.
QString localeName(const QStringList &arguments);
// Loads "penaligner_" and that locale from a folder (the program's).
bool loadTranslator(QTranslator &translator, const QStringList &arguments, const QString &folder);
// The program: translation, window, event loop.
int runPenaligner(int argc, char **argv);

} // namespace penaligner
