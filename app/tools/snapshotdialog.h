#pragma once
#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

// Asks what to capture: the whole screen (as an object or as the page
// background) or a region dragged on a still picture of the screen.
class SnapshotDialog : public QDialog
{
    Q_OBJECT
public:
    struct Form
    {
        QRadioButton *screenButton = nullptr;
        QCheckBox *importCheckBox = nullptr;
        QRadioButton *selectionButton = nullptr;
        QLabel *hintLabel = nullptr;
        QPushButton *calcelButton = nullptr;
        QPushButton *goButton = nullptr;
    };

    explicit SnapshotDialog(QWidget *parent = nullptr);
    ~SnapshotDialog() override;

    bool captureScreen() const;
    bool importAsObject() const;

    Form *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Form> m_ui;
};
