#pragma once
#include <QDialog>

#include <memory>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QVariant;
class QWidget;

// The autosave interval in minutes, as the dialog offers it. A value from the
// options file outside this range (or no number) is brought into it; none
// stored is the default.
constexpr int kAutoSaveIntervalMin = 1;
constexpr int kAutoSaveIntervalMax = 30;
constexpr int kAutoSaveIntervalDefault = 10;
int autoSaveIntervalFrom(const QVariant &stored);

namespace Ui {
// The options dialog's form: preferences, meeting server and updates tabs.
class VLOptions
{
public:
    void setupUi(QDialog *dialog);

    QTabWidget *tabWidget = nullptr;
    QWidget *preferences_Tab = nullptr;
    QCheckBox *autoSaveOption = nullptr;
    QSpinBox *autoSaveInterval = nullptr;
    QCheckBox *autogroupOption = nullptr;
    QCheckBox *smoothDrawingOption = nullptr;
    QCheckBox *monitorSizeOption = nullptr;
    QWidget *server_Tab = nullptr;
    QLineEdit *loginEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLineEdit *serverEdit = nullptr;
    QLineEdit *portEdit = nullptr;
    QLineEdit *urlEdit = nullptr;
    QCheckBox *httpsOption = nullptr;
    QWidget *updates_Tab = nullptr;
    QLabel *buildVersionLabel = nullptr;
    QCheckBox *checkForUpdates = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
} // namespace Ui

// Edits the preferences (group "Options" of the default settings), the
// stored meeting sign-in ("UserSettings") and the meeting server
// ("ServerSettings"). Everything is read when the dialog is built and
// written when the user presses OK.
class VLOptions : public QDialog
{
    Q_OBJECT
public:
    explicit VLOptions(QWidget *parent = nullptr);
    ~VLOptions() override;

    // False removes the server tab; its values are still read and written.
    void showTabServer(bool show);

    Ui::VLOptions *form() const { return ui.get(); }

    void readOptions();
    void writeOptions();
    void readUserData();
    void writeUserData();
    void readServerData();
    void writeServerData();

signals:
    void updateLoginInfo();

private slots:
    void on_buttonBox_accepted();

private:
    std::unique_ptr<Ui::VLOptions> ui;
};
