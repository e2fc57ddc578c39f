#pragma once
#include <QKeySequence>
#include <QObject>
#include <QString>

class QAction;
class Vellumo;

// Builds the main window's actions and its main tool bar, creates the page
// sidebar and the first page, and reads the user's options into the window.
class VLMenu : public QObject
{
    Q_OBJECT
public:
    explicit VLMenu(Vellumo *window);
    ~VLMenu() override;

    // One window action: icon, text, status tip, a key that gets Ctrl added
    // (empty for none) and an action code (0: not in the action table).
    QAction *createAction(const QString &icon, const QString &text, const QString &statusTip,
                          const QKeySequence &key, bool, int code);

    // Refreshes the Edit menu for the current page; the Edit menu arrives
    // with the menus, so there is nothing to refresh yet.
    void updateEditMenu() {}

public slots:
    void readOptions();

private:
    void createToolbars();
    void setupToolbars();

    Vellumo *m_vellumo;
};
