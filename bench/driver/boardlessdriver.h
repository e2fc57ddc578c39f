/*
 * Joins a BoardConnection to a CaliRavoInterface, with a device that does nothing supplied by the
 * connection's factory. The two refer to each other, so BoardlessDriver sets the order in which
 * they are tied and untied, and forbids copies.
 */
#pragma once
// The driver's connection and interface without a board: the device never
// connects, so only what the benchmark sends through the interface runs.
#include "boardconnection.h"
#include "caliravointerface.h"

#include <memory>
#include <utility>

class NullBoard : public BoardDevice
{
public:
    int Connect() override { return 5; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    int GetHardwareInfo(int, kelvra::wbapi::HardwareInfo *) override { return 0; }
    void set_port(const kelvra::wbapi::Port &) override {}
    void set_port_options(const kelvra::wbapi::PortOptions &) override {}
};

struct BoardlessDriver
{
    explicit BoardlessDriver(PeerRule peerRule)
        : connection(kelvra::wbapi::Port(), [](const kelvra::wbapi::Port &, BoardConnection *) {
              return std::unique_ptr<BoardDevice>(new NullBoard);
          })
    {
        // The interface needs the connection's address, so it is built second and then handed back
        // to the connection.
        iface = std::make_unique<CaliRavoInterface>(&connection);
        iface->setPeerRule(std::move(peerRule));
        connection.setInterface(iface.get());
    }
    // Members go in reverse order, iface first; the connection must drop its pointer before that.
    ~BoardlessDriver() { connection.setInterface(nullptr); }
    BoardlessDriver(const BoardlessDriver &) = delete;
    BoardlessDriver &operator=(const BoardlessDriver &) = delete;

    BoardConnection connection;
    std::unique_ptr<CaliRavoInterface> iface;
};
