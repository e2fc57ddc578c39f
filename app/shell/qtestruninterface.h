#pragma once
#include <QString>
#include <QtPlugin>

class Vellumo;

// The interface of the test-runner plug-in that "vellumo -t suite" loads
// from the program folder and hands the main window.
class QTestRunInterface
{
public:
    virtual ~QTestRunInterface() = default;
    // Runs the named suite on the window; 0 when it passed.
    virtual int run(Vellumo *window, QString suite) = 0;
};

#define QTestRunInterface_iid "com.Kelvra.Orvix.QTestRunInterface/1.0"
Q_DECLARE_INTERFACE(QTestRunInterface, QTestRunInterface_iid)
