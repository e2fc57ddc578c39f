// orvix_metafile2png SOURCE TARGET: renders a Windows metafile (WMF, with or
// without the placeable header, or EMF) into a PNG file. Exit code 0 when the
// PNG was written. Runs as its own process so that a damaged metafile can
// only take this program down.

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <cstdio>
#include <cstring>

namespace {

// Upper bound for each side in pixels; 8192 by 8192 at 4 bytes a pixel is already 256 MiB.
constexpr int MaxSide = 8192;

bool isEmf(const QByteArray &data)
{
    // EMR_HEADER record type 1, and the signature " EMF" at offset 40.
    return data.size() >= 44 && static_cast<unsigned char>(data[0]) == 1 && data[1] == 0 && data[2] == 0
        && data[3] == 0 && std::memcmp(data.constData() + 40, " EMF", 4) == 0;
}

// Takes the data by value because emf2svg wants a writable buffer; data() then detaches this copy
// and leaves the caller's bytes alone. An empty result means failure.
QByteArray emfToSvg(QByteArray data)
{
    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    options.nameSpace = const_cast<char *>("svg");
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char *out = nullptr;
    size_t length = 0;
    if (!emf2svg(data.data(), static_cast<size_t>(data.size()), &out, &length, &options) || !out) {
        free(out);
        return QByteArray();
    }
    // The library hands over a malloc'ed buffer, so its bytes are copied before it is freed.
    QByteArray svg(out, static_cast<int>(length));
    free(out);
    return svg;
}

// The order matters: the scan finds the bounding box, the box gives the display size, and both
// must be in ddata before wmf_play writes the SVG into the stream. An empty result means failure
// at one of these steps.
QByteArray wmfToSvg(QByteArray data)
{
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI *api = nullptr;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None || !api)
        return QByteArray();
    QByteArray svg;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char *>(data.data()), data.size()) == wmf_E_None) {
        wmfD_Rect bbox;
        if (wmf_scan(api, 0, &bbox) == wmf_E_None) {
            wmf_svg_t *ddata = WMF_SVG_GetData(api);
            ddata->out = wmf_stream_create(api, nullptr);
            ddata->Description = const_cast<char *>("metafile");
            ddata->bbox = bbox;
            unsigned int width = 0, height = 0;
            wmf_display_size(api, &width, &height, 72, 72);
            ddata->width = width;
            ddata->height = height;
            ddata->flags |= WMF_SVG_INLINE_IMAGES;
            // With an empty display size nothing is played, but the stream is still destroyed
            // below so that its buffer comes back and can be freed.
            const bool played = width > 0 && height > 0 && wmf_play(api, 0, &bbox) == wmf_E_None;
            char *buffer = nullptr;
            unsigned long length = 0;
            wmf_stream_destroy(api, ddata->out, &buffer, &length);
            if (played && buffer)
                svg = QByteArray(buffer, static_cast<int>(length));
            // The buffer belongs to the api's memory, so it has to be released before
            // wmf_api_destroy.
            if (buffer)
                wmf_free(api, buffer);
        }
    }
    wmf_api_destroy(api);
    return svg;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvix_metafile2png SOURCE TARGET\n");
        return 2;
    }
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first; it lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = in.readAll();
    // Whatever lacks the EMF signature is tried as WMF, and libwmf rejects what it cannot read.
    const QByteArray svg = isEmf(data) ? emfToSvg(data) : wmfToSvg(data);
    if (svg.isEmpty())
        return 1;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return 1;
    QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return 1;
    // Each side is capped by itself before the image memory is allocated: 10000 by 4000 becomes
    // 8192 by 4000.
    size = size.boundedTo(QSize(MaxSide, MaxSide));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
