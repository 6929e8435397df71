// Writes enhanced metafiles through libEMF (the library that makes them with the drawing
// calls of the original system), one file per drawing, for the player's tests: what a
// real producer writes must land where its calls said.
//
// Usage: emf_libemf_writer FOLDER   (writes FOLDER/<name>.emf; exit status 0 when all were
// written)
//
// Every picture is 200 x 160 millimetres; an anisotropic mapping makes it 200 x 160 logical
// units (the tests import it at 200 x 160 pixels, one unit a pixel), except where a drawing
// uses a mapping of its own.
#include <libEMF/emf.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

bool Write(const std::string& Folder, const std::string& Name, const std::function<void(HDC)>& Draw) {
    const std::string path = Folder + "/" + Name + ".emf";
    const RECT frame = {0, 0, 20000, 16000}; // hundredths of a millimetre
    HDC dc = CreateEnhMetaFileA(0, path.c_str(), &frame, nullptr);
    if (dc == 0)
        return false;
    // One logical unit a millimetre of the frame.
    const int pxW = GetDeviceCaps(dc, HORZRES), mmW = GetDeviceCaps(dc, HORZSIZE);
    const int pxH = GetDeviceCaps(dc, VERTRES), mmH = GetDeviceCaps(dc, VERTSIZE);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 200, 160, nullptr);
    SetViewportExtEx(dc, (200 * pxW + mmW / 2) / mmW, (160 * pxH + mmH / 2) / mmH, nullptr);
    Draw(dc);
    HENHMETAFILE mf = CloseEnhMetaFile(dc);
    if (mf == 0)
        return false;
    DeleteEnhMetaFile(mf);
    return true;
}

void RedFill(HDC dc) {
    SelectObject(dc, CreateSolidBrush(RGB(255, 0, 0)));
    SelectObject(dc, GetStockObject(NULL_PEN));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: emf_libemf_writer FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    ok &= Write(dir, "shapes", [](HDC dc) {
        RedFill(dc);
        Rectangle(dc, 20, 20, 90, 70);
        Ellipse(dc, 110, 30, 180, 100);
    });
    for (int mode : {ALTERNATE, WINDING})
        ok &= Write(dir, mode == ALTERNATE ? "alternate" : "winding", [mode](HDC dc) {
            RedFill(dc);
            SetPolyFillMode(dc, mode);
            const POINT pts[] = {{20, 20}, {140, 20}, {140, 140}, {20, 140},
                                 {60, 60}, {100, 60}, {100, 100}, {60, 100}};
            const INT counts[] = {4, 4};
            PolyPolygon(dc, pts, counts, 2);
        });
    ok &= Write(dir, "himetric", [](HDC dc) {
        RedFill(dc);
        SetMapMode(dc, MM_HIMETRIC); // a hundredth of a millimetre, y up
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        Rectangle(dc, 2000, -2000, 10000, -6000);
    });
    ok &= Write(dir, "world transform", [](HDC dc) {
        RedFill(dc);
        XFORM x = {2, 0, 0, 2, 10, 0};
        SetWorldTransform(dc, &x);
        Rectangle(dc, 10, 10, 40, 30);
    });
    ok &= Write(dir, "path of lines", [](HDC dc) {
        RedFill(dc);
        BeginPath(dc);
        MoveToEx(dc, 30, 20, nullptr);
        LineTo(dc, 150, 20);
        LineTo(dc, 150, 120);
        LineTo(dc, 30, 120);
        CloseFigure(dc);
        EndPath(dc);
        FillPath(dc);
    });
    ok &= Write(dir, "dashed pen", [](HDC dc) {
        LOGBRUSH lb = {BS_SOLID, RGB(0, 0, 255), 0};
        SelectObject(dc, ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 4, &lb, 0, nullptr));
        MoveToEx(dc, 10, 40, nullptr);
        LineTo(dc, 190, 40);
    });
    ok &= Write(dir, "hatch", [](HDC dc) {
        LOGBRUSH lb = {BS_HATCHED, RGB(255, 0, 0), HS_VERTICAL};
        SelectObject(dc, CreateBrushIndirect(&lb));
        SelectObject(dc, GetStockObject(NULL_PEN));
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(0, 255, 0));
        Rectangle(dc, 20, 20, 180, 140);
    });
    ok &= Write(dir, "arc", [](HDC dc) {
        SelectObject(dc, CreatePen(PS_SOLID, 3, RGB(0, 0, 255)));
        Arc(dc, 40, 20, 160, 140, 160, 80, 40, 80);
    });
    ok &= Write(dir, "text", [](HDC dc) {
        const std::u16string face = u"DejaVu Sans";
        SelectObject(dc, CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                     reinterpret_cast<LPCWSTR>(face.c_str())));
        SetTextColor(dc, RGB(255, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_TOP | TA_LEFT);
        const std::u16string text = u"Hello";
        ExtTextOutW(dc, 20, 40, 0, nullptr, reinterpret_cast<LPCWSTR>(text.c_str()),
                    static_cast<UINT>(text.size()), nullptr);
    });
    return ok ? 0 : 1;
}
