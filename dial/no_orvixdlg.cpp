/*
 * Builds the dialog for a disconnected device and shows or hides it as the connection changes.
 * setupUi() creates the widgets, fills in their texts through retranslateUi() and then connects
 * the buttons to the dialog's slots by name. Cancel only hides the dialog until the next
 * disconnect report, while the picture button emits ignoreOrvix and sets m_ignored, which keeps
 * later disconnect reports from showing it. Nothing here resets that choice.
 */
#include "no_orvixdlg.h"

#include <processlauncher.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

// The widgets are children of the dialog, which deletes them; the form's pointers only refer to
// them and are not set before this has run.
void Ui_No_OrvixDlg::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("No_OrvixDlg"));
    dialog->setFixedSize(419, 309);
    dialog->setSizeGripEnabled(false);

    // Created before the button, the frame lies beneath it and shows as a border: it starts at
    // 239, 129 with 128 by 103, the button at 240, 130 with 125 by 100.
    frame = new QFrame(dialog);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(239, 129, 128, 103);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setStyleSheet(QStringLiteral("border: 2px outset gray;"));

    pushButton_2 = new QPushButton(dialog);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setGeometry(240, 130, 125, 100);
    pushButton_2->setIcon(QIcon(QStringLiteral(":/resources/Vellumo_Up.bmp")));
    pushButton_2->setIconSize(QSize(125, 100));
    pushButton_2->setCursor(Qt::PointingHandCursor);

    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(20, 10, 381, 51);
    QFont big(QStringLiteral("Lucida Grande"), 16);
    big.setBold(false);
    label->setFont(big);
    label->setWordWrap(true);

    QFont bold(QStringLiteral("Helvetica"), 11);
    bold.setBold(true);
    const QString blue = QStringLiteral("color: rgb(12, 22, 58);");
    label_2 = new QLabel(dialog);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(20, 60, 141, 50);
    label_2->setFont(bold);
    label_2->setStyleSheet(blue);
    label_2->setWordWrap(true);

    label_3 = new QLabel(dialog);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setGeometry(240, 60, 171, 50);
    label_3->setFont(bold);
    label_3->setStyleSheet(blue);
    label_3->setWordWrap(true);

    label_5 = new QLabel(dialog);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setGeometry(20, 100, 191, 111);
    label_5->setFont(QFont(QStringLiteral("Sans Serif"), 10));
    label_5->setWordWrap(true);

    pushButton_4 = new QPushButton(dialog);
    pushButton_4->setObjectName(QStringLiteral("pushButton_4"));
    pushButton_4->setGeometry(280, 270, 80, 26);

    line = new QFrame(dialog);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(10, 250, 391, 16);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    searchDeviceButton = new QPushButton(dialog);
    searchDeviceButton->setObjectName(QStringLiteral("searchDeviceButton"));
    searchDeviceButton->setGeometry(20, 220, 191, 23);

    retranslateUi(dialog);
    // Pairs a child's object name with a slot, such as searchDeviceButton with
    // on_searchDeviceButton_clicked(). The names must therefore be set before this call, and
    // renaming only one side loses the connection without a compile error.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_No_OrvixDlg::retranslateUi(QDialog *dialog)
{
    // The texts are looked up under this context name; without a matching translation the English
    // text is shown.
    auto tr = [](const char *text) { return QCoreApplication::translate("No_OrvixDlg", text); };
    dialog->setWindowTitle(tr("Orvix Device disconnected"));
    label->setText(tr("Your Orvix device is disconnected"));
    label_2->setText(tr("Connect your Orvix Hardware"));
    label_3->setText(tr("Use Orvix Vellumo without hardware"));
    label_5->setText(tr("Try reconnecting your Orvix device over USB or Bluetooth to use the Orvix software "
                        "with your Orvix stylus and enable all software features. "));
    pushButton_4->setText(tr("Cancel"));
    searchDeviceButton->setText(tr("Search for devices"));
}

No_OrvixDlg::No_OrvixDlg(QWidget *parent)
    : QDialog(parent, Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
{
    ui.setupUi(this);
}

No_OrvixDlg::~No_OrvixDlg() = default;

QString No_OrvixDlg::searchProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Orvix_Device_Search");
}

void No_OrvixDlg::orvixConnected(bool connected)
{
    // A connected device hides the dialog even after it was ignored; only showing it is held back.
    if (connected || !m_ignored)
        setVisible(!connected);
}

void No_OrvixDlg::on_searchDeviceButton_clicked()
{
    const QString program = searchProgram();
    // Without an executable program at that path the click does nothing.
    if (QFileInfo(program).isExecutable())
        ProcessLauncher::instance().startDetached(program, {}, QString(), nullptr);
}

void No_OrvixDlg::on_pushButton_4_clicked()
{
    hide();
}

void No_OrvixDlg::on_pushButton_2_clicked()
{
    emit ignoreOrvix();
    m_ignored = true;
    // Hiding comes last because a slot run directly by ignoreOrvix may report a disconnect while
    // m_ignored is still false, which would show the dialog again.
    hide();
}
