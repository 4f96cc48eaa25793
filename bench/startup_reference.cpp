// The yardstick of scripts/startup_bench.sh: a bare Qt Widgets main window with a menu bar,
// a toolbar and a status bar, shown as the program shows its own.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Startup reference"));
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"), &app, &QApplication::quit);
    window.addToolBar(QStringLiteral("File"))->addAction(QStringLiteral("Open"));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.resize(540, 440);
    window.show();
    return app.exec();
}
