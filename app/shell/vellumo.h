#pragma once
#include <QMainWindow>

// The main window of the whiteboard application.
class Vellumo : public QMainWindow
{
    Q_OBJECT
public:
    explicit Vellumo(QWidget *parent = nullptr);
    ~Vellumo() override;
};
