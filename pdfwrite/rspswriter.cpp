/*
 * Writes bitmaps as PostScript text, either as a paged document or as one encapsulated picture. A
 * document goes through BeginPSStream, AddPSPage once per page, then EndPSStream; the context
 * carries the stream positions from one call to the next. Both kinds share WriteHeader and
 * WritePSPage, and WritePSPage has EncodePSImage compress the pixels into memory before it writes
 * the operators that decode them. The two must agree on the compression and the sample layout,
 * which they read from the same Params; WritePSPage overwrites the sample settings there to suit
 * the bitmap.
 */
#include "rspswriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codepage.h"
#include "datetime.h"
#include "rsalphaflatten.h"
#include "rsfaxrows_p.h"
#include "rsjpeg.h"
#include "rsmessages.h"
#include "rspagejpeg_p.h"
#include "rspdfobjects.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

// The largest number that fits the five characters AddPSPage reads back from the header.
constexpr int32_t kMaxPages = 99999;

// The page count padded with blanks to six characters.
std::string CountField(int32_t Count) {
    // 42 becomes "42" and four blanks. The constant width lets AddPSPage write a larger count over
    // a smaller one without moving the bytes that follow.
    std::string s = std::to_string(Count);
    if (s.size() < 6)
        s.append(6 - s.size(), ' ');
    return s;
}

// Appends Count bytes as one ASCII85 block.
void Ascii85Block(TMemoryStream& Dest, const uint8_t* Data, int64_t Count, int32_t& Written) {
    // The buffer is sized by the encoder's upper bound; only the n characters really produced are
    // written on.
    std::vector<char> out(static_cast<size_t>(Ascii85EncodeBound(Count)));
    const uint8_t* src = Data;
    char* dst = out.data();
    const int32_t n = Ascii85Encode(src, static_cast<int32_t>(Count), dst, Written);
    Dest.WriteBuffer(out.data(), n);
}

bool IsBilevel(const TIOParams& P) {
    return P.SamplesPerPixel() == 1 && P.BitsPerSample() == 1;
}

// The bitmap a page draws. PostScript has no transparency: a picture with some is merged over
// white first (docs/decisions/alpha-on-save-to-formats-without-alpha.md), never drawn with the
// colour under its transparent pixels. Then rs1g and rs24RGB as they are, others as an
// rs24RGB copy. nullptr, with Progress's abort flag raised, when the picture is empty or a
// copy cannot be made.
TRSBitmap* PageBitmap(TRSBitmap& Bitmap, std::unique_ptr<TRSBitmap>& Copy, TProgressRec& Progress) {
    TRSBitmap* opaque = OpaquePictureToWrite(Bitmap, Copy, Progress);
    if (!opaque)
        return nullptr;
    const TRSPixelFormat pf = opaque->PixelFormat();
    if (pf == TRSPixelFormat::rs1g || pf == TRSPixelFormat::rs24RGB)
        return opaque;
    // The caller's own bitmap must keep its pixel format, so it is copied before the conversion. A
    // picture merged over white already lives in Copy and is converted in place.
    if (opaque != Copy.get()) {
        Copy = std::make_unique<TRSBitmap>();
        Copy->Assign(&Bitmap);
    }
    Copy->SetPixelFormat(TRSPixelFormat::rs24RGB);
    return Copy.get();
}

// A text of the caller's (UTF-8) as the value of a comment line of the header: a plain line
// of printable ASCII as it stands; anything else (a line break, a control or 8-bit character,
// a leading "(") as one 7-bit PostScript string of its Windows-1252 bytes, the comments' other
// form. Either way one line that no text can end early or follow with code.
std::string DSCText(const std::string& Text) {
    // The range test also turns away 8-bit characters where char is signed: they are negative
    // there and so below the blank.
    const bool plain = (Text.empty() || Text.front() != '(') &&
                       std::all_of(Text.begin(), Text.end(), [](char c) { return c >= ' ' && c <= '~'; });
    return plain ? Text : PDFEscapeString(UTF8ToWin1252(Text), true);
}

} // namespace

namespace {

// The header's comments: an EPS file says so on its first line and bounds its one picture,
// a document bounds the paper. Returns the position of the page-count line.
int64_t WriteHeader(TStream& Stream, TIOParams& Params, bool Encapsulated, int32_t BoxWidth,
                    int32_t BoxHeight) {
    WriteAnsiLine(Stream, Encapsulated ? "%!PS-Adobe-3.0 EPSF-3.0" : "%!PS-Adobe-3.0");
    WriteAnsiLine(Stream, "%%Creator: Rastrum");
    WriteAnsiLine(Stream, "%%Title: " + DSCText(Params.PS_Title()));
    // English day and month names whatever the locale: the file is declared 7-bit.
    WriteAnsiLine(Stream, "%%CreationDate: " + FormatDateTime("ddd mmm dd hh:nn:ss yyyy", Now()));
    WriteAnsiLine(Stream, "%%DocumentData: Clean7Bit");
    WriteAnsiLine(Stream, "%%LanguageLevel: 2");
    // Taken just before the line is written, so that AddPSPage can come back to its first
    // character.
    const int64_t pages = Stream.Position();
    // A document starts at 0 and each page raises it; an encapsulated file has its one page from
    // the start.
    WriteAnsiLine(Stream, "%%Pages: " + CountField(Encapsulated ? 1 : 0));
    WriteAnsiLine(Stream, "%%BoundingBox: 0 0 " + std::to_string(BoxWidth) + " " + std::to_string(BoxHeight));
    WriteAnsiLine(Stream, "%%EndComments");
    return pages;
}

// A side of Pixels at Dpi (none: 72) in whole points, at least 1.
int32_t PointsOf(int32_t Pixels, int32_t Dpi) {
    const int64_t dpi = Dpi > 0 ? Dpi : 72;
    // Rounds up, so the box never cuts off part of the picture: 101 pixels at 96 dpi are 75.75
    // points and give (7272 + 95) / 96 = 76. The 64-bit product keeps large sizes from
    // overflowing.
    return static_cast<int32_t>(std::max<int64_t>(1, (int64_t{Pixels} * 72 + dpi - 1) / dpi));
}

} // namespace

std::unique_ptr<TRSPSContext> BeginPSStream(TStream& Stream, TIOParams& Params) {
    auto ctx = std::make_unique<TRSPSContext>();
    ctx->PagesPosition =
        WriteHeader(Stream, Params, false, Params.PS_PaperWidth() - 1, Params.PS_PaperHeight() - 1);
    // The first page goes right behind the header.
    ctx->EndPosition = Stream.Position();
    return ctx;
}

void AddPSPage(TRSPSContext& Context, TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params,
               TProgressRec& Progress) {
    Stream.SetPosition(Context.PagesPosition);
    // 15 characters are the 9 of "%%Pages: " and the 6 of the count field. The line end behind
    // them is neither read nor rewritten.
    char line[15] = {};
    const int64_t got = Stream.Read(line, sizeof line);
    int32_t count = 1;
    if (got == static_cast<int64_t>(sizeof line)) {
        // The stream itself holds the count, not the context. After the header the field reads
        // "0", so the first page becomes number 1; "41" makes the next page 42.
        const std::string field = Trim(std::string(line + 9, 5));
        count = StrToIntDef(field, 1);
    }
    ++count;
    // Checked before anything is written, so a refused page leaves the count and the earlier pages
    // as they were.
    if (count > kMaxPages || count < 1)
        throw ERSException(STooManyPostScriptPages());
    Stream.SetPosition(Context.PagesPosition);
    const std::string pages = "%%Pages: " + CountField(count);
    Stream.WriteBuffer(pages.data(), static_cast<int64_t>(pages.size()));
    // Rewriting the count left the stream inside the header; without this step the page would
    // overwrite the header's remaining lines.
    Stream.SetPosition(Context.EndPosition);
    WritePSPage(Stream, Bitmap, Params, Progress, count, Params.PS_PaperWidth(), Params.PS_PaperHeight());
    Context.EndPosition = Stream.Position();
}

void EndPSStream(const TRSPSContext* Context, TStream& Stream) {
    if (!Context)
        return;
    Stream.SetPosition(Context->EndPosition);
    WriteAnsiLine(Stream, "%%Trailer");
    WriteAnsiLine(Stream, "%%EOF");
}

void WritePSStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) {
    const auto ctx = BeginPSStream(Stream, Params);
    AddPSPage(*ctx, Stream, Bitmap, Params, Progress);
    EndPSStream(ctx.get(), Stream);
}

void WriteEPSStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) {
    // The page size handed to WritePSPage is the bounding box itself, so the picture is fitted to
    // exactly the area the header declares.
    const int32_t w = PointsOf(Bitmap.Width(), Params.DpiX()), h = PointsOf(Bitmap.Height(), Params.DpiY());
    WriteHeader(Stream, Params, true, w, h);
    WritePSPage(Stream, Bitmap, Params, Progress, 1, w, h);
    WriteAnsiLine(Stream, "%%Trailer");
    WriteAnsiLine(Stream, "%%EOF");
}

void WritePSPage(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
                 int32_t PageNumber, int32_t PaperWidth, int32_t PaperHeight) {
    std::unique_ptr<TRSBitmap> copy;
    TRSBitmap* page = PageBitmap(Bitmap, copy, Progress);
    // An empty picture, or one that could not be copied, leaves no trace of a page here, not even
    // its %%Page comment.
    if (!page)
        return;
    TRSBitmap& bmp = *page;
    const std::string n = std::to_string(PageNumber);
    WriteAnsiLine(Stream, "%%Page: " + n + " " + n);
    // Moves the origin to the top left corner of the paper. With the negative height in the scale
    // line below, y then runs downwards, so the bitmap's first row lands at the top.
    WriteAnsiLine(Stream, "0 " + std::to_string(PaperHeight) + " translate");
    const int32_t w = bmp.Width(), h = bmp.Height();
    int32_t dw = 0, dh = 0;
    FitSizeInBox(w, h, PaperWidth, PaperHeight, dw, dh);
    WriteAnsiLine(Stream, std::to_string(dw) + " -" + std::to_string(dh) + " scale");
    // EncodePSImage and the operator choice below both go by these two settings. Setting them from
    // the bitmap keeps the two in step, whatever the caller had asked for.
    if (bmp.PixelFormat() == TRSPixelFormat::rs1g) {
        Params.SetBitsPerSample(1);
        Params.SetSamplesPerPixel(1);
    } else {
        Params.SetBitsPerSample(8);
        Params.SetSamplesPerPixel(3);
    }
    const std::string ws = std::to_string(w), hs = std::to_string(h);
    WriteAnsiLine(Stream, ws + " " + hs + " " + std::to_string(Params.BitsPerSample()));
    // Maps the unit square, scaled above to the fitted size, onto the w by h samples of the image.
    WriteAnsiLine(Stream, "[ " + ws + " 0 0 " + hs + " 0 0 ]");
    TMemoryStream data;
    data.SetCapacity(8 << 20);
    int32_t components = 3;
    // Encoding comes first because the lines before the data need its results: the character count
    // for %%BeginData and the component count for colorimage.
    const int32_t c = EncodePSImage(data, bmp, Params, Progress, &components);
    const std::string begin = "%%BeginData:      " + std::to_string(c) + " ASCII Bytes";
    const TIOPSCompression comp = Params.PS_Compression();
    if (Params.SamplesPerPixel() == 3) {
        if (comp == TIOPSCompression::ioPS_JPEG) {
            // JPEG data is one stream with its components interleaved, hence "false" and the
            // number of components; the run-length form below has three separate sources, hence
            // "true 3".
            WriteAnsiLine(Stream, "currentfile /ASCII85Decode filter << >> /DCTDecode filter");
            WriteAnsiLine(Stream, "false " + std::to_string(components));
        } else {
            // Each string holds one row of one colour, w bytes, which is what one call of its
            // reading procedure delivers.
            for (const char* s : {"/rstr ", "/gstr ", "/bstr "})
                WriteAnsiLine(Stream, s + ws + " string def");
            // Every call of a procedure sets up new filters on the file, so each colour of each
            // row has to be a block of its own, in the order red, green, blue. EncodePSImage
            // writes them so.
            for (const char* s : {"rstr", "gstr", "bstr"})
                WriteAnsiLine(Stream,
                              std::string("{currentfile /ASCII85Decode filter /RunLengthDecode filter ") + s +
                                  " readstring pop}");
            WriteAnsiLine(Stream, "true 3");
        }
        WriteAnsiLine(Stream, begin);
        WriteAnsiLine(Stream, "colorimage");
    } else {
        // The end of the filter dictionary common to both fax forms; only /K differs: negative for
        // pure two-dimensional Group 4, positive for mixed Group 3.
        const std::string fax =
            " /BlackIs1 true /Columns " + ws + " /Rows " + hs +
            " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> "
            "/CCITTFaxDecode filter";
        if (comp == TIOPSCompression::ioPS_G4FAX)
            WriteAnsiLine(Stream, "currentfile /ASCII85Decode filter << /K -1" + fax);
        else if (comp == TIOPSCompression::ioPS_G3FAX2D)
            WriteAnsiLine(Stream, "currentfile /ASCII85Decode filter << /K 1" + fax);
        else
            WriteAnsiLine(Stream, "currentfile /ASCII85Decode filter /RunLengthDecode filter");
        // The operator has to be the last line before the data: currentfile reads on from where
        // the interpreter stands, so text in between would be taken for image data.
        WriteAnsiLine(Stream, begin);
        WriteAnsiLine(Stream, "image");
    }
    if (data.Size() > 0)
        Stream.WriteBuffer(data.Memory(), data.Size());
    WriteAnsiLine(Stream, "%%EndData");
    WriteAnsiLine(Stream, "showpage");
}

int32_t EncodePSImage(TMemoryStream& Dest, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
                      int32_t* Components) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    // Grey of more than one bit is written as three-colour data, and settings of more than three
    // samples come down to three. What matches neither branch below writes nothing and returns 0.
    if (Params.SamplesPerPixel() == 1 && Params.BitsPerSample() > 1) {
        Params.SetSamplesPerPixel(3);
        Params.SetBitsPerSample(8);
    }
    if (Params.SamplesPerPixel() > 3)
        Params.SetSamplesPerPixel(3);
    int32_t written = 0;
    bool dummy = false;
    // Gives the fax encoder a flag to refer to even when the caller supplied none.
    bool& aborting = Progress.Aborting ? *Progress.Aborting : dummy;
    // Percent per row, with no division by zero for a bitmap without rows.
    const double step = h > 0 ? 100.0 / h : 0.0;
    const TIOPSCompression comp = Params.PS_Compression();
    if (IsBilevel(Params) && Bitmap.PixelFormat() == TRSPixelFormat::rs1g) {
        // Whole bytes per row: 10 pixels take (10 + 7) / 8 = 2.
        const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
        if (comp == TIOPSCompression::ioPS_G4FAX || comp == TIOPSCompression::ioPS_G3FAX2D) {
            TMemoryStream ms;
            EncodeFaxRows(Bitmap, comp == TIOPSCompression::ioPS_G4FAX, ms, aborting,
                          [&](int32_t Done) { DoProgress(Progress, static_cast<int32_t>(step * Done)); });
            Ascii85Block(Dest, static_cast<const uint8_t*>(ms.Memory()), ms.Size(), written);
        } else {
            // Run-length, also for JPEG, which has no 1-bit form.
            std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(h));
            for (int32_t y = 0; y < h; ++y) {
                // Copies only the bytes that hold pixels, so the rows lie without gaps. The whole
                // picture is then run-length encoded as one block, to match the single filter that
                // WritePSPage sets up for it.
                std::memcpy(rows.data() + rowBytes * static_cast<size_t>(y), Bitmap.GetScanLine(y), rowBytes);
                DoProgress(Progress, static_cast<int32_t>(step * (y + 1)));
            }
            std::vector<uint8_t> enc(
                static_cast<size_t>(RunLengthEncodeBound(static_cast<int64_t>(rows.size()))));
            const int32_t n = RunLengthEncode(rows.data(), static_cast<int32_t>(rows.size()), enc.data());
            Ascii85Block(Dest, enc.data(), n, written);
        }
    } else if (Params.SamplesPerPixel() == 3 && Bitmap.PixelFormat() == TRSPixelFormat::rs24RGB) {
        if (comp == TIOPSCompression::ioPS_JPEG) {
            TMemoryStream jpg;
            const int32_t components = WritePageJPEG(jpg, Bitmap, Params, Progress);
            // Tells WritePSPage whether the JPEG came out grey or in colour, which it must state
            // to colorimage.
            if (Components)
                *Components = components;
            Ascii85Block(Dest, static_cast<const uint8_t*>(jpg.Memory()), jpg.Size(), written);
        } else {
            std::vector<uint8_t> chan(static_cast<size_t>(w));
            std::vector<uint8_t> enc(static_cast<size_t>(RunLengthEncodeBound(w)));
            for (int32_t y = 0; y < h; ++y) {
                const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
                // The pixels are stored blue first, so offset 2 is red. This order must match
                // rstr, gstr, bstr in WritePSPage.
                for (const int32_t off : {2, 1, 0}) {
                    for (int32_t x = 0; x < w; ++x)
                        chan[static_cast<size_t>(x)] =
                            row[static_cast<size_t>(x) * 3 + static_cast<size_t>(off)];
                    const int32_t n = RunLengthEncode(chan.data(), w, enc.data());
                    Ascii85Block(Dest, enc.data(), n, written);
                }
                DoProgress(Progress, static_cast<int32_t>(step * (y + 1)));
            }
        }
    }
    return written;
}

} // namespace rs
