#pragma once
#include <QColor>
#include <QMessageBox>
#include <QString>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

// Everything that stops the program to ask the user: message boxes, file and
// colour dialogs, popup menus. Headless tests answer through their own
// implementation.
class ModalQuestions
{
public:
    virtual ~ModalQuestions() = default;

    virtual QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                                const QString &text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    // The save dialog that also says which filter the user picked;
    // selectedFilter is in and out.
    virtual QString saveFileNameWithFilter(QWidget *parent, const QString &caption, const QString &dir,
                                           const QString &filter, QString *selectedFilter)
    {
        Q_UNUSED(selectedFilter);
        return saveFileName(parent, caption, dir, filter);
    }
    // Returns an invalid colour when the user cancels.
    virtual QColor color(const QColor &initial, QWidget *parent, const QString &title) = 0;
    // Shows a popup menu and returns the chosen action, or null.
    virtual QAction *execMenu(QMenu *menu, const QPoint &globalPos) = 0;
    // Asks for a whole number between min and max; false when the user
    // cancels, and then result is left alone.
    virtual bool integer(QWidget *parent, const QString &title, const QString &label, int value, int min,
                         int max, int step, int *result) = 0;
    // Runs a dialog modally and returns its result (QDialog::Accepted or
    // Rejected); tests fill in or press the dialog's controls instead.
    virtual int runDialog(QDialog *dialog) = 0;

    static ModalQuestions &instance();
};

class WidgetModalQuestions : public ModalQuestions
{
public:
    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileNameWithFilter(QWidget *parent, const QString &caption, const QString &dir,
                                   const QString &filter, QString *selectedFilter) override;
    QColor color(const QColor &initial, QWidget *parent, const QString &title) override;
    QAction *execMenu(QMenu *menu, const QPoint &globalPos) override;
    bool integer(QWidget *parent, const QString &title, const QString &label, int value, int min, int max,
                 int step, int *result) override;
    int runDialog(QDialog *dialog) override;
};
