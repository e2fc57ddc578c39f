/*
 * Builds the snapshot question in code and reports the answer through the dialog result and two
 * getters. Go accepts and Cancel rejects; the caller then reads captureScreen and importAsObject.
 * Signals between the widgets keep the check box and the hint enabled only for the choice they
 * belong to.
 */
#include "snapshotdialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>

SnapshotDialog::SnapshotDialog(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Form>())
{
    setObjectName(QStringLiteral("SnapshotDialog"));
    setWindowTitle(tr("Take Snapshot"));
    resize(551, 200);
    setMinimumSize(480, 200);

    auto *outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(frame, 0, 0);
    auto *grid = new QGridLayout(frame);
    grid->setObjectName(QStringLiteral("gridLayout"));

    // Form holds plain pointers. The widgets are children of the frame and are deleted with the
    // dialog, so freeing m_ui must not delete them.
    Form &f = *m_ui;
    f.screenButton = new QRadioButton(tr("Capture screen"), frame);
    f.screenButton->setObjectName(QStringLiteral("screenButton"));
    f.screenButton->setIcon(QIcon(QStringLiteral(":/images/capture_screen.png")));
    f.screenButton->setIconSize(QSize(36, 36));
    // Checked before the signals are connected below, so this first choice does not reach the hint
    // or the check box.
    f.screenButton->setChecked(true);
    f.screenButton->setMaximumHeight(25);
    grid->addWidget(f.screenButton, 0, 0, 1, 2);
    grid->addItem(new QSpacerItem(269, 13, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    // The fixed 53 pixel spacer in column 0 indents the check box beneath the screen choice it
    // belongs to.
    grid->addItem(new QSpacerItem(53, 17, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 0);
    f.importCheckBox = new QCheckBox(tr("Import as object"), frame);
    f.importCheckBox->setObjectName(QStringLiteral("importCheckBox"));
    f.importCheckBox->setMaximumHeight(25);
    grid->addWidget(f.importCheckBox, 1, 1);
    grid->addItem(new QSpacerItem(269, 17, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    // Sharing the frame as parent makes the two radio buttons exclusive: checking one unchecks the
    // other.
    f.selectionButton = new QRadioButton(tr("Capture a selection"), frame);
    f.selectionButton->setObjectName(QStringLiteral("selectionButton"));
    f.selectionButton->setIcon(QIcon(QStringLiteral(":/images/capture_selection.png")));
    f.selectionButton->setIconSize(QSize(36, 36));
    f.selectionButton->setToolTip(QString());
    f.selectionButton->setMaximumHeight(25);
    grid->addWidget(f.selectionButton, 2, 0, 1, 2);
    grid->addItem(new QSpacerItem(269, 18, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 2);
    f.hintLabel =
        new QLabel(tr("(Select Go, then use the Vazavoveive Viroze to select capture area.)"), frame);
    f.hintLabel->setObjectName(QStringLiteral("hintLabel"));
    f.hintLabel->setWordWrap(true);
    grid->addWidget(f.hintLabel, 3, 0, 1, 3);
    // This row takes up extra height, so the choices stay together when the dialog is made taller.
    grid->addItem(new QSpacerItem(439, 19, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(148, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.calcelButton = new QPushButton(tr("&Cancel"), frame);
    f.calcelButton->setObjectName(QStringLiteral("calcelButton"));
    f.goButton = new QPushButton(tr("&Go"), frame);
    f.goButton->setObjectName(QStringLiteral("goButton"));
    f.goButton->setDefault(true);
    for (QPushButton *b : {f.calcelButton, f.goButton}) {
        b->setMinimumSize(90, 25);
        b->setMaximumSize(100, 30);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 5, 0, 1, 3);
    // The pairs form a chain, each starting where the one before ended; a changed order must keep
    // them linked.
    setTabOrder(f.screenButton, f.importCheckBox);
    setTabOrder(f.importCheckBox, f.selectionButton);
    setTabOrder(f.selectionButton, f.calcelButton);
    setTabOrder(f.calcelButton, f.goButton);

    connect(f.calcelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(f.goButton, &QPushButton::clicked, this, &QDialog::accept);
    // Both connections follow toggled, which fires for checking and unchecking alike, so one line
    // handles enabling and disabling.
    connect(f.selectionButton, &QRadioButton::toggled, f.hintLabel, &QLabel::setEnabled);
    connect(f.screenButton, &QRadioButton::toggled, f.importCheckBox, &QCheckBox::setEnabled);
    // The initial state is set by hand because no toggle has happened since connecting. The check
    // box needs no such line, being enabled from the start.
    f.hintLabel->setEnabled(false);
}

SnapshotDialog::~SnapshotDialog() = default;

bool SnapshotDialog::captureScreen() const
{
    return m_ui->screenButton->isChecked();
}

// The tick is kept while the box is disabled, so this can be true although captureScreen is false;
// ask captureScreen first.
bool SnapshotDialog::importAsObject() const
{
    return m_ui->importCheckBox->isChecked();
}
