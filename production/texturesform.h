#pragma once
// The texture toolkit of a fractal window: loads a texture from a picture file, the texture
// library or the generator, clears it, sets its opacity, merge mode, infinity-only flag and
// shift (also by dragging the preview), and brings every change onto the image at once.
#include <QImage>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class TCustomFractal;
class TCustomFractalForm;
class TTexturePreview;

// The message the toolkit answers (wParam = a document): the preview of that document's
// texture is emptied; the texture itself is not touched.
enum TTexturesMessage : int { UM_TEXTURE_CLEARED = 1895 };

// How a texture change reaches the image: by rendering, by recolouring from the kept float
// data, or not yet (pending until "preview" is checked).
enum class TTextureApply { Calculate, Recolor, Pending };
TTextureApply TextureApplyAction(bool keepsFloatData, bool previewChecked);

// A dragged shift brought into -size..size by adding or subtracting size as often as needed;
// 0 for a size below 1.
int WrapTextureShift(int shift, int size);

// Reads a picture by its upper-cased name: ".GIF" with the GIF reader, else ".JP" with the
// JPEG reader, else ".PNG" with the PNG reader, else as a Windows bitmap. A 24-bit image
// (Format_RGB888); throws std::runtime_error with the reader's message when it cannot be read.
QImage ReadTexturePicture(const QString &fileName);

// Where "Save texture to "MV_tex.bmp"" writes: the profile folder.
QString TextureSaveFile();

class TTexturesForm : public QWidget
{
public:
    // The toolkit of a fractal window's document, captioned "Textures toolkit: " + its name.
    static TTexturesForm *CreateForFractal(TCustomFractalForm *owner, TCustomFractal *document);
    TTexturesForm(TCustomFractalForm *owner, TCustomFractal *document);
    ~TTexturesForm() override;

    // The commands.
    void Load();                         // "Load": the picture dialog, then LoadPicture
    void LoadPicture(const QString &fileName);
    void Library();                      // "Library": the texture library dialog
    void Clear();                        // "Clear"
    void Save();                         // "Save texture to "MV_tex.bmp""
    void ApplyTexture();                 // every change ends here
    void SetPreviewChecked(bool checked); // the "preview" box

    bool Pending() const { return pending_; }

    QSpinBox *Alpha = nullptr, *ShiftX = nullptr, *ShiftY = nullptr;
    QComboBox *MergeMode = nullptr;
    QCheckBox *InfinityOnly = nullptr, *PreviewBox = nullptr;
    QLabel *PreviewLabel = nullptr;
    QPushButton *LibraryButton = nullptr, *LoadButton = nullptr, *ClearButton = nullptr, *CloseButton = nullptr;
    TTexturePreview *Preview = nullptr;
    QMenu *PreviewMenu = nullptr;
    QAction *OpenLibraryItem = nullptr;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    TCustomFractal *Doc() const;
    void BuildWindow();
    void TakeTexture(const QImage &picture); // steps 1 to 4 of loading
    void SetShiftFields(int xRange, int yRange, int x, int y);
    void ShowSizeHint();
    void UpdatePreviewBox();
    void MousePress(QMouseEvent *event);
    void MouseMove(QMouseEvent *event);
    void MouseRelease(QMouseEvent *event);

    QPointer<TCustomFractalForm> owner_;
    TCustomFractal *document_;
    bool pending_ = false;
    bool loading_ = false; // controls being filled: their change signals apply nothing
    bool closed_ = false;
    QString lastFolder_;
};

// Plugs the texture toolkit into the fractal windows and the filters dialog into their
// filters command.
void RegisterTextureTools();
