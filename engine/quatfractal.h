#pragma once
// TQuatFractal: the document of a quaternion Julia fractal - a three-dimensional slice of a
// four-dimensional Julia set, seen by a camera, lit by up to four lights and rendered by ray
// marching (TQuatThread). Its own parameters live in one block (TQuatBlock) that is copied,
// streamed and handed to the quaternion kernels as it is. Spot files carry the extension
// "fr4" and a [Quaternion] section.
//
// The view has its own meaning here: ViewX and ViewY shift the camera sideways and vertically,
// ViewW is both the width of the visible window and the camera's distance in front of the
// object.
#include "engine/basefractal.h"
#include "kernels/quatkernels.h"

struct TQuatRenderJob;

class TQuatFractal : public TBaseFractal
{
public:
    explicit TQuatFractal(IPaintPanel *panel);
    ~TQuatFractal() override;

    TQuatKernel Kernel = nullptr; // the kernel of the current formula (goes with Block.Number)
    TQuatBlock Block;             // the quaternion parameters

    int32_t GetNumber() const override { return Block.Number; }
    // Nothing when the number is unchanged; else stores it and takes its kernel (a number
    // without a table record keeps the kernel as it was).
    void SetNumber(int32_t number) override;
    void SaveToIni(IniFile &ini) override;
    // The base keys and the [Quaternion] keys (all read before anything changes; a value that
    // is not a number throws), then [Fractal] Number applied with the view through SetView.
    void LoadFromIni(const IniFile &ini) override;
    void SetParamByIndex(int32_t code, const QVariant &value) override;
    void Assign(const TCustomFractal &source) override;
    // The kept colours again through levels and texture, without a new render.
    void Recolor() override;
    // Stops, sets the formula; without a kernel nothing more. Else the view (W also as the home
    // view's X) and Calculate.
    void SetView(int32_t number, long double x, long double y, long double w) override;
    // Rx += a, Ry += b, each brought back inside -360..360 by one turn; Calculate.
    void Rotate(float a, float b) override;
    void Calculate() override;
    // Renders that a spot-file load asks for start once, at its end, after the user formula's
    // text was read.
    void LoadFromFile(const QString &fileName) override;
    void SaveToStream(BinWriter &stream) override;

    // Reads only the light keys of a spot file (positions, switches, intensities, colours,
    // merge mode and alpha). A value that is not a number throws and changes nothing.
    void LoadLightsFromIni(const IniFile &ini);

    // The job a render of this document starts with. Writes the light exponents, the
    // inversion flag and a Bailout raised to 1 into the document first.
    void FillJob(TQuatRenderJob &job);

protected:
    void SetQuatUserEntry(void *entry) override;
    void ReadClassStreamPart(BinReader &stream, bool apply) override;

private:
    struct LightKeys;
    static TCustomFractalThread *MakeThread(TCustomFractal *document);
    bool deferCalculate_ = false;
    bool calculateAsked_ = false;
};

// Registers TQuatFractal as the class of ".fr4" spot files (also done when the program
// starts; calling it again is harmless).
void RegisterQuaternionDocuments();
