#pragma once
// What the wheel's socket client hands every wheel notice to.
#include <QObject>
#include <QString>

class IWhMenuCallbackInterface : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IWhMenuCallbackInterface() override = default;

    // One notice of the wheel: its message, number and argument (a null
    // string when the notice carries none).
    virtual void OnWhMenuMsg(QString message, unsigned long number, QString argument) = 0;
    virtual void OnWhMenuUserParamChanged() {}
    virtual void OnWhMenu2ndBtnClick() {}
};
