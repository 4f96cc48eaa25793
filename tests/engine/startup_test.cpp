/*
 * Tests engine start-up and shut-down: binding the plug-in library from a folder that has none,
 * the real one, one without the exports, or a junk file, and the order in which StopEngineModules
 * tears things down. An endless render is started through the thread manager.
 * EngineShutdownObserver and the render's own log entry write into a mutex-guarded list, so the
 * test can require that the render ends before any library is freed.
 */
#include "engine/fractalthread.h"
#include "engine/startup.h"
#include "engine/threadmanager.h"
#include "kernels/pluginlink.h"
#include "tests/testpaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Written by both the test thread and the render thread, so every access takes gLogLock.
std::mutex gLogLock;
std::vector<std::string> gLog;

void logStep(const char *step)
{
    std::lock_guard<std::mutex> g(gLogLock);
    gLog.emplace_back(step);
}

// A render that runs until it is asked to stop, and notes when it ends.
class EndlessThread : public TCustomFractalThread
{
public:
    // The target comes from a static buffer because a member would not yet exist while the base is
    // being built.
    EndlessThread() : TCustomFractalThread(targetOf(image), TThreadOptions{}) {}
    static TRenderTarget targetOf(uint8_t *bits)
    {
        TRenderTarget t;
        t.Bits = bits;
        t.Width = t.Height = t.StoredWidth = t.StoredHeight = 4;
        return t;
    }
    static inline uint8_t image[4 * 4 * 3] = {};
    std::atomic<bool> running{false};

protected:
    void Compute() override
    {
        running = true;
        // Checks Terminated every millisecond, so it ends only when shut-down asks it to.
        while (!Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        logStep("render ended");
    }
};

} // namespace

TEST(EngineStartup, PluginBindingAbsentPresentAndIncomplete)
{
    QTemporaryDir empty;
    // An empty folder binds nothing and leaves the handle and the entry points null.
    EXPECT_FALSE(BindPluginLibrary(empty.path()));
    EXPECT_EQ(PluginLibraryHandle, nullptr);
    EXPECT_EQ(PluginFormulaProc.load(), nullptr);

    ASSERT_TRUE(BindPluginLibrary(MV_BIN_DIR));
    ASSERT_NE(PluginFormulaProc.load(), nullptr);
    ASSERT_NE(PluginTotalProc.load(), nullptr);
    EXPECT_EQ(PluginTotalProc.load()(), 36);
    // Freeing clears the entry points as well as unloading the library.
    FreePluginLibrary();
    EXPECT_EQ(PluginFormulaProc.load(), nullptr);

    // A library of that name without the exports: loaded, both entries stay empty.
    QTemporaryDir other;
    const QString stranger = QStringLiteral(MV_NOEXPORTS_LIB);
    // A library without the expected exports, copied under the plug-in's file name, still loads,
    // so binding reports success.
    ASSERT_TRUE(QFile::copy(stranger, other.filePath("vardok01.so")));
    EXPECT_TRUE(BindPluginLibrary(other.path()));
    EXPECT_EQ(PluginFormulaProc.load(), nullptr);
    EXPECT_EQ(PluginTotalProc.load(), nullptr);
    FreePluginLibrary();

    // A file that is no library at all counts as absent.
    QFile junk(empty.filePath("vardok01.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    EXPECT_FALSE(BindPluginLibrary(empty.path()));
    EXPECT_EQ(PluginLibraryHandle, nullptr);
}

TEST(EngineStartup, ShutdownStopsRendersBeforeLibrariesAreFreed)
{
    StartEngineModules(MV_BIN_DIR);
    ASSERT_NE(ThreadManager(), nullptr);
    EXPECT_NE(PluginLibraryHandle, nullptr);
    EXPECT_FALSE(TempFolder.isEmpty());

    auto t = std::make_unique<EndlessThread>();
    EndlessThread *render = t.get();
    const int slot = ThreadManager()->StartThread(std::move(t));
    ASSERT_GE(slot, 0);
    // Waits up to about five seconds for Compute to begin, so shut-down meets a render that is
    // really running.
    for (int i = 0; i < 5000 && !render->running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(render->running);
    EXPECT_TRUE(ThreadManager()->IsRunning(slot));

    {
        std::lock_guard<std::mutex> g(gLogLock); // the render thread may log meanwhile
        gLog.clear();
    }
    // The observer is set only around StopEngineModules, so the log holds just the shut-down steps
    // and the render's own end.
    EngineShutdownObserver = logStep;
    StopEngineModules();
    EngineShutdownObserver = nullptr;
    std::lock_guard<std::mutex> g(gLogLock);
    // The render must end before "renders stopped", and both libraries must be freed before the
    // thread manager.
    EXPECT_EQ(gLog, (std::vector<std::string>{"render ended", "renders stopped",
                                              "formula libraries freed", "plug-in library freed",
                                              "thread manager freed"}));
    EXPECT_EQ(ThreadManager(), nullptr);
    EXPECT_EQ(PluginLibraryHandle, nullptr);
}
