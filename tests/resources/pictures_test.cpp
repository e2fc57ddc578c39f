// Every picture a program names by resource path is compiled in, has the
// size its place needs and shows what the table it is made from says.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QHash>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <cmath>

// Resources of static libraries are registered by hand, outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(orvixdial);
    Q_INIT_RESOURCE(penaligner);
}

namespace {

const QString kSource = QStringLiteral(ORVIX_SOURCE_DIR);

// Resource paths of pictures in the C++ sources of one folder: quoted
// ":/x.png" or ":x.png" and style-sheet url(:/x.png).
QSet<QString> picturesNamedIn(const QString &folder)
{
    static const QRegularExpression named(
        QStringLiteral(R"((?:"|url\()(:/?[A-Za-z_][^"()\s]*\.(?:png|PNG|bmp|jpg|gif|svg)))"));
    QSet<QString> names;
    QDirIterator it(kSource + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        auto match = named.globalMatch(text);
        while (match.hasNext()) {
            QString name = match.next().captured(1);
            if (!name.startsWith(QLatin1String(":/")))
                name.insert(1, QLatin1Char('/'));
            names.insert(name);
        }
    }
    return names;
}

struct Row
{
    QString resource;
    QString icon;
    QSize size;
    QString variant;
};

// resources/pictures.tsv, the table the pictures are made from.
QVector<Row> table()
{
    QVector<Row> rows;
    QFile file(kSource + QStringLiteral("/resources/pictures.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != 4)
            continue;
        const QStringList wh = f[2].split(QLatin1Char('x'));
        rows.append({f[0], f[1], QSize(wh.value(0).toInt(), wh.value(1).toInt()), f[3]});
    }
    return rows;
}

// The resource path a table row's picture is compiled under.
QString compiledPath(const QString &resource)
{
    QString path = resource.section(QLatin1Char(':'), 0, 0);
    if (path.startsWith(QLatin1String("dial/")))
        return QStringLiteral(":/resources/") + path.mid(5);
    return QStringLiteral(":/") + path;
}

// Mean colour saturation (0-255) of the opaque pixels, and their count.
struct Look
{
    double saturation = 0;
    double lightness = 0;
    int opaque = 0;
    int distinctColours = 0;
};

Look look(const QImage &image, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    Look l;
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            colours.insert(c.rgba());
            if (c.alpha() < 128)
                continue;
            ++l.opaque;
            l.saturation += c.hslSaturation();
            l.lightness += c.lightness();
        }
    if (l.opaque) {
        l.saturation /= l.opaque;
        l.lightness /= l.opaque;
    }
    l.distinctColours = colours.size();
    return l;
}

} // namespace

TEST(Pictures, EveryPictureTheProgramsNameIsCompiledIn)
{
    initResources();
    QSet<QString> named;
    for (const char *folder : {"app", "dial", "calibrate"})
        named.unite(picturesNamedIn(QString::fromLatin1(folder)));
    // The scan itself works: the programs name well over a hundred pictures.
    ASSERT_GT(named.size(), 100);
    QStringList missing;
    for (const QString &name : qAsConst(named))
        if (QImage(name).isNull())
            missing << name;
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.size()
                                   << " missing: " << missing.join(QLatin1Char(' ')).toStdString();
}

TEST(Pictures, EachTablePictureHasItsSizeAndIsNotBlank)
{
    initResources();
    const QVector<Row> rows = table();
    ASSERT_GT(rows.size(), 100);
    QHash<QString, QImage> grids;
    for (const Row &row : rows) {
        const QString path = compiledPath(row.resource);
        if (!grids.contains(path))
            grids.insert(path, QImage(path).convertToFormat(QImage::Format_ARGB32));
        const QImage &image = grids[path];
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        SCOPED_TRACE(row.resource.toStdString());
        if (row.variant == QLatin1String("grid")) {
            EXPECT_EQ(image.size(), row.size);
            continue;
        }
        QRect area;
        if (row.resource.contains(QLatin1Char(':'))) {
            const QStringList cr = row.resource.section(QLatin1Char(':'), 1).split(QLatin1Char(','));
            area =
                QRect(QPoint(cr[0].toInt() * row.size.width(), cr[1].toInt() * row.size.height()), row.size);
            ASSERT_TRUE(image.rect().contains(area));
        } else {
            EXPECT_EQ(image.size(), row.size);
        }
        // Something is drawn: some opaque pixels in more than two colours.
        const Look l = look(image, area);
        EXPECT_GT(l.opaque, 0);
        EXPECT_GT(l.distinctColours, 2);
    }
}

// Sizes the windows lay the pictures out at.
TEST(Pictures, PicturesFitTheirPlaces)
{
    initResources();
    const struct
    {
        const char *path;
        QSize size;
    } places[] = {
        {":/Connect/images/onToggle.png", {46, 18}},
        {":/Connect/images/offToggle.png", {46, 18}},
        {":/Connect/images/expTab.png", {20, 85}},
        {":/Connect/images/colTab.png", {20, 85}},
        {":/Connect/images/prog_active.png", {6, 6}},
        {":/Connect/images/prog_inactive.png", {6, 6}},
        {":/images/prevPage.png", {32, 32}},
        {":/images/nextPage.png", {32, 32}},
        {":/images/fullscreen_exit.png", {32, 32}},
        {":/images/gallery_active.png", {32, 32}},
        {":/resources/whmenu_icongrid_center.png", {512, 448}},
        {":/resources/whmenu_icongrid_up.png", {416, 416}},
        {":/resources/whmenu_icongrid_disabled.png", {416, 416}},
        {":/prod_pngs/whmenu_icongrid_up.png", {416, 416}},
    };
    for (const auto &place : places)
        EXPECT_EQ(QImage(QString::fromLatin1(place.path)).size(), place.size) << place.path;
}

// Active pictures are coloured buttons, disabled ones grey and paler; the
// two looks of one command are not the same picture.
TEST(Pictures, ActiveAndDisabledLooksDiffer)
{
    initResources();
    for (const char *command : {"undo", "redo"}) {
        const QImage active(QStringLiteral(":/images/%1_active.png").arg(QLatin1String(command)));
        const QImage disabled(QStringLiteral(":/images/%1_disabled.png").arg(QLatin1String(command)));
        const Look a = look(active.convertToFormat(QImage::Format_ARGB32));
        const Look d = look(disabled.convertToFormat(QImage::Format_ARGB32));
        EXPECT_GT(a.saturation, 100) << command;
        EXPECT_LT(d.saturation, 40) << command;
        EXPECT_GT(d.lightness, a.lightness) << command;
    }
    // Each cell of the disabled wheel grid is the dim twin of the enabled one.
    const QImage up =
        QImage(QStringLiteral(":/resources/whmenu_icongrid_up.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage dis = QImage(QStringLiteral(":/resources/whmenu_icongrid_disabled.png"))
                           .convertToFormat(QImage::Format_ARGB32);
    for (const Row &row : table()) {
        if (!row.resource.startsWith(QLatin1String("dial/whmenu_icongrid_up.png:")))
            continue;
        const QStringList cr = row.resource.section(QLatin1Char(':'), 1).split(QLatin1Char(','));
        const QRect cell(cr[0].toInt() * 32, cr[1].toInt() * 32, 32, 32);
        EXPECT_LT(look(dis, cell).lightness, look(up, cell).lightness) << row.resource.toStdString();
    }
}

// The theme's licence ships beside the pictures made from it.
TEST(Pictures, ThemeLicenceShipsBesideThePictures)
{
    for (const char *name : {"breeze-icons.copyright", "LGPL-3.txt", "GPL-3.txt"}) {
        QFile file(kSource + QStringLiteral("/resources/") + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_GT(file.size(), 1000) << name;
    }
}

// The text tool's Bold button shows a "B": besides its stem the letter is
// closed on the right in every row (its two rounds), where an "E" shows
// only its stem between the bars.
TEST(Pictures, BoldButtonShowsAB)
{
    initResources();
    const QImage image = QImage(QStringLiteral(":/images/text_bold.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull());
    const auto glyph = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return qAlpha(p) > 128 && qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
    };
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (glyph(x, y))
                box |= QRect(x, y, 1, 1);
    ASSERT_GT(box.height(), 12);
    // The stem: the columns the glyph fills from top to bottom.
    int stemRight = box.left();
    while (stemRight + 1 <= box.right()) {
        int filled = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            filled += glyph(stemRight + 1, y) ? 1 : 0;
        if (filled < box.height())
            break;
        ++stemRight;
    }
    EXPECT_LT(stemRight - box.left(), box.width() / 2);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        int right = 0;
        for (int x = stemRight + 2; x <= box.right(); ++x)
            right += glyph(x, y) ? 1 : 0;
        EXPECT_GT(right, 0) << "row " << y << " shows only the stem";
    }
}
