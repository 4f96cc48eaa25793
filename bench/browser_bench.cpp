// The file browser's selection brought back after a refresh (or a cancelled delete) in folders
// of 100, 1 000 and 10 000 files, with every file selected and with every other one (as many
// ranges as files), beside a plain loop doing the same work: the paths looked up by name, the
// same ranges given to a bare selection model, and the selected files' sizes added up.
// Both should grow in step with the number of files.
#include "app/browserform.h"
#include "app/profilefolder.h"
#include "engine/messages.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// A folder of n spots, read by a browser panel.
struct Folder
{
    explicit Folder(int n)
    {
        for (int i = 0; i < n; ++i) {
            const QString path = dir.filePath(QStringLiteral("spot%1.frs").arg(i, 5, 10, QLatin1Char('0')));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("[Fractal]\n");
            paths << path;
        }
        ProfileFolder = dir.filePath(QStringLiteral("profile")) + QLatin1Char('/');
        form = std::make_unique<TBrowserForm>(nullptr);
        QEventLoop reading;
        QObject::connect(form->Model, &QFileSystemModel::directoryLoaded, &reading, &QEventLoop::quit);
        QTimer::singleShot(120000, &reading, &QEventLoop::quit);
        form->SetFolder(dir.path());
        reading.exec();
    }
    QStringList Picked(int stride) const
    {
        QStringList out;
        for (qsizetype i = 0; i < paths.size(); i += stride)
            out << paths[i];
        return out;
    }
    QTemporaryDir dir;
    QStringList paths;
    std::unique_ptr<TBrowserForm> form;
};

// The panels go before the application does.
std::map<int, std::unique_ptr<Folder>> &Folders()
{
    static std::map<int, std::unique_ptr<Folder>> folders;
    return folders;
}

Folder &FolderOf(int n)
{
    auto &f = Folders()[n];
    if (!f)
        f = std::make_unique<Folder>(n);
    return *f;
}

void BM_RestoreSelection(benchmark::State &state)
{
    Folder &f = FolderOf(static_cast<int>(state.range(0)));
    const QStringList picked = f.Picked(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        f.form->SelectPaths(picked);
        benchmark::DoNotOptimize(f.form->StatusSelected->text().size());
    }
    if (f.form->SelectedPaths().size() != picked.size())
        state.SkipWithError("not every path was selected");
    state.SetItemsProcessed(state.iterations() * picked.size());
}
BENCHMARK(BM_RestoreSelection)
    ->ArgsProduct({{100, 1000, 10000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReferenceLoop(benchmark::State &state)
{
    Folder &f = FolderOf(static_cast<int>(state.range(0)));
    const QStringList picked = f.Picked(static_cast<int>(state.range(1)));
    QFileSystemModel *model = f.form->Model;
    const QModelIndex root = f.form->Report->rootIndex();
    QItemSelectionModel bare(model);
    for (auto _ : state) {
        QHash<QString, int> wanted;
        for (const QString &p : picked)
            wanted.insert(QFileInfo(p).fileName(), 0);
        QItemSelection selection;
        const int rows = model->rowCount(root);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex i = model->index(row, 0, root);
            if (wanted.contains(model->fileName(i)))
                selection.append(QItemSelectionRange(i, model->index(row, 4, root)));
        }
        bare.select(selection, QItemSelectionModel::ClearAndSelect);
        qint64 bytes = 0;
        for (const QString &p : picked)
            bytes += QFileInfo(p).size();
        benchmark::DoNotOptimize(bytes);
        bare.clearSelection();
    }
    state.SetItemsProcessed(state.iterations() * picked.size());
}
BENCHMARK(BM_ReferenceLoop)->ArgsProduct({{100, 1000, 10000}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InitWindowMessages();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Folders().clear();
    return 0;
}
