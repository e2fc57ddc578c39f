// Draws the wheel's ring textures, glass highlights, tray picture and the
// no-device dialog's picture into resources/dial (the icon grids come from
// scripts/make-pictures.py). Not part of the build; run by hand after a change:
//   g++ -std=c++17 -fPIC scripts/make-dial-art.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/make-dial-art
//   QT_QPA_PLATFORM=offscreen /tmp/make-dial-art resources/dial
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

// An opaque texture lit from the upper left: light, body and rim colours.
static void blend(const QString &path, int side, QColor light, QColor body, QColor rim)
{
    QImage img(side, side, QImage::Format_RGB32);
    QPainter p(&img);
    QRadialGradient g(QPointF(side * 0.38, side * 0.3), side * 0.85);
    g.setColorAt(0.0, light);
    g.setColorAt(0.55, body);
    g.setColorAt(1.0, rim);
    p.fillRect(img.rect(), g);
    p.end();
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
    blend(dir + "/new_black_macish_blend.PNG", 149, QColor(104, 108, 112), QColor(52, 55, 58),
          QColor(22, 23, 24));
    blend(dir + "/green_macish_blend.PNG", 596, QColor(150, 235, 140), QColor(35, 160, 45),
          QColor(12, 80, 18));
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
