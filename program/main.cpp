// mv: the studio's entry routine. A second start hands its file to the running instance and
// ends; the first start brings up the engine, registers every folder's modules (window kinds,
// tools, services) and runs the main window's event loop.
//
// Each source folder offers one registration routine for its modules; a folder built on top
// of app/ (kinds/, production/) adds its call below, in folder order.
#include "app/appmodules.h"
#include "app/hintwindow.h"
#include "app/mvmainform.h"
#include "app/prompts.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/singleinstance.h"
#include "engine/startup.h"
#include "kinds/kindsmodules.h"
#include "production/productionmodules.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <clocale>
#include <exception>
#include <memory>

namespace {

// Exceptions never cross the event dispatch: whatever a handler let through ends here and is
// shown in the standard error box.
class TMVApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const SilentAbort &) {
        } catch (const std::exception &e) {
            ShowError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ShowError(QStringLiteral("Unknown error."));
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // A running instance takes the file and comes to the front; this process then ends. One
    // that is closing or hidden refuses, and this process starts on its own.
    {
        QStringList args;
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        const HandOffResult handOff = HandOffToRunningInstance(args, QDir::currentPath());
        if (handOff == HandOffResult::HandedOver || handOff == HandOffResult::NoAnswer)
            return 0;
    }

    TMVApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Morvelle"));
    InstallWidgetPrompts();
    // The window messages keep their numbers; a number that cannot be had is a fault the
    // program cannot run with.
    if (!InitWindowMessages()) {
        QMessageBox::critical(nullptr, QStringLiteral("Morvelle"),
                              QStringLiteral("Morvelle cannot start: its window message numbers could not be "
                                             "registered."));
        return 1;
    }
    InstallHintWindow();
    StartEngineModules(QCoreApplication::applicationDirPath());
    // Every folder's modules, explicitly and in one place.
    RegisterAppModules();
    RegisterKindsModules();
    RegisterProductionModules();

    int result = 0;
    {
        TInstanceServer server;
        auto mainForm = std::make_unique<TMVMainForm>();
        mainForm->AttachInstanceServer(&server);
        mainForm->show();
        // Another start may have won the race for the socket; this one still runs.
        server.Listen();
        // Closing the main window ends the event loop.
        result = app.exec();
        mainForm.reset();
    }
    StopEngineModules();
    return result;
}
