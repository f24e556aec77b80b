// Draws "NoVideo.bmp", the picture the camera handler shows while there is no
// snapshot: a grey field with the words "No Video".
//
//   no_video_picture <output.bmp> [<width> <height>]
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s <output.bmp> [<width> <height>]\n", argv[0]);
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 320;
    const int height = argc == 4 ? std::atoi(argv[3]) : 240;
    if (width < 40 || height < 20 || width > 10000 || height > 10000) {
        std::fprintf(stderr, "%s: the picture must be 40 to 10000 pixels wide and 20 to 10000 high\n", argv[0]);
        return 2;
    }
    // Text needs the font database of a GUI application; the build has no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    font.setPixelSize(height / 6);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(235, 235, 235));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("No Video"));
    painter.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
