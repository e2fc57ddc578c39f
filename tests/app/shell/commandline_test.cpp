// The command line as the window reads it: "-f" opens, "-m" replays, "-t"
// runs a suite of the test plug-in; the rest is passed over.
#include "windowfixture.h"

#include "storage/actionrecorder.h"

#include <QDir>

namespace {

class CommandLine : public WindowFixture
{
protected:
    void SetUp() override { build(); }

    QString path(const QString &name) const { return testenv::workFolder() + QLatin1Char('/') + name; }

    // Saves a document of the given page count and starts a new one.
    QString document(const QString &name, int pages)
    {
        window->deleteAllPages();
        pagesUpTo(pages);
        putStroke(window->m_currentPage);
        const QString file = path(name);
        EXPECT_TRUE(window->saveDataFile(file));
        window->deleteAllPages();
        return file;
    }

    QString recording(const QString &body)
    {
        const QString file = path("replay.proc");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(("<?xml version=\"1.0\"?>\n<proc time=\"5\">\n" + body + "</proc>\n").toUtf8());
        return file;
    }

    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    ManualClock clock;
    seams::ScopedInstall<Clock> clockGuard{&clock};
    RecordingSleeper sleeper{&clock};
    seams::ScopedInstall<Sleeper> sleeperGuard{&sleeper};
};

TEST_F(CommandLine, SwitchesAndWhatIsPassedOver)
{
    const QString a = document("a.OVL", 2);
    const QString b = document("b.OVL", 3);
    const QString macro = recording("  <NewPage/>\n  <NewPage/>\n");
    const QString program = QStringLiteral("vellumo");
    const struct
    {
        QStringList arguments;
        int pages; // after the walk, from a document of one page
        QString document; // the window's document name afterwards
        int opened; // "OVL import is complete." lines added to the log
    } cases[] = {
        {{program, "-f", a, "-f", b}, 3, "b.OVL", 2},
        {{program, "-file", a}, 2, "a.OVL", 1}, // only the second character counts
        {{program, "-m"}, 1, "", 0}, // no value: nothing
        {{program, "-f"}, 1, "", 0},
        {{program, "-xyz", a}, 1, "", 0},
        {{program, a}, 1, "", 0}, // a lone document is the program start's business
        {{program}, 1, "", 0},
        {{program, "-m", macro}, 3, "", 0},
    };
    for (const auto &c : cases) {
        window->deleteAllPages();
        window->documentName.clear();
        const int before = logText().count("OVL import is complete.");
        EXPECT_EQ(window->checkArguments(c.arguments), -1) << qPrintable(c.arguments.join(' '));
        EXPECT_EQ(window->pageCount, c.pages) << qPrintable(c.arguments.join(' '));
        EXPECT_EQ(window->documentName, c.document) << qPrintable(c.arguments.join(' '));
        EXPECT_EQ(logText().count("OVL import is complete.") - before, c.opened)
            << qPrintable(c.arguments.join(' '));
    }
    EXPECT_EQ(window->getMode(), ShapeMode::Pointer); // "-m" chose the pointer first
}

TEST_F(CommandLine, TestSwitchWithoutThePluginGivesAFailure)
{
    // The test programs' folder holds no plug-in.
    EXPECT_NE(window->checkArguments({"vellumo", "-t", "smoke"}), 0);
    EXPECT_NE(window->checkArguments({"vellumo", "-t"}), 0);
    EXPECT_EQ(window->loadPlugin("libQTestPlugin"), nullptr);
}

} // namespace
