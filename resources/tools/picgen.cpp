// lumora-picgen: draws simple placeholder pictures from a manifest, so that no picture has to be
// downloaded or committed. Each manifest line: <file> <width> <height> <hue> <caption...>
// Files ending in .png are written as PNG, everything else as JPEG.
// Usage: lumora-picgen MANIFEST OUTPUT_DIR

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

// Reads a manifest line by line and paints each picture it describes in memory, then saves it
// under the output folder. The main function checks the fields before calling draw, which relies
// on positive sizes and does no checking itself. The application object has to exist before the
// first caption is drawn, since Qt's fonts need it. The first bad line or failed save ends the run
// with status 1, and pictures saved before it stay.
QImage draw(int width, int height, int hue, const QString& caption) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, width, height);
    // Hues are degrees on a circle, so sums wrap: hue 350 runs from 350 to 20 here, and the dish
    // below gets the opposite hue, 170.
    background.setColorAt(0, QColor::fromHsv(hue % 360, 90, 250));
    background.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 160, 200));
    painter.fillRect(image.rect(), background);
    // A plate with a dish-coloured centre, so pictures of one recipe look related.
    const int d = std::min(width, height) * 3 / 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 220));
    // The last two arguments are radii, so d is the plate's diameter: a 400 by 300 picture gives d
    // = 225, a plate of radius 112 and a dish of radius 75.
    painter.drawEllipse(QPoint(width / 2, height / 2), d / 2, d / 2);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 170, 210));
    painter.drawEllipse(QPoint(width / 2, height / 2), d / 3, d / 3);
    if (!caption.isEmpty()) {
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        // The text stays within the bottom fifth: height 300 gives 33 pixels in a strip of 60. The
        // floor of 10 also keeps the size above zero, which Qt requires, when the height is below
        // 9.
        font.setPixelSize(std::max(10, height / 9));
        painter.setFont(font);
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(QRect(0, height - height / 5, width, height / 5), Qt::AlignCenter, caption);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lumora-picgen MANIFEST OUTPUT_DIR\n");
        return 2;
    }
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first; it lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile manifest(QString::fromLocal8Bit(argv[1]));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "lumora-picgen: cannot read %s\n", argv[1]);
        return 1;
    }
    QDir out(QString::fromLocal8Bit(argv[2]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "lumora-picgen: cannot create %s\n", argv[2]);
        return 1;
    }
    QTextStream lines(&manifest);
    lines.setEncoding(QStringConverter::Utf8);
    int count = 0;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        // Empty parts are kept, so a doubled space between the numbers makes a field that fails
        // toInt, while doubled spaces inside a caption survive the join below.
        const QStringList fields = line.split(u' ');
        bool okW = false, okH = false, okHue = false;
        // Short lines are skipped without a message and are not counted, unlike lines with bad
        // numbers, which stop the run.
        if (fields.size() < 4) continue;
        const int width = fields[1].toInt(&okW), height = fields[2].toInt(&okH), hue = fields[3].toInt(&okHue);
        if (!okW || !okH || !okHue || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
            std::fprintf(stderr, "lumora-picgen: bad line: %s\n", qPrintable(line));
            return 1;
        }
        const QString caption = fields.mid(4).join(u' ');
        const QString path = out.filePath(fields[0]);
        const bool png = fields[0].endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
        // The format is passed explicitly, so a name with another ending or none still gets JPEG
        // data, at quality 80; -1 leaves PNG at Qt's default.
        if (!draw(width, height, hue, caption).save(path, png ? "PNG" : "JPEG", png ? -1 : 80)) {
            std::fprintf(stderr, "lumora-picgen: cannot write %s\n", qPrintable(path));
            return 1;
        }
        ++count;
    }
    std::printf("lumora-picgen: %d pictures in %s\n", count, argv[2]);
    return 0;
}
