// Image transfers of the scanner engine: one image into the run's bitmap, or image after image
// to the run's callback, natively (a packed device-independent bitmap), through memory strips
// or through a file the source writes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "rsdefs.h"
#include "rsdibhelpers.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rstwain.h"
#include "rsxbitmaps.h"

namespace rs {

using namespace twain;

namespace {

// A source may not ask for more than this per strip buffer (it asks; it does not get
// whatever it likes).
constexpr uint32_t kTwainMaxStripBuffer = 64u << 20;
// Nor may it announce a page of more samples than this.
constexpr int64_t kTwainMaxPageBytes = int64_t(4) << 30;
// Strips in a row that write nothing end a transfer: a source that keeps answering with empty
// strips would otherwise be asked for ever.
constexpr int32_t kTwainMaxEmptyStrips = 1000;

// The standard sends resolutions as 16.16 fixed-point numbers; the fraction is rounded away
// because page parameters and callbacks take whole dots per inch.
int32_t Dpi(TW_FIX32 V) {
    return static_cast<int32_t>(Round(Fix32ToDouble(V)));
}

// Picks the bitmap format for a source depth. One bit stays rs1g in either mode. Without Native
// every other depth becomes rs24RGB, so an 8-bit grey page is widened; with Native, 8, 16 and 48
// bits keep their own format and the rest, such as 4 or 24, fall to rs24RGB.
TRSPixelFormat FormatOf(int32_t Bits, bool Native) {
    using F = TRSPixelFormat;
    if (Bits == 1)
        return F::rs1g;
    if (!Native)
        return F::rs24RGB;
    switch (Bits) {
    case 8:
        return F::rs8g;
    case 16:
        return F::rs16g;
    case 48:
        return F::rs48RGB;
    default:
        return F::rs24RGB;
    }
}

struct TStoredStrip {
    TW_IMAGEMEMXFER Xfer;
    std::vector<uint8_t> Mem;
};

// The memory block strips arrive in.
struct TXferBuffer {
    std::vector<uint8_t> Block;
    uint32_t Preferred = 0;

    // Takes the larger of Preferred and Requested, with the cap holding back only the source's
    // preference. With Requested at 64 KiB, a Preferred of 1 MiB gives 1 MiB and a Preferred of
    // 128 MiB gives 64 MiB. Running out of memory is answered with false instead of an exception,
    // so the caller can end the transfer through the engine's state.
    bool Alloc(tgrec& grec, uint32_t Requested, bool Multi) {
        const uint32_t size =
            std::min(std::max(Preferred, Requested), std::max(Requested, kTwainMaxStripBuffer));
        TwainLog(grec, TwainPrintf(Multi ? "AllocXFerBuffer : bufsize = %u, actual = %u"
                                         : "AllocXFerBuffer: bufsize = %u, "
                                           "actual = %u",
                                   Requested, size));
        try {
            Block.assign(size, 0);
        } catch (const std::bad_alloc&) {
            TwainLog(grec, "AllocXFerBuffer : failed!");
            return false;
        }
        return true;
    }
    // Must run before each strip request, because the source writes its answers into the same
    // record. The flags say that the application owns the memory and that TheMem is a plain
    // pointer, not a handle.
    void Prepare(TW_IMAGEMEMXFER& M) const {
        M = TW_IMAGEMEMXFER();
        M.Compression = TWON_DONTCARE16;
        // Fields the source leaves alone keep this "don't care" value, which is how
        // BufferedTransfer recognises a strip whose Rows was not filled in.
        M.BytesPerRow = M.Columns = M.Rows = M.XOffset = M.YOffset = M.BytesWritten = TWON_DONTCARE32;
        M.Memory.Length = static_cast<uint32_t>(Block.size());
        M.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        M.Memory.TheMem = Block.data();
    }
};

bool CopyBuffer(tgrec& grec, TRSBitmap& Bitmap, const TW_IMAGEINFO& Info, const TW_IMAGEMEMXFER& M) {
    TwainLog(
        grec,
        TwainPrintf(
            "CopyBuffer : Comp=%d BytesPerRow=%u Cols=%u Rows=%u XOff=%u YOff=%u BytesWrt=%u BitsPerPx=%u",
            M.Compression, M.BytesPerRow, M.Columns, M.Rows, M.XOffset, M.YOffset, M.BytesWritten,
            static_cast<uint32_t>(Info.BitsPerPixel)));
    // ReceivedRect goes along with each strip of the page; FixBitmapSize later crops by it, so it
    // has to be reset before the first strip of an image.
    const bool ok = TwainCopyBuffer(Bitmap, Info.BitsPerPixel, grec.NativePixelFormat, M, grec.ReceivedRect);
    TwainLog(grec, ok ? "CopyBuffer : Ok" : "CopyBuffer : nothing written");
    return ok;
}

void FixBitmapSize(tgrec& grec, TRSBitmap* Bitmap) {
    const TRSTwainReceivedRect& r = grec.ReceivedRect;
    // Cropping needs the setting and a usable rectangle. Left or Top at INT_MAX, or edges in the
    // wrong order, leave the bitmap at its announced size.
    if (!Bitmap || !GetGlobalSettings()->TwainCropBufferedTransferedImage() || r.Left == INT_MAX ||
        r.Top == INT_MAX || r.Right < r.Left || r.Bottom < r.Top)
        return;
    TwainLog(grec, TwainPrintf("FixBitmapSize: %u %u %u %u", r.Left, r.Top, r.Right, r.Bottom));
    TwainFixBitmapSize(*Bitmap, r);
}

// Keeps the first error of a run: once TransferError is filled, later calls change nothing. It is
// held apart from LastErrorStr so that a batch which did deliver pages can still tell why it
// stopped.
void NoteTransferError(tgrec& grec) {
    if (grec.TWParams && grec.TWParams->TransferError.empty())
        grec.TWParams->TransferError = grec.TWParams->LastErrorStr;
}

void InvertRows(TRSBitmap& B) {
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        // Whole bytes are flipped, so any spare bits after the last pixel of a row change as well.
        for (int32_t i = 0; i < B.RowLen(); ++i)
            row[i] = static_cast<uint8_t>(~row[i]);
    }
}

// Reads the image information and prepares Bitmap; Delay when the source does not know the
// size yet.
bool ImageInfo(tgrec& grec, bool Multi, TRSBitmap& Bitmap, TW_IMAGEINFO& Info, bool& Delay) {
    const std::string name = Multi ? "RSTW_XferReadyMulti.ImageInfo" : "RSTW_XferReady.ImageInfo";
    TwainLog(grec, name);
    Delay = false;
    Info = TW_IMAGEINFO();
    if (!RSTW_DS(grec, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &Info)) {
        RSTW_AbortAllPendingXfers(grec);
        TwainLog(grec, name + " : not available!");
        return false;
    }
    // Strips are handled only for chunky, uncompressed black and white, grey or RGB data. Anything
    // else is switched to native transfer, and since the mode is stored in grec, callers must read
    // TransferMode after this call, not before it.
    if (grec.TransferMode != TRSTwainTransferMode::tmFile &&
        (Info.PixelType > TWPT_RGB || Info.Planar != 0 || Info.Compression != 0))
        grec.TransferMode = TRSTwainTransferMode::tmNative;
    // Only the single-image run is described here. A batch fills its parameters in
    // RSTW_XferReadyMulti, after the callback has had the chance to supply another object.
    if (!Multi && grec.IOParams)
        TwainFillPageParams(grec.IOParams, Info.BitsPerPixel, Dpi(Info.XResolution), Dpi(Info.YResolution),
                            Info.ImageWidth, Info.ImageLength, nullptr);
    // A negative size means the source learns it only while scanning. The call still succeeds, but
    // Bitmap has not been allocated, so strips must be stored and this function asked again after
    // the transfer.
    if (Info.ImageWidth < 0 || Info.ImageLength < 0) {
        Delay = true;
        return true;
    }
    const TRSPixelFormat f = FormatOf(Info.BitsPerPixel, grec.NativePixelFormat);
    // The size is judged at 6 bytes per pixel, the 48-bit worst case, whatever the real depth. A
    // page of 20000 x 30000 counts as 3.6 billion bytes and passes the 4 GiB limit; 30000 x 30000
    // counts as 5.4 billion and is refused.
    const int64_t bytes = int64_t(Info.ImageWidth) * Info.ImageLength * 6;
    if (Info.ImageWidth == 0 || Info.ImageLength == 0 || bytes > kTwainMaxPageBytes) {
        RSTW_AbortAllPendingXfers(grec);
        return false;
    }
    try {
        // A bitmap that already has the right size and format keeps its memory; allocation can
        // throw, which is turned into a failed call below.
        if (Bitmap.Width() != Info.ImageWidth || Bitmap.Height() != Info.ImageLength ||
            Bitmap.PixelFormat() != f)
            Bitmap.Allocate(Info.ImageWidth, Info.ImageLength, f);
    } catch (const std::exception&) {
        TwainLog(grec, name + " : exception!");
        RSTW_AbortAllPendingXfers(grec);
        TwainLog(grec, name + " : end");
        return false;
    }
    TwainLog(grec, name + " : end");
    return true;
}

// Progress of a strip: only when the page's height is known.
bool ReportProgress(tgrec& grec, double per1, const TW_IMAGEMEMXFER& M, int32_t& Last, bool OnlyChanges) {
    if (!grec.Progress)
        return false;
    if (per1 > 0) {
        // The end of the strip gives the percentage. For a page of 2000 rows per1 is 0.05, so a
        // strip at offset 900 with 100 rows reports 50. In a batch the offset has already been
        // made relative to the page's first strip.
        const int32_t p = static_cast<int32_t>((double(M.YOffset) + M.Rows) * per1);
        // A batch reports only when the whole percentage moves; a single image reports after each
        // strip, even if the number is the same.
        if ((!OnlyChanges || p != Last) && grec.Progress->OnProgress)
            grec.Progress->OnProgress(grec.Progress->Sender, p);
        Last = p;
    }
    return grec.Progress->Aborting && *grec.Progress->Aborting;
}

// One image through memory strips into Bitmap. Answers the last return code.
void BufferedTransfer(tgrec& grec, bool Multi, TRSBitmap& Bitmap, TW_IMAGEINFO& Info, bool Delay,
                      std::string* Caption) {
    const std::string pfx = Multi ? "RSTW_XferReadyMulti : " : "RSTW_XferReady : ";
    TwainLog(grec, pfx + "buffered transfer mode");
    // Filled only when Delay is set; otherwise strips go straight into Bitmap.
    std::vector<TStoredStrip> stored;
    TW_SETUPMEMXFER setup;
    TwainLog(grec, pfx + (RSTW_DS(grec, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup)
                              ? "DAT_SETUPMEMXFER Ok"
                              : "DAT_SETUPMEMXFER FAILED!"));
    TXferBuffer buf;
    buf.Preferred = setup.Preferred;
    if (!buf.Alloc(grec, GetGlobalSettings()->TwainTransferBufferSize(), Multi)) {
        // State 6 of the standard is "transfer ready": the image is announced but not begun, so
        // the caller still has to drop it.
        grec.nState = 6;
        grec.fAborting = true;
        return;
    }
    // Mended: a page of undefined height has no percentage (100 / -1 went backwards).
    const double per1 = grec.Progress && Info.ImageLength > 0 ? 100.0 / Info.ImageLength : 0;
    // The rectangle collects one image only; leftovers from the page before would spoil the crop.
    grec.ReceivedRect = TRSTwainReceivedRect();
    bool firstStrip = true;
    uint32_t firstY = 0;
    int32_t last = -1, empty = 0;
    bool reallocated = false;
    for (;;) {
        TW_IMAGEMEMXFER m;
        buf.Prepare(m);
        RSTW_DS(grec, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &m);
        TwainLog(grec, Multi ? TwainPrintf("RSTW_XferReadyMulti : rc = %u", grec.rc)
                             : pfx + (grec.rc == TWRC_SUCCESS || grec.rc == TWRC_XFERDONE
                                          ? "DAT_IMAGEMEMXFER Ok"
                                          : "DAT_IMAGEMEMXFER FAILED! (image terminated?)"));
        // A copy, because a jam is turned into a cancel below by changing rc alone. The difference
        // between rc and grec.rc later tells such a jam from a real cancel.
        uint16_t rc = grec.rc;
        uint16_t cc = 0;
        // A condition code belongs to the failure just returned, so it is fetched before any other
        // request is sent. After a driver exception the source is not asked at all.
        if (rc == TWRC_FAILURE && !grec.driverException) {
            cc = GetConditionCode(grec);
            if (Multi)
                TwainLog(grec, TwainPrintf("RSTW_XferReadyMulti : condCode = %u", cc));
            // Some sources accept only their preferred buffer size. If the setting asked for 1 MiB
            // and the source prefers 64 KiB, the first block is 1 MiB; a "bad value" answer then
            // leads to one retry with 64 KiB. The reallocated flag stops a second retry.
            if (cc == TWCC_BADVALUE && !reallocated && buf.Block.size() != buf.Preferred) {
                if (Multi)
                    TwainLog(grec, "RSTW_XferReadyMulti : try to realloc");
                reallocated = true;
                if (!buf.Alloc(grec, buf.Preferred, Multi))
                    break;
                continue;
            }
            // In a batch an empty feeder or a paper problem ends the run as a cancel. Left as a
            // failure it would also raise the run's Aborting flag further down.
            if (Multi && (cc == TWCC_PAPERJAM || cc == TWCC_PAPERDOUBLEFEED || cc == TWCC_NOMEDIA)) {
                TwainLog(grec, "RSTW_XferReadyMulti : cancelling");
                rc = TWRC_CANCEL;
            }
        }
        if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
            TwainLog(grec, pfx + (rc == TWRC_SUCCESS ? "TWRC_SUCCESS begin" : "TWRC_XFERDONE begin"));
            if (Multi) {
                // The page starts at row 0 of its bitmap whatever the source counts from.
                if (firstStrip)
                    firstY = m.YOffset;
                // Offsets are unsigned, so the subtraction is limited to the offset itself. With
                // firstY at 100, strips at 100 and 164 land on rows 0 and 64, while a stray strip
                // at 40 lands on row 0 instead of wrapping to a huge row number.
                m.YOffset -= std::min(firstY, m.YOffset);
            }
            firstStrip = false;
            // A strip counts as data only if the source filled in Rows and wrote bytes. One such
            // strip sets the empty counter back to zero, so only an unbroken series ends the
            // transfer.
            const bool wrote = m.Rows != 0 && m.Rows != TWON_DONTCARE32 && m.BytesWritten != 0;
            empty = wrote ? 0 : empty + 1;
            if (Delay) {
                TStoredStrip s;
                s.Xfer = m;
                // The count comes from the source, so it is held to the block's size before
                // anything is copied. A count left at "don't care" therefore stores the whole
                // block.
                const uint32_t n =
                    std::min<uint32_t>(m.BytesWritten, static_cast<uint32_t>(buf.Block.size()));
                s.Mem.assign(buf.Block.begin(), buf.Block.begin() + n);
                s.Xfer.BytesWritten = n;
                s.Xfer.Memory.Length = n;
                stored.push_back(std::move(s));
            } else {
                CopyBuffer(grec, Bitmap, Info, m);
            }
            if (rc == TWRC_XFERDONE) {
                // The caption belongs to the page just finished. It is cleared when the source has
                // none, so the previous page's caption is not handed on with this one.
                if (Multi && Caption && !GetCapabilityString(grec, *Caption, CAP_CAPTION))
                    Caption->clear();
                if (!Multi && grec.IOParams)
                    grec.IOParams->SetFileName("");
                grec.nState = 7;
                grec.transferdone = true;
                // With the transfer over, the source should now know the size. ImageInfo allocates
                // the bitmap and the stored strips are copied in arrival order. If the size is
                // still undefined, the page is given up and the run aborts.
                if (Delay) {
                    if (Multi)
                        TwainLog(grec, "RSTW_XferReadyMulti : get image info");
                    bool again = false;
                    if (ImageInfo(grec, Multi, Bitmap, Info, again) && !again) {
                        for (size_t i = 0; i < stored.size(); ++i) {
                            if (Multi)
                                TwainLog(grec, TwainPrintf("RSTW_XferReadyMulti : copy buffer %d",
                                                           static_cast<int>(i)));
                            // The recorded pointer leads to the shared block, which later strips
                            // have overwritten; this strip's own copy is used instead.
                            stored[i].Xfer.Memory.TheMem = stored[i].Mem.data();
                            CopyBuffer(grec, Bitmap, Info, stored[i].Xfer);
                        }
                    } else {
                        grec.transferdone = false;
                        grec.fAborting = true;
                    }
                    // The image is closed here for a delayed page. That takes the state from 7 to
                    // 6 or 5, which keeps RSTW_XferReadyMulti from ending the same transfer twice.
                    if (grec.nState == 7 &&
                        RSTW_DS(grec, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &grec.pendingXfers))
                        grec.nState = grec.pendingXfers.Count != 0 ? 6 : 5;
                }
                // A batch crops in RSTW_XferReadyMulti instead, after any inversion.
                if (!Multi)
                    FixBitmapSize(grec, &Bitmap);
                break;
            }
            TwainLog(grec, pfx + "TWRC_SUCCESS or TWRC_XFERDONE end");
        }
        if (rc == TWRC_FAILURE) {
            TwainLog(grec, pfx + "TWRC_FAILURE");
            NoteTransferError(grec);
            // A failed transfer falls back to state 6, whereas a cancelled one stays in state 7
            // and must still be closed with MSG_ENDXFER. The caller chooses its clean-up by this
            // number.
            grec.nState = 6;
            grec.fAborting = true;
            if (Multi && grec.Progress && grec.Progress->Aborting)
                *grec.Progress->Aborting = true;
            break;
        }
        if (rc == TWRC_CANCEL) {
            TwainLog(grec, pfx + "TWRC_CANCEL");
            // An empty feeder is the normal end of a batch and leaves no error. A plain cancel has
            // grec.rc at TWRC_CANCEL, so it is not noted either.
            if (grec.rc == TWRC_FAILURE && cc != TWCC_NOMEDIA) // a jam taken as the batch's end
                NoteTransferError(grec);
            grec.breakmodalloop = true;
            grec.nState = 7;
            grec.fAborting = true;
            break;
        }
        // A single image stops in the middle of the page when the user aborts. A batch only
        // reports progress here and finishes the page; its own loop looks at the flag before the
        // next one.
        if (ReportProgress(grec, per1, m, last, Multi) && !Multi) {
            grec.nState = 7;
            grec.fAborting = true;
            break;
        }
        if (empty >= kTwainMaxEmptyStrips) {
            TwainLog(grec, pfx + "no data");
            grec.nState = 7;
            grec.fAborting = true;
            if (grec.TWParams)
                grec.TWParams->LastErrorStr = "The scanner stopped sending data";
            break;
        }
    }
}

// Native and file mechanisms: one image into Bitmap.
void NativeOrFileTransfer(tgrec& grec, bool Multi, TRSBitmap& Bitmap, TW_IMAGEINFO& Info, bool Delay) {
    const std::string pfx = Multi ? "RSTW_XferReadyMulti : " : "RSTW_XferReady : ";
    const bool file = grec.TransferMode == TRSTwainTransferMode::tmFile;
    std::vector<uint8_t> dib;
    std::string fileName;
    if (!file) {
        TwainLog(grec, pfx + "Native transfer mode");
        RSTW_DS(grec, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    } else {
        TwainLog(grec, pfx + "File transfer mode");
        TW_SETUPFILEXFER sf;
        RSTW_DS(grec, DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &sf);
        fileName = TwainTempFileName();
        sf.FileName = fileName;
        // The source's current format is kept if it is one of these four; anything else is
        // replaced by BMP before the setup is sent back with the private file name.
        if (sf.Format != TWFF_TIFF && sf.Format != TWFF_BMP && sf.Format != TWFF_JFIF &&
            sf.Format != TWFF_PNG)
            sf.Format = TWFF_BMP;
        sf.VRefNum = 0;
        RSTW_DS(grec, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &sf);
        RSTW_DS(grec, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    }
    // Tests the answer to the latest request, so the transfer itself must stay the last call
    // before this switch.
    switch (grec.rc) {
    case TWRC_XFERDONE: {
        TwainLog(grec, pfx + "TWRC_XFERDONE");
        bool ok = true;
        bool again = false;
        // A native image carries its dimensions in its own header, so the second query serves
        // mainly to refresh Info; an answer that the size is still undefined is not treated as a
        // failure.
        if (Delay && !file)
            ok = ImageInfo(grec, Multi, Bitmap, Info, again);
        if (!file) {
            ok = ok && CopyDIBToBitmap(dib.data(), dib.size(), &Bitmap) != 0;
        } else {
            ok =
                !fileName.empty() && TwainLoadTransferFile(fileName, Bitmap, Multi ? nullptr : grec.IOParams);
            fileName.clear();
        }
        grec.nState = 7;
        grec.transferdone = ok;
        if (!ok) {
            grec.fAborting = true;
            if (grec.TWParams)
                grec.TWParams->LastErrorStr = file ? "The transferred file could not be loaded"
                                                   : "The transferred image could not be read";
        }
        break;
    }
    case TWRC_CANCEL:
        TwainLog(grec, pfx + "TWRC_CANCEL");
        grec.breakmodalloop = true;
        grec.nState = 7;
        grec.fAborting = true;
        break;
    case TWRC_FAILURE:
        TwainLog(grec, pfx + "TWRC_FAILURE");
        grec.nState = 6;
        grec.fAborting = true;
        break;
    default:
        grec.nState = 6;
        break;
    }
    // The private file given to the source goes whatever happened.
    if (!fileName.empty())
        std::remove(fileName.c_str());
}

} // namespace

// Describes one page in P; a null P is ignored. Depths 1 to 8 become one sample of that depth and
// 24 becomes three samples of 8. Other depths, such as 48, leave both sample fields as they were,
// and a null Caption leaves the file name.
void TwainFillPageParams(TIOParams* P, int32_t BitsPerPixel, int32_t DpiX, int32_t DpiY, int32_t Width,
                         int32_t Height, const std::string* Caption) {
    if (!P)
        return;
    if (BitsPerPixel >= 1 && BitsPerPixel <= 8) {
        P->SetBitsPerSample(BitsPerPixel);
        P->SetSamplesPerPixel(1);
    } else if (BitsPerPixel == 24) {
        P->SetBitsPerSample(8);
        P->SetSamplesPerPixel(3);
    }
    P->SetDpiX(DpiX);
    P->SetDpiY(DpiY);
    P->SetWidth(Width);
    P->SetHeight(Height);
    P->SetOriginalWidth(Width);
    P->SetOriginalHeight(Height);
    // A palette left from an earlier image would not match the page now described.
    P->FreeColorMap();
    if (Caption)
        P->SetFileName(*Caption);
}

// Takes one image and then ends the message loop. Without a target bitmap the image goes into a
// scratch one, so the exchange with the source still runs its full course.
void RSTW_XferReady(tgrec& grec) {
    TwainLog(grec, "RSTW_XferReady");
    TRSBitmap scratch;
    TRSBitmap& bitmap = grec.fBitmap ? *grec.fBitmap : scratch;
    TW_IMAGEINFO info;
    bool delay = false;
    if (!ImageInfo(grec, false, bitmap, info, delay)) {
        grec.fAborting = true;
        TwainLog(grec, "RSTW_XferReady : ABORTED, image info not available!");
        return;
    }
    if (delay)
        TwainLog(grec, "RSTW_XferReady : DelayImageInfo = True");
    if (grec.TransferMode == TRSTwainTransferMode::tmBuffered)
        BufferedTransfer(grec, false, bitmap, info, delay, nullptr);
    else
        NativeOrFileTransfer(grec, false, bitmap, info, delay);
    grec.breakmodalloop = true;
    // Only one image is wanted, so whatever else the source has waiting is discarded.
    RSTW_AbortAllPendingXfers(grec);
    TwainLog(grec, "RSTW_XferReady : end");
}

// Each round queries, transfers, delivers and closes one page. The loop goes on only while the
// closing request leaves the state at 6, meaning more images are pending, and nothing has raised
// fAborting.
void RSTW_XferReadyMulti(tgrec& grec) {
    TwainLog(grec, "RSTW_XferReadyMulti");
    std::string caption;
    for (;;) {
        TwainLog(grec, "RSTW_XferReadyMulti : getting another image");
        if (grec.Progress && grec.Progress->Aborting && *grec.Progress->Aborting) {
            TwainLog(grec, "RSTW_XferReadyMulti, ending : Aborting = true!");
            grec.nState = 5;
            RSTW_AbortAllPendingXfers(grec);
            return;
        }
        auto page = std::make_unique<TRSBitmap>();
        // grec only borrows the page, which this round owns. The pointer is set to null again on
        // leaving the round, before the bitmap is destroyed.
        grec.fBitmap = page.get();
        TW_IMAGEINFO info;
        bool delay = false;
        if (!ImageInfo(grec, true, *page, info, delay) || grec.fAborting) {
            TwainLog(grec, "RSTW_XferReadyMulti, ending : ABORTED, image info not available!");
            NoteTransferError(grec);
            grec.nState = 5;
            grec.fAborting = true;
            grec.fBitmap = nullptr;
            return;
        }
        if (delay)
            TwainLog(grec, "RSTW_XferReadyMulti : DelayImageInfo = True");
        // Whether this page arrived; the run's flag keeps the pages before it.
        const bool before = grec.transferdone;
        grec.transferdone = false;
        if (grec.TransferMode == TRSTwainTransferMode::tmBuffered)
            BufferedTransfer(grec, true, *page, info, delay, &caption);
        else
            NativeOrFileTransfer(grec, true, *page, info, delay);
        const bool pageDone = grec.transferdone;
        grec.transferdone = before || pageDone;
        if (pageDone && page->PixelFormat() == TRSPixelFormat::rs1g && grec.BWToInvert)
            InvertRows(*page);
        FixBitmapSize(grec, page.get());
        // Read after the transfer, because a delayed page has its Info replaced during it.
        const int32_t dpiX = Dpi(info.XResolution), dpiY = Dpi(info.YResolution);
        if (!grec.fAborting && pageDone) {
            // A sink replaces the callback entirely: neither MultiCallBack nor the page parameters
            // are touched when it is set.
            if (grec.PageSink) {
                grec.PageSink(*page, dpiX, dpiY, caption, info.BitsPerPixel);
            } else {
                TObject* params = grec.IOParams;
                if (grec.MultiCallBack)
                    grec.MultiCallBack(page.get(), params, dpiX, dpiY);
                // The callback takes the pointer by reference and may put another object there.
                // One that is not a TIOParams becomes null, which TwainFillPageParams accepts;
                // otherwise this page's values go into the object the callback chose.
                grec.IOParams = dynamic_cast<TIOParams*>(params);
                TwainFillPageParams(grec.IOParams, info.BitsPerPixel, dpiX, dpiY, info.ImageWidth,
                                    info.ImageLength, &caption);
            }
        }
        grec.fBitmap = nullptr;
        page.reset();
        // State 7 means the image has not been closed yet. The answer carries the number still
        // waiting: 3 leads to state 6 and another round, 0 to state 5 and the end. An unknown
        // number is sent as a nonzero value and so also asks for another round.
        if (grec.nState == 7 && RSTW_DS(grec, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &grec.pendingXfers))
            grec.nState = grec.pendingXfers.Count != 0 ? 6 : 5;
        if (grec.nState != 6 || grec.fAborting) {
            grec.breakmodalloop = true;
            RSTW_AbortAllPendingXfers(grec);
            TwainLog(grec, "RSTW_XferReadyMulti : end");
            return;
        }
    }
}

} // namespace rs
