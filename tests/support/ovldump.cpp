// ovldump FILE [SAVE]: opens a native document in a real main window and
// prints every page's items canonically; with SAVE also saves it there.
// ovldump --pages FILE...: opens each drawing file onto a page of its own
// (the first onto the first page) and prints the pages the same way.
#include "ovldumpformat.h"
#include "storage/vellumofilemanager.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Vellumo window;
    if (qstrcmp(argv[1], "--pages") == 0) {
        for (int i = 2; i < argc; ++i) {
            if (i > 2)
                window.documentAddPageAfter();
            if (!window.openDataFile(QString::fromLocal8Bit(argv[i])))
                return 1;
        }
        argc = 2; // nothing to save
    } else if (!window.openDataFile(QString::fromLocal8Bit(argv[1]))) {
        return 1;
    }
    QTextStream out(stdout);
    for (const QString &line : ovlDump(window))
        out << line << '\n';
    out.flush();
    if (argc >= 3) {
        VellumoFileManager *files = VellumoFileManager::Instance();
        files->m_Vellumo = &window;
        if (!files->Write(QString::fromLocal8Bit(argv[2]), true))
            return 1;
    }
    return 0;
}
