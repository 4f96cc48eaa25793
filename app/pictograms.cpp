#include "app/pictograms.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>

namespace {

const QString kResourceFolder = QStringLiteral(":/pictograms/");

// Draws one of the program's SVG pictograms. The file is read when the picture is first drawn,
// not when the command is made: most commands sit in menus that may never open, and reading
// every picture up front was the larger part of the main window's start. The drawing is read
// once and shared by the copies Qt makes of the icon; every size and mode drawn is cached.
class TPictogramEngine : public QIconEngine
{
public:
    explicit TPictogramEngine(const QString &file) : drawing_(std::make_shared<TDrawing>(file)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        QSize size = rect.size();
        if (painter->device())
            size *= painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(size, mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        QSize natural = drawing_->Renderer().defaultSize();
        if (natural.isEmpty())
            return size;
        natural.scale(size, Qt::KeepAspectRatio);
        return natural;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize drawn = actualSize(size, mode, state);
        if (drawn.isEmpty())
            return QPixmap();
        const QString cacheKey = QStringLiteral("mvpict:%1:%2x%3:%4")
                                     .arg(drawing_->file)
                                     .arg(drawn.width())
                                     .arg(drawn.height())
                                     .arg(int(mode));
        QPixmap result;
        if (QPixmapCache::find(cacheKey, &result))
            return result;
        QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            drawing_->Renderer().render(&p);
        }
        result = QPixmap::fromImage(image);
        // Disabled and selected pictures come from the style, as for every other icon.
        if (mode != QIcon::Normal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, result, &option);
            if (!generated.isNull())
                result = generated;
        }
        QPixmapCache::insert(cacheKey, result);
        return result;
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap result = pixmap(size, mode, state);
        result.setDevicePixelRatio(scale);
        return result;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }
    QString key() const override { return QStringLiteral("mvpictogram"); }
    QIconEngine *clone() const override { return new TPictogramEngine(*this); }
    bool isNull() override { return false; }

private:
    struct TDrawing
    {
        explicit TDrawing(const QString &f) : file(f) {}
        QSvgRenderer &Renderer()
        {
            if (!renderer)
                renderer = std::make_unique<QSvgRenderer>(file);
            return *renderer;
        }
        QString file;
        std::unique_ptr<QSvgRenderer> renderer;
    };
    std::shared_ptr<TDrawing> drawing_;
};

QIcon OwnPictogram(const QString &name)
{
    const QString file = kResourceFolder + name + QStringLiteral(".svg");
    if (!QFile::exists(file))
        return QIcon();
    return QIcon(new TPictogramEngine(file));
}

// Desktops without an icon theme of their own (or with one lacking a name) get the standard
// pictures of the theme the program installs.
void UseFallbackTheme()
{
    static const bool done = [] {
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)done;
}

} // namespace

QIcon Pictogram(const QString &name)
{
    const QIcon own = OwnPictogram(name);
    if (name.startsWith(QLatin1String("mv-")))
        return own;
    UseFallbackTheme();
    return QIcon::fromTheme(name, own);
}

QStringList PictogramNames()
{
    QStringList names;
    for (const QString &file : QDir(kResourceFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        names << file.chopped(4);
    return names;
}
