#pragma once
// The wheel program's language: the system locale, or the second of exactly
// two command-line arguments ("orvixdial x de_DE").
#include <QString>
#include <QStringList>

class QTranslator;

namespace orvixdial {

// arguments as QCoreApplication::arguments() gives them, program first.
QString localeName(const QStringList &arguments);
// Loads "WheelMenu_" and that locale from folder (the program's). A missing
// file is no error: the texts stay in English and nothing is reported.
bool loadTranslator(QTranslator &translator, const QStringList &arguments, const QString &folder);

} // namespace orvixdial
