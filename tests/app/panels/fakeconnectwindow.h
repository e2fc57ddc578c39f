#pragma once
// A window for the connect panel alone: a plain object and widget, no
// meeting.
#include "panels/panelwindow.h"

#include <QObject>
#include <QString>
#include <QWidget>

class FakeConnectWindow : public ConnectWindow
{
public:
    QObject *connectWindowObject() override { return &object; }
    QWidget *connectWindowWidget() override { return &widget; }
    QString connectWindowTitle() const override { return QStringLiteral("Vellumo"); }
    StateManager *connectMeeting() const override { return nullptr; }
    QObject object;
    QWidget widget;
};
