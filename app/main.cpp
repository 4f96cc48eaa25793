/*
 * Starts the application with an empty main window and runs its event loop.
 */
#include <QApplication>
#include <QMainWindow>
#include <clocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // This comes after QApplication adopts the user's locale, so C number conversion keeps a dot.
    setlocale(LC_NUMERIC, "C");
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Morvelle"));
    w.resize(800, 600);
    w.show();
    return app.exec();
}
