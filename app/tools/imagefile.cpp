/*
 * Refuses oversized pictures by their announced size before decoding, and writes to the caller's
 * image after a full read and not before.
 */
#include "imagefile.h"

#include <QDebug>
#include <QImageReader>

bool readImageFile(const QString &path, QImage *image)
{
    if (path.isEmpty())
        return false;
    QImageReader reader(path);
    const QSize announced = reader.size();
    if (!announced.isValid() || announced.isEmpty()) {
        qDebug() << "Image file cannot be read:" << path << reader.errorString();
        return false;
    }
    // Multiplied in 64 bits, as 65536 by 65536 would overflow an int; exactly 16384 by 8192 still
    // passes.
    if (qint64(announced.width()) * announced.height() > kMaxImagePixels) {
        qDebug() << "Image file too large:" << path << announced;
        return false;
    }
    QImage read;
    if (!reader.read(&read) || read.isNull()) {
        qDebug() << "Image file cannot be read:" << path << reader.errorString();
        return false;
    }
    if (image)
        *image = read;
    return true;
}
