// MVParser: the expression converter. One copy runs per user; starting it
// again brings the running window to the front.
#include "converter/converterlink.h"
#include "converter/frmmain.h"

#include <QApplication>
#include <clocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("MVParser"));
    // The window decides when the program ends (it may stay hidden while the
    // clipboard still holds its text).
    QApplication::setQuitOnLastWindowClosed(false);

    if (RaiseRunningConverter())
        return 0;

    TConverterServer server;
    server.Listen();  // without it the converter still works, only unreachable

    TfrmMain frmMain;
    QObject::connect(&server, &TConverterServer::raiseRequested, &frmMain, &TfrmMain::BringToFront);
    frmMain.show();
    return app.exec();
}
