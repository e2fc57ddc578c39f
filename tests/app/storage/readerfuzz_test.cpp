// Every reader of outside files fed mutated files through the window, for a
// few seconds each with a fixed seed: native documents, interchange files,
// recordings and the options file. The seeds are documents this program
// writes plus the hostile classes it must refuse or read safely (a huge
// picture in every place a picture can be, deep nesting, extreme numbers,
// overflowing option values). Every read must end with the window usable and
// without a sanitizer report; a failure names the round to replay it.
#include "viewfixture.h"

#include <fuzzround.h>
#include <hostileinput.h>
#include <testenvironment.h>

#include "base/constants.h"
#include "items/shapetextitem.h"
#include "menus/vlmenu.h"
#include "storage/actionplayback.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTimer>

#include <functional>

namespace {

constexpr quint32 kSeed = 20261217;
// Each reader's share of a test run, and a cap on rounds for fast machines.
constexpr qint64 kBudgetMs = 3000;
constexpr int kMaxRounds = 400;

// Text in UTF-16, little- or big-endian, with a byte order mark.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xfe\xff", 2) : QByteArray("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes.append(char(bigEndian ? c.unicode() >> 8 : c.unicode() & 0xff));
        bytes.append(char(bigEndian ? c.unicode() & 0xff : c.unicode() >> 8));
    }
    return bytes;
}

// Characters whose code units hold the bytes of "<" and ">".
QString lookalikeTags(int pairs)
{
    return QString(QChar(0x3C41)).append(QChar(0x3E41)).repeated(pairs);
}

// An element of more attributes than the readers take.
QByteArray manyAttributes(const QByteArray &tag)
{
    QByteArray element = "<" + tag;
    for (int i = 0; i < 300; ++i)
        element += " a" + QByteArray::number(i) + "=\"1\"";
    return element;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One mutation of a file's bytes; text files also get XML-shaped ones.
QByteArray mutate(QByteArray s, QRandomGenerator &rng, bool text)
{
    static const QList<QByteArray> numbers = {"2147483648", "-2147483648", "4294967295",
                                              "1e20",       "1e300",       "nan",
                                              "-inf",       "-0",          "99999999999999999999"};
    const int steps = 1 + rng.bounded(4);
    for (int i = 0; i < steps; ++i) {
        const int at = s.isEmpty() ? 0 : rng.bounded(s.size());
        switch (rng.bounded(text ? 9 : 6)) {
        case 0:
            if (!s.isEmpty())
                s[at] = char(s[at] ^ (1 << rng.bounded(8)));
            break;
        case 1:
            s.insert(at, QByteArray(1 + rng.bounded(8), char(rng.bounded(256))));
            break;
        case 2:
            s.remove(at, 1 + rng.bounded(16));
            break;
        case 3:
            s.truncate(at);
            break;
        case 4: // a 32-bit count at its extremes
            if (s.size() >= 4) {
                static const quint32 values[] = {0x7fffffffu, 0xffffffffu, 0x80000000u, 0x00ffffffu};
                const quint32 v = values[rng.bounded(4)];
                const int where = rng.bounded(s.size() - 3);
                for (int k = 0; k < 4; ++k)
                    s[where + k] = char(v >> (8 * k));
            }
            break;
        case 5: // a slice repeated
            if (!s.isEmpty()) {
                const QByteArray slice = s.mid(at, 1 + rng.bounded(64));
                s.insert(rng.bounded(s.size()), slice.repeated(1 + rng.bounded(4)));
            }
            break;
        case 6: { // a number replaced by an extreme one
            int digit = at;
            while (digit < s.size() && !(s[digit] >= '0' && s[digit] <= '9'))
                ++digit;
            int end = digit;
            while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.'))
                ++end;
            if (digit < s.size())
                s.replace(digit, end - digit, numbers.at(rng.bounded(numbers.size())));
            break;
        }
        case 7: { // an element nested deep where a tag starts
            const int tag = s.indexOf('<', at);
            const int depth = 100 + rng.bounded(5000);
            if (tag >= 0)
                s.insert(tag, QByteArray("<g>").repeated(depth) + QByteArray("</g>").repeated(depth));
            break;
        }
        default: { // an element cut out
            const int open = s.indexOf('<', at);
            const int close = open < 0 ? -1 : s.indexOf('>', open);
            if (close > open)
                s.remove(open, close - open + 1);
            break;
        }
        }
    }
    return s;
}

class ReaderFuzz : public ViewFixture
{
protected:
    QString path(const QString &name) const { return testenv::workFolder() + QLatin1Char('/') + name; }

    // A page of every kind of item, saved in the given format.
    QByteArray written(const QString &name)
    {
        window->deleteAllPages();
        PageScene *p = window->m_currentPage;
        gesture({{100, 100}, {140, 130}, {180, 100}});
        p->setMode(ShapeMode::Pen);
        QImage picture(24, 16, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        EXPECT_TRUE(picture.save(path("small.png")));
        QString small = path("small.png");
        p->addImage(small, QPointF(300, 300));
        QImage background(32, 32, QImage::Format_RGB32);
        background.fill(Qt::blue);
        p->setBackgroundImageItem(&background, 1, 8, 0.6);
        p->m_hasGrid = true;
        p->setBackgroundGridLinesItem(true, QColor(0, 0, 255), 2, 16, 0.5, QSize(241, 151), 1);
        // A text naming a huge picture, which it must not decode.
        EXPECT_TRUE(hostile::writeFile(path("huge.png"), hostile::theHugePng()));
        ShapeTextItem *text = p->addTextItem(QPointF(50, 400));
        p->addItem(text);
        text->setHtml(QStringLiteral("<p>text<img src=\"%1\"/></p>").arg(path("huge.png")));
        EXPECT_TRUE(window->saveDataFile(path(name)));
        window->deleteAllPages();
        return readAll(path(name));
    }

    // Feeds mutations of the seeds (and the seeds themselves) to one reader
    // for the time budget. read() gets the file's path.
    void run(const QList<QByteArray> &seeds, const QString &name, bool text,
             const std::function<void(const QString &)> &read)
    {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        QRandomGenerator rng(kSeed);
        const QByteArray runName = name.toUtf8();
        QElapsedTimer clock;
        clock.start();
        int round = 0;
        for (; round < kMaxRounds && (round < seeds.size() || clock.elapsed() < kBudgetMs); ++round) {
            const QByteArray input = round < seeds.size()
                ? seeds.at(round)
                : mutate(seeds.at(rng.bounded(seeds.size())), rng, text);
            SCOPED_TRACE(testing::Message() << name.toStdString() << " round " << round);
            fuzzround::enter(runName.constData(), round);
            ASSERT_TRUE(hostile::writeFile(path(name), input));
            read(path(name));
            ASSERT_NE(window->m_currentPage, nullptr) << "round " << round;
            ASSERT_GE(window->pageCount, 1) << "round " << round;
            if (window->pageCount > 4)
                window->deleteAllPages();
            window->modified = false;
        }
        qInstallMessageHandler(nullptr);
        std::printf("%s: %d rounds\n", qPrintable(name), round);
    }

    // Replays pace by the recorded gaps: on a clock of their own here.
    ManualClock clock;
    seams::ScopedInstall<Clock> clockGuard{&clock};
    RecordingSleeper sleeper{&clock};
    seams::ScopedInstall<Sleeper> sleeperGuard{&sleeper};
};

} // namespace

TEST_F(ReaderFuzz, NativeDocuments)
{
    const QByteArray seed = written("seed.OVL");
    // The same document with its pictures (an image and the background)
    // declaring 20000 x 20000 pixels: the headers are patched in place, so
    // that the records keep their sizes.
    QByteArray huge = seed;
    int pictures = 0;
    for (int from = 0; (from = huge.indexOf("\x89PNG\r\n\x1a\n", from)) >= 0; from += 8, ++pictures) {
        char *header = huge.data() + from + 8; // length, "IHDR", width, height, ...
        qToBigEndian<quint32>(20000, header + 8);
        qToBigEndian<quint32>(20000, header + 12);
        qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef *>(header + 4), 17)),
                              header + 21);
    }
    EXPECT_GE(pictures, 1);
    run({seed, huge}, QStringLiteral("fuzz.OVL"), false,
        [this](const QString &file) { window->openDataFile(file); });
}

TEST_F(ReaderFuzz, InterchangeFiles)
{
    const QByteArray png = hostile::theHugePng();
    ASSERT_TRUE(hostile::writeFile(path("huge.png"), png));
    const QList<QByteArray> seeds = {
        written("seed.iwb"),
        written("seed.svg"),
        "<svg width=\"800\" height=\"600\"><image x=\"5\" y=\"6\" xlink:href=\"data:image/png;base64,"
            + png.toBase64() + "\"/></svg>",
        "<iwb><svg:svg width=\"800\" height=\"600\"><svg:image x=\"5\" y=\"6\" xlink:href=\"huge.png\"/>"
        "<svg:polyline points=\"1,2 3,4 5,6\" stroke=\"#000\"/><svg:rect x=\"1\" y=\"1\" width=\"5\" "
        "height=\"5\"/></svg:svg></iwb>",
        "<svg>" + QByteArray("<g>").repeated(20000) + "<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\"/>"
            + QByteArray("</g>").repeated(20000) + "</svg>",
        "<svg><text x=\"1\" y=\"20\">" + QByteArray("<tspan>").repeated(20000) + "deep"
            + QByteArray("</tspan>").repeated(20000)
            + "</text><polyline points=\"nan,1 1e300,2 3,-1e20\"/></svg>",
        // Text in UTF-16 made of characters that hold markup bytes, an
        // element of many attributes, and defaults from a document type.
        utf16("<svg><polyline points=\"1,2 3,4\"/><text><tspan>" + lookalikeTags(2000)
                  + "</tspan></text></svg>",
              false),
        "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>" + QByteArray(40, ' ')
            + utf16("<svg><polyline points=\"1,2 3,4\"/>" + lookalikeTags(100) + "</svg>", false).mid(2),
        "<svg>" + manyAttributes("polyline points=\"1,2 3,4\"") + "/></svg>",
        // Pictures whose header tells less than the decoder makes.
        "<svg><image x=\"5\" y=\"6\" xlink:href=\"data:image/png;base64,"
            + hostile::iconHolding(hostile::hugePng(8192, 8193, 16, 6)).toBase64()
            + "\"/><image xlink:href=\"data:image/jpeg;base64,"
            + hostile::progressiveJpeg(10000, 8192).toBase64() + "\"/></svg>",
        "<!DOCTYPE svg [<!ATTLIST polyline" + QByteArray(" d CDATA \"1\"").repeated(300)
            + ">]><svg><polyline points=\"1,2 3,4\"/></svg>",
    };
    run(seeds, QStringLiteral("fuzz.iwb"), true, [this](const QString &file) { window->openDataFile(file); });
}

TEST_F(ReaderFuzz, Recordings)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<proc time=\"1000000\">\n  <svg:svg width=\"1024\" "
                            "height=\"768\"/>\n";
    const QByteArray body = "  <svg:polyline time=\"1000001\" points=\"10,10 20,20 30,15\" "
                            "stroke=\"#ff0000\" stroke-width=\"3\"/>\n"
                            "  <svg:rect time=\"1000002\" x=\"5\" y=\"5\" width=\"50\" height=\"40\"/>\n"
                            "  <NewPage time=\"1000003\"/>\n  <SetPage time=\"1000004\" id=\"1\"/>\n"
                            "  <DeleteObject time=\"1000005\" items=\"1\"/>\n";
    const QList<QByteArray> seeds = {
        head + body + "</proc>\n",
        head + QByteArray("<svg:g>").repeated(20000) + body + QByteArray("</svg:g>").repeated(20000)
            + "</proc>\n",
        head + body.repeated(3) + "</proc>\n",
        utf16(QString::fromLatin1(head + body) + lookalikeTags(2000) + "</proc>\n", true),
        "<?xml version=\"1.0\"?>\n" + manyAttributes("proc time=\"1000000\"") + ">\n" + body + "</proc>\n",
    };
    run(seeds, QStringLiteral("fuzz.proc"), true, [this](const QString &file) {
        window->m_actionPlayback->readFile(file);
        EXPECT_FALSE(window->m_actionPlayback->isPlaying());
    });
}

TEST_F(ReaderFuzz, OptionsFile)
{
    // The file QSettings reads the options from.
    const QString options =
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"), programName)
            .fileName();
    const QByteArray base = "[Options]\nAutoSave=true\nAutoSaveInterval=10\nAutoGroup=false\n"
                            "SmoothDrawing=true\nUseMonitorPageSize=false\nCheckForUpdates=false\n";
    QList<QByteArray> seeds = {base};
    for (const char *value : {"40000", "0", "soon", "-1", "2147483647", "1e300", "nan", ""}) {
        QByteArray seed = base;
        seeds << seed.replace("AutoSaveInterval=10", QByteArray("AutoSaveInterval=") + value);
    }
    run(seeds, QStringLiteral("options.ini"), true, [this, &options](const QString &file) {
        QFile::remove(options);
        ASSERT_TRUE(QFile::copy(file, options));
        window->m_menus->readOptions();
        window->startAutosaveTimer();
        EXPECT_GE(window->autosaveTimer->interval(), 60000);
        EXPECT_LE(window->autosaveTimer->interval(), 30 * 60000);
    });
}

// A round that ends in a sanitizer report instead of a failed expectation
// still names its run and round.
TEST(ReaderFuzzRound, ASanitizerReportNamesTheRound)
{
#if defined(__SANITIZE_ADDRESS__)
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            fuzzround::enter("native", 17);
            auto *freed = new int(1);
            delete freed;
            volatile int read = *freed;
            (void)read;
        },
        "fuzz run \"native\" ended in round 17");
#else
    GTEST_SKIP() << "needs the sanitizer build";
#endif
}
