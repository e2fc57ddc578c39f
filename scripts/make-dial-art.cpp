// Draws the wheel menu's placeholder art into resources/dial. Not part of the
// build; run by hand when the placeholders change:
//   g++ -std=c++17 -fPIC scripts/make-dial-art.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/make-dial-art
//   QT_QPA_PLATFORM=offscreen /tmp/make-dial-art resources/dial
// Every icon-grid cell is one flat colour that encodes its grid (red), column
// (green) and row (blue), so tests can tell which cell landed where.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

static QColor cellColour(int gridTag, int col, int row)
{
    return QColor(gridTag, 10 + col * 18, 10 + row * 18);
}

static void grid(const QString &path, int w, int h, int cell, int gridTag)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    for (int r = 0; r * cell < h; ++r)
        for (int c = 0; c * cell < w; ++c)
            p.fillRect(c * cell, r * cell, cell, cell, cellColour(gridTag, c, r));
    p.end();
    img.save(path);
}

static void flat(const QString &path, int side, QColor colour)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(colour);
    img.save(path);
}

// Transparent, with a faint glint in the top quarter.
static void highlight(const QString &path, int side)
{
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QRectF(side * 0.3, side * 0.05, side * 0.4, side * 0.12));
    p.end();
    img.save(path);
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    grid(dir + "/whmenu_icongrid_center.png", 512, 448, 64, 40);
    grid(dir + "/whmenu_icongrid_up.png", 416, 416, 32, 120);
    grid(dir + "/whmenu_icongrid_disabled.png", 416, 416, 32, 200);
    flat(dir + "/new_black_macish_blend.PNG", 149, QColor(60, 60, 60));
    flat(dir + "/green_macish_blend.PNG", 596, QColor(20, 170, 20));
    highlight(dir + "/highlight_inner.png", 97);
    highlight(dir + "/highlight_outer.png", 316);

    QImage tray(32, 32, QImage::Format_ARGB32);
    tray.fill(Qt::transparent);
    {
        QPainter p(&tray);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(60, 60, 60));
        p.drawEllipse(1, 1, 30, 30);
        p.setBrush(QColor(20, 170, 20));
        p.drawEllipse(10, 10, 12, 12);
    }
    tray.save(dir + "/palette.png");

    QImage up(125, 100, QImage::Format_RGB32);
    up.fill(QColor(230, 236, 245));
    {
        QPainter p(&up);
        p.setPen(QPen(QColor(12, 22, 58), 3));
        p.drawRect(20, 15, 85, 70);
        p.drawLine(35, 65, 90, 35);
    }
    up.save(dir + "/Vellumo_Up.bmp", "BMP");
    return 0;
}
