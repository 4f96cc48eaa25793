#pragma once
// Test doubles for fractal window tests: a document without a render thread, a window kind
// around it, and (tests/support/recordinghost.h) a host that records what the window tells
// the main window.
#include "app/customfractalform.h"
#include "app/fractalformhost.h"
#include "engine/customfractal.h"
#include "tests/support/recordinghost.h"

#include <vector>

// A document whose "render" paints the image at once in one colour. Its state for the undo
// tests is the base stream (Comment, view). SaveToFile writes a small ini file and can be told
// to fail.
class TTestFractal : public TCustomFractal
{
public:
    explicit TTestFractal(IPaintPanel *panel);
    ~TTestFractal() override;

    int32_t GetNumber() const override { return number; }
    void SetNumber(int32_t n) override { number = n; }
    int32_t GetMaxIter() const override { return maxIter; }
    void SetMaxIter(int32_t m) override { maxIter = m; }
    void SetParamByIndex(int32_t, const QVariant &) override {}
    void Recolor() override { ++recolors; }
    void SetView(int32_t, long double x, long double y, long double w) override;
    void SetCoords(long double x, long double y, long double w) override;
    void PixelToPoint(long double px, long double py, long double &re, long double &im) const override;
    void Pan(long double, long double) override {}
    void Calculate() override;
    void SaveToFile(const QString &fileName, int32_t width, int32_t height) override;
    void LoadFromFile(const QString &) override {}

    int32_t number = 0;
    int32_t maxIter = 200;
    int recolors = 0;
    int saves = 0;
    bool failSave = false;
    TBGR colour{0, 0, 255};
};

class TTestForm : public TCustomFractalForm
{
public:
    using TCustomFractalForm::TCustomFractalForm;
    TTestFractal *Doc() const { return static_cast<TTestFractal *>(Fractal.get()); }
    std::vector<int> changes; // UM_CHANGED deliveries, by undo position at the time

protected:
    void FormCreate() override;
    void CreateDocument() override;
    bool HandleMessage(UmEvent &m) override;
};
