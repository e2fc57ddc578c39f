/*
 * Turns pen events into mouse input injected at the calibrated screen position and into client
 * records that carry the unconverted position. Normally mapVirozeButton first reduces buttons and
 * tip to a code (1 left, 2 right, 4 middle, 8 no mouse button) or reports that the event is to be
 * dropped; then the mouse is driven, and the record goes out last. m_currentCode carries the
 * stroke's code from penDown to penUp so that a release can match its press, while m_pressed holds
 * what injectMouse really pressed.
 */
#include "penpath.h"

#include "calibrationstore.h"
#include "clientserver.h"
#include "driverlog.h"
#include "driversettings.h"

#include <mouseinjector.h>

#include <cmath>
#include <cstdio>

using orvixrecord::cutToWord;

namespace {

// The format must take two doubles and an int, in that order. Flushing after the line makes it
// appear at once even when stdout is a pipe or a file.
void printLine(const char *format, double x, double y, int code)
{
    std::printf(format, x, y, code);
    std::fflush(stdout);
}

bool finite(const PointDouble &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Adds the code bit of one pressed stylus button by its setting; answers
// whether the button counts as off. A setting outside 0 to 5 adds nothing.
// texts: the log line of each setting (none for the middle click).
bool mapOneButton(int setting, const char *const texts[6], int &code)
{
    static const char signature[] =
        "bool CaliRavoInterface::mapVirozeButton(const kelvra::wbapi::Event&, int&)";
    // Indexed by setting: 0 gives the right bit 2, 1 and 2 both give the left bit 1, 3 the middle
    // bit 4, 4 nothing, and 5 gives 8, for which injectMouse has no button.
    static const int bits[6] = {2, 1, 1, 4, 0, 8};
    if (setting < ORVIX_VIROZE_RIGHT_CLICK || setting > ORVIX_VIROZE_HOVER_OR_PALETTE)
        return false;
    if (texts[setting])
        driverLog(signature, texts[setting]);
    code |= bits[setting];
    return setting == ORVIX_VIROZE_OFF;
}

} // namespace

PenPath::PenPath(DriverSettings &settings, CalibrationStore &calibration, ClientServer &server)
    : m_settings(settings), m_calibration(calibration), m_server(server)
{
}

void PenPath::sendPenEvent(double x, double y, int code)
{
    m_server.broadcastEvent(OrvixEventRecord::position(cutToWord(x), cutToWord(y), code));
}

void PenPath::initVirozeSettings()
{
    // A negative value falls back to 0 (right click) for the first button and 1 for the second.
    // This is settled in locals, so the reader thread cannot pick up a negative setting from the
    // atomics.
    int b1 = m_settings.value(2);
    int b2 = m_settings.value(3);
    if (b1 < 0)
        b1 = 0;
    if (b2 < 0)
        b2 = 1;
    m_button1Setting = b1;
    m_button2Setting = b2;
    driverLog("void CaliRavoInterface::initVirozeSettings()",
              QStringLiteral(" button1Setting: %1 button2Setting: %2").arg(b1).arg(b2));
}

// Returns true when the caller must drop the event. With button 1 set to right click and the tip
// down, code becomes 2 | 1 = 3 and the answer is false. An event without a point counts as nothing
// pressed.
bool PenPath::mapVirozeButton(const kelvra::wbapi::Event &event, int &code)
{
    static const char *const button1Texts[6] = {
        "mapVirozeButton button1Setting : ORVIX_VIROZE_RIGHT_CLICK",
        "mapVirozeButton button1Setting: ORVIX_VIROZE_MOVE_CURSOR",
        "mapVirozeButton button1Setting : ORVIX_VIROZE_LEFT_CLICK",
        nullptr,
        "mapVirozeButton button1Setting : ORVIX_VIROZE_OFF",
        "mapVirozeButton button1Setting: ORVIX_VIROZE_HOVER_OR_PALETTE",
    };
    static const char *const button2Texts[6] = {
        "mapVirozeButton: button2Setting ORVIX_VIROZE_RIGHT_CLICK",
        "mapVirozeButton: button2Setting ORVIX_VIROZE_MOVE_CURSOR",
        "mapVirozeButton: button2Setting ORVIX_VIROZE_LEFT_CLICK",
        nullptr,
        "mapVirozeButton: button2Setting ORVIX_VIROZE_OFF",
        "mapVirozeButton: button2Setting ORVIX_VIROZE_HOVER_OR_PALETTE",
    };
    const kelvra::wbapi::PenInfo &pen = event.point().pen_info();
    const bool button1 = event.has_point() && pen.button1();
    const bool button2 = event.has_point() && pen.button2();
    const bool tip = event.has_point() && pen.tip();

    code = 0;
    const bool button1Off = button1 && mapOneButton(m_button1Setting, button1Texts, code);
    const bool button2Off = button2 && mapOneButton(m_button2Setting, button2Texts, code);
    if (tip)
        code |= 1;
    const bool anyButton = button1 || button2;
    const bool allPressedOff = (!button1 || button1Off) && (!button2 || button2Off);
    // Hovering needs the tip up and no pressed button with a setting other than off; an unpressed
    // button does not matter.
    if (!tip && anyButton && allPressedOff) {
        m_hovering = true;
        return true;
    }
    // The pen-up after a hover is dropped too, or penUp would go on to a mouse release and a code
    // 0 record for a stroke that never began. The flag stays set until an event arrives that is
    // neither a hover nor a pen-up.
    if (event.type() == kelvra::wbapi::Event::PEN_UP && m_hovering)
        return true;
    m_hovering = false;
    return false;
}

// Overwrites the point in place, so callers pass a copy and keep the original for the client
// record. On false the result must not be used.
bool PenPath::convertToScreen(PointDouble &point)
{
    return m_calibration.evaluate(point.x, point.y, point.x, point.y);
}

void PenPath::penDown(const PointDouble &point, const kelvra::wbapi::Event &event)
{
    // Handled before the finite check because the event's own position is not used: clients get 0,
    // 0 with code 8, and the mouse is left alone.
    if (event.type() == kelvra::wbapi::Event::SYSTEM_5_BUTTON_UP) {
        sendPenEvent(0, 0, 8);
        return;
    }
    // A position that does not exist reaches neither the mouse nor a client.
    if (!finite(point))
        return;
    int code = 0;
    if (mapVirozeButton(event, code))
        return;
    // Nothing maps to a press, so this is movement; penDrag also releases buttons that
    // m_currentCode still holds.
    if (code == 0) {
        penDrag(point, event);
        return;
    }
    m_currentCode = code;
    // Code 8 alone reaches only the clients. With the tip down as well the code is 8 | 1 = 9, and
    // the left button is pressed.
    if (code != 8 && calibrated) {
        PointDouble screen = point;
        // Without a usable map there is no screen position: no mouse input.
        if (convertToScreen(screen)) {
            mouseDown(screen.x, screen.y, code);
            m_lastScreenPoint = screen;
        }
    }
    sendPenEvent(point.x, point.y, code);
}

void PenPath::penDrag(const PointDouble &point, const kelvra::wbapi::Event &event)
{
    if (!finite(point))
        return;
    int code = 0;
    if (mapVirozeButton(event, code))
        return;
    driverLog("virtual void CaliRavoInterface::penDrag(const PointDouble&, const kelvra::wbapi::Event&)",
              QStringLiteral("mapVirozeButton btns: %1 button2Setting: %2 button1Setting: %3")
                  .arg(code & 4)
                  .arg(int(m_button2Setting))
                  .arg(int(m_button1Setting)));
    if ((code & 4) && m_button1Setting == ORVIX_VIROZE_OFF)
        return;
    if ((code & 2) && m_button2Setting == ORVIX_VIROZE_OFF)
        return;
    if (code != 8 && calibrated) {
        PointDouble screen = point;
        if (convertToScreen(screen)) {
            // Bits that left the code are released one at a time: going from 3 to 1 sends only the
            // right button up, and the left one keeps dragging.
            if (code != m_currentCode) {
                for (int bit : {1, 2, 4}) {
                    if ((m_currentCode & bit) && !(code & bit))
                        mouseUp(screen.x, screen.y, bit);
                }
                m_currentCode = code;
            }
            mouseDrag(screen.x, screen.y, code);
            m_lastScreenPoint = screen;
        }
    }
    sendPenEvent(point.x, point.y, code);
}

void PenPath::penUp(const PointDouble &point, const kelvra::wbapi::Event &event)
{
    static const char signature[] =
        "virtual void CaliRavoInterface::penUp(const PointDouble&, const kelvra::wbapi::Event&)";
    if (!finite(point))
        return;
    driverLog(signature, QStringLiteral(" point.x:point.y %1:%2").arg(point.x).arg(point.y));
    // Uncalibrated strokes inject no mouse input, so the up only tells clients code 0 and clears
    // the stroke's code, without consulting the button mapping.
    if (!calibrated) {
        m_lastScreenPoint = point;
        sendPenEvent(point.x, point.y, 0);
        m_currentCode = 0;
        return;
    }
    int code = 0;
    if (mapVirozeButton(event, code))
        return;
    PointDouble screen = point;
    const bool converted = convertToScreen(screen);
    // The release uses m_currentCode, not this event's code, since a lifted pen may no longer
    // report the tip or button that began the stroke.
    if (converted) {
        driverLog(signature, QStringLiteral(" pt.x:pt.y %1:%2").arg(screen.x).arg(screen.y));
        // The buttons go up where the mouse last was.
        if (code != 8)
            mouseUp(m_lastScreenPoint.x, m_lastScreenPoint.y, m_currentCode);
        m_lastScreenPoint = screen;
    } else if (code != 8 && (m_pressed & m_currentCode)) {
        // No screen position: nothing is injected, except the release of a
        // button this stroke really pressed, where the mouse last was.
        mouseUp(m_lastScreenPoint.x, m_lastScreenPoint.y, m_pressed & m_currentCode);
    }
    sendPenEvent(point.x, point.y, 0);
    m_currentCode = 0;
}

void PenPath::injectMouse(int x, int y, int code)
{
    MouseInjector &injector = MouseInjector::instance();
    const QSize size = injector.screenSize();
    // Scales pixels to an absolute range of 0 to 65535: x = 640 on a screen 1920 wide gives 21845.
    const int ax = mulDiv(x, 65535, size.width());
    const int ay = mulDiv(y, 65535, size.height());
    int flags = MouseInjector::Absolute | MouseInjector::Move;
    // The sign selects the action: positive presses, negative releases, 0 only moves. For example,
    // -3 lifts left and right and clears both bits in m_pressed.
    if (code > 0) {
        if (code & 1)
            flags |= MouseInjector::LeftDown;
        if (code & 2)
            flags |= MouseInjector::RightDown;
        if (code & 4)
            flags |= MouseInjector::MiddleDown;
        m_pressed |= code & 7;
    } else if (code < 0) {
        const int released = -code;
        if (released & 1)
            flags |= MouseInjector::LeftUp;
        if (released & 2)
            flags |= MouseInjector::RightUp;
        if (released & 4)
            flags |= MouseInjector::MiddleUp;
        m_pressed &= ~(released & 7);
    }
    injector.send(flags, ax, ay);
}

void PenPath::mouseDown(double x, double y, int code)
{
    printLine("mouse down %f %f %d\n", x, y, code);
    injectMouse(cutToWord(x), cutToWord(y), code);
}

void PenPath::mouseDrag(double x, double y, int code)
{
    printLine("mouse drag %f %f %d\n", x, y, code);
    // Passes 0 rather than the code, so a drag moves the pointer without pressing the held button
    // again.
    injectMouse(cutToWord(x), cutToWord(y), 0);
}

void PenPath::mouseUp(double x, double y, int code)
{
    printLine("mouse up %f %f %d\n", x, y, code);
    injectMouse(cutToWord(x), cutToWord(y), -code);
}
