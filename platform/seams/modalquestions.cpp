/*
 * Answers the program's modal questions with Qt's own dialogs and menus. The calls block until the
 * user answers, and a cancel comes back as a value the caller has to check: an empty file name, an
 * invalid colour, a null action, false or Rejected. instance() hands out these dialogs unless
 * another implementation has been installed.
 */
#include "modalquestions.h"
#include "seam.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>

QMessageBox::StandardButton WidgetModalQuestions::message(QMessageBox::Icon icon, QWidget *parent,
                                                          const QString &title, const QString &text,
                                                          QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // The texts carry names and addresses from files and servers: shown as
    // they are, never as markup or links.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    // The box holds standard buttons only, so the int from exec() is a StandardButton value.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString WidgetModalQuestions::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                           const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString WidgetModalQuestions::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                           const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString WidgetModalQuestions::saveFileNameWithFilter(QWidget *parent, const QString &caption,
                                                     const QString &dir, const QString &filter,
                                                     QString *selectedFilter)
{
    // The base class version drops selectedFilter; this override lets the picked filter reach the
    // caller.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}

QColor WidgetModalQuestions::color(const QColor &initial, QWidget *parent, const QString &title)
{
    return QColorDialog::getColor(initial, parent, title);
}

QAction *WidgetModalQuestions::execMenu(QMenu *menu, const QPoint &globalPos)
{
    // A null menu gives the same answer as a menu closed without a choice.
    return menu ? menu->exec(globalPos) : nullptr;
}

bool WidgetModalQuestions::integer(QWidget *parent, const QString &title, const QString &label, int value,
                                   int min, int max, int step, int *result)
{
    bool ok = false;
    // On cancel getInt returns the starting value, so a cancelled 5 looks like a chosen 5; only ok
    // tells them apart.
    const int chosen = QInputDialog::getInt(parent, title, label, value, min, max, step, &ok);
    if (ok && result)
        *result = chosen;
    return ok;
}

int WidgetModalQuestions::runDialog(QDialog *dialog)
{
    return dialog ? dialog->exec() : QDialog::Rejected;
}

ModalQuestions &ModalQuestions::instance()
{
    return seams::current<ModalQuestions, WidgetModalQuestions>();
}
