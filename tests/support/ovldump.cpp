// ovldump FILE [SAVE]: opens a native document in a real main window and
// prints every page's items canonically; with SAVE also saves it there.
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
    if (!window.openDataFile(QString::fromLocal8Bit(argv[1])))
        return 1;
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
