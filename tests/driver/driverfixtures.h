/*
 * Stands in for the board in the driver's tests and builds the events it would send. A test puts
 * results into a ScriptedBoard, hands scriptedFactory() to a BoardConnection and reads back
 * through the kept pointer what the connection did. Events from penEvent() do not pass through the
 * board: the test gives them to the connection itself.
 */
#pragma once
// A scripted board, a recording pen interface and helpers for the driver's
// tests.
#include "boardconnection.h"
#include "caliravointerface.h"

#include "testclient.h"

#include <driverprogram.h>

#include <QList>
#include <QQueue>
#include <QString>

#include <atomic>

class ScriptedBoard : public BoardDevice
{
public:
    int Connect() override
    {
        ++connectCalls;
        // Each attempt uses up one queued result. An empty queue means failure with 5, so a test
        // has to queue every success it wants.
        const int status = connectResults.isEmpty() ? 5 : connectResults.dequeue();
        // Both 0 and 9 leave the board connected, but the status goes back to the caller
        // unchanged.
        if (status == 0 || status == 9)
            connected = true;
        return status;
    }
    void Disconnect() override
    {
        ++disconnectCalls;
        connected = false;
    }
    bool IsConnected() override { return connected; }
    int GetHardwareInfo(int index, kelvra::wbapi::HardwareInfo *info) override
    {
        if (index != 0)
            return 16;
        info->set_version("test");
        return hardwareInfoResult;
    }
    void set_port(const kelvra::wbapi::Port &port) override { ports.append(port); }
    void set_port_options(const kelvra::wbapi::PortOptions &options) override { options_.append(options); }

    QQueue<int> connectResults;
    std::atomic<bool> connected{false};
    int hardwareInfoResult = 0;
    int connectCalls = 0;
    int disconnectCalls = 0;
    QList<kelvra::wbapi::Port> ports;
    QList<kelvra::wbapi::PortOptions> options_;
};

// Makes a BoardConnection over a ScriptedBoard and keeps a pointer to it.
inline BoardDeviceFactory scriptedFactory(ScriptedBoard **out)
{
    // The connection owns the board and the test only borrows it, so the pointer is good only as
    // long as that board lives. The variable behind out must still exist whenever the factory
    // runs, and a second run overwrites it.
    return [out](const kelvra::wbapi::Port &, BoardConnection *) {
        auto board = std::make_unique<ScriptedBoard>();
        *out = board.get();
        return std::unique_ptr<BoardDevice>(std::move(board));
    };
}

inline kelvra::wbapi::Event penEvent(kelvra::wbapi::Event::Type type, double x = 0, double y = 0,
                                     bool tip = false, bool button1 = false, bool button2 = false)
{
    kelvra::wbapi::Event e;
    e.set_type(type);
    // For other event types the position and button arguments are ignored and the event's point is
    // left untouched.
    if (type == kelvra::wbapi::Event::PEN_DOWN || type == kelvra::wbapi::Event::PEN_MOVE
        || type == kelvra::wbapi::Event::PEN_UP) {
        auto *p = e.mutable_point();
        p->set_x(x);
        p->set_y(y);
        auto *pen = p->mutable_pen_info();
        pen->set_tip(tip);
        pen->set_button1(button1);
        pen->set_button2(button2);
    }
    return e;
}
