// The contact sheet of the pictograms (scripts/pictogram_sheet.sh): each at 16, 24 and 32 px,
// on a light and on a dark ground, with its name.
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QImage>
#include <QDir>
#include <QFont>
// Draws every .svg in the folder argv[1] at 16, 24 and 32 px into a grid of cells 200 x 44 px, six
// to a row, and saves the sheet as argv[2].
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QDir dir(argv[1]);
    QStringList files = dir.entryList({"*.svg"}, QDir::Files, QDir::Name);
    int cols = 6, cellw = 200, cellh = 44;
    // Rows are rounded up, so 13 files need 3 rows. The image is twice that tall, with the second
    // copy of the grid below the first.
    int rows = (files.size() + cols - 1) / cols;
    QImage img(cols * cellw, rows * cellh * 2, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f = p.font(); f.setPixelSize(9); p.setFont(f);
    for (int half = 0; half < 2; ++half) {
        // The second pass paints its half dark and writes the names in white.
        if (half) p.fillRect(0, rows * cellh, img.width(), rows * cellh, QColor(40, 44, 52));
        for (int i = 0; i < files.size(); ++i) {
            int x = (i % cols) * cellw, y = half * rows * cellh + (i / cols) * cellh;
            QIcon icon(dir.filePath(files[i]));
            p.drawPixmap(x + 2, y + 14, icon.pixmap(16, 16));
            p.drawPixmap(x + 22, y + 6, icon.pixmap(24, 24));
            p.drawPixmap(x + 50, y + 2, icon.pixmap(32, 32));
            p.setPen(half ? Qt::white : Qt::black);
            // chopped(4) drops the ".svg" ending.
            p.drawText(x + 86, y + 24, files[i].chopped(4));
        }
    }
    p.end();
    img.save(argv[2]);
}
