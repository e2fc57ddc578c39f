#pragma once
#include <QDialog>

#include <memory>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QWidget;

namespace Ui {
// The welcome dialog's form: a label, the "do not show" box and Yes/No.
class WelcomeDialog
{
public:
    void setupUi(QDialog *dialog);

    QWidget *container = nullptr;
    QLabel *welcomeLabel = nullptr;
    QCheckBox *doNotShowBox = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
} // namespace Ui

// Offers the tutorial document at start; Yes accepts, No or closing rejects.
// The check box turns the offer off for later starts as soon as it is
// clicked ("ShowWelcome" in the default settings).
class WelcomeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WelcomeDialog(QWidget *parent = nullptr);
    ~WelcomeDialog() override;

    Ui::WelcomeDialog *form() const { return ui.get(); }

private slots:
    void on_doNotShowBox_clicked();

private:
    std::unique_ptr<Ui::WelcomeDialog> ui;
};
