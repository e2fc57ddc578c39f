#pragma once
// How the board connection hands pen events and connection states to the
// driver's client side.
#include <padlink2/wbapi.h>

#include <QObject>

struct PointDouble
{
    double x = 0;
    double y = 0;
    PointDouble() = default;
    PointDouble(double x_, double y_) : x(x_), y(y_) {}
};

class IRavoInterface : public QObject
{
public:
    using QObject::QObject;
    // The second argument, a connection-type record, is always absent here.
    virtual void setConnectionState(int state, const void *connectionType = nullptr) = 0;
    virtual void penUp(const PointDouble &point, const kelvra::wbapi::Event &event) = 0;
    virtual void penDown(const PointDouble &point, const kelvra::wbapi::Event &event) = 0;
    virtual void penDrag(const PointDouble &point, const kelvra::wbapi::Event &event) = 0;
    virtual void sendHardwareInfo(const kelvra::wbapi::HardwareInfo &info) = 0;
};
