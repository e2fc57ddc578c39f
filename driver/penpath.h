#pragma once
// The pen side of the driver: stylus buttons to a stylus code, hovering, pen
// down, drag and up, the conversion to screen pixels and the injected mouse
// input, and the position records for the clients. Runs on the board's
// reader thread.
#include "iravointerface.h"

#include <atomic>

class CalibrationStore;
class ClientServer;
class DriverSettings;

class PenPath
{
public:
    PenPath(DriverSettings &settings, CalibrationStore &calibration, ClientServer &server);

    void initVirozeSettings();
    bool mapVirozeButton(const kelvra::wbapi::Event &event, int &code);
    void penDown(const PointDouble &point, const kelvra::wbapi::Event &event);
    void penDrag(const PointDouble &point, const kelvra::wbapi::Event &event);
    void penUp(const PointDouble &point, const kelvra::wbapi::Event &event);
    bool convertToScreen(PointDouble &point);
    void injectMouse(int x, int y, int code);
    void mouseDown(double x, double y, int code);
    void mouseDrag(double x, double y, int code);
    void mouseUp(double x, double y, int code);

    int button1Setting() const { return m_button1Setting; }
    int button2Setting() const { return m_button2Setting; }

private:
    void sendPenEvent(double x, double y, int code);

    DriverSettings &m_settings;
    CalibrationStore &m_calibration;
    ClientServer &m_server;
    // Written on the event loop thread, read on the reader thread.
    std::atomic<int> m_button1Setting{0};
    std::atomic<int> m_button2Setting{1};
    // Reader thread only.
    int m_currentCode = 0;
    PointDouble m_lastScreenPoint;
    bool m_hovering = false;
    // Mouse buttons (bits 1, 2, 4) that injected input holds down.
    int m_pressed = 0;
};
