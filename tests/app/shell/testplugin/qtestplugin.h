#pragma once
#include "shell/qtestruninterface.h"

#include <QObject>

// The test runner that "vellumo -t suite" loads: suite "smoke" (also "all")
// checks the window it is handed, suite "fail" fails on purpose and suite
// "failures N" returns N as it is. It prints one line per check and returns
// the number of failed checks.
class QTestPlugin : public QObject, public QTestRunInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QTestRunInterface_iid)
    Q_INTERFACES(QTestRunInterface)
public:
    int run(Vellumo *window, QString suite) override;
};
