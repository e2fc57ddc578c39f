#pragma once
// Tells the user that the Orvix device is disconnected.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The dialog's form.
class Ui_No_OrvixDlg
{
public:
    QFrame *frame;
    QPushButton *pushButton_2;
    QLabel *label;
    QLabel *label_2;
    QLabel *label_3;
    QLabel *label_5;
    QPushButton *pushButton_4;
    QFrame *line;
    QPushButton *searchDeviceButton;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class No_OrvixDlg : public QDialog
{
    Q_OBJECT
public:
    explicit No_OrvixDlg(QWidget *parent = nullptr);
    ~No_OrvixDlg() override;

    const Ui_No_OrvixDlg &form() const { return ui; }
    bool isIgnored() const { return m_ignored; }
    // The kit's device-search program, started from this program's folder
    // when it is there.
    static QString searchProgram();

signals:
    void ignoreOrvix();

public slots:
    void orvixConnected(bool connected);
    void on_searchDeviceButton_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_2_clicked();

private:
    Ui_No_OrvixDlg ui;
    bool m_ignored = false;
};
