// The layer files of the image view (rsviewlayerfiles.h): writing all or some layers with a
// header and a thumbnail, reading a stream back into a list of its own that replaces (or
// extends) the view's layers only once every record has been read, and importing files of
// other kinds.
//
// Stream, little-endian: "RASTRUMLAYERS" (13 bytes); Int32 version (written 10310); Int32
// compression format of the records' pixels; Int32 record count; from version 7000 the
// layers rectangle's width and height (Int32), the description (Int32 count of UTF-16
// units, then the units), from 8002 a byte "layer 0 comes first", a byte "a thumbnail
// follows"; from 7003 a thumbnail is preceded by the Int32 length of its block (the length
// field included); the thumbnail is JPEG from 9030, PNG before (7000 to 7002: a bare PNG
// whose end is found by its chunks). Then the records, bottom layer first; below version
// 6400 in the legacy layout.
#include <algorithm>
#include <cstring>
#include <string>

#include "classes.h"
#include "rastrumio.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreamrecords.h"
#include "rsupdatelock.h"
#include "rsutils.h"
#include "rsviewcomponents.h"
#include "rsviewcontext.h"
#include "rsviewlayerediting.h"
#include "rsviewlayerfiles.h"
#include "rsviewlayerops.h"
#include "rsviewport.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

namespace {

constexpr char kLayersMagic[] = "RASTRUMLAYERS";
constexpr size_t kLayersMagicLen = 13;
// Versions at which the header grew.
constexpr int32_t kLayersV7000 = 7000; // size, description, thumbnail flag
constexpr int32_t kLayersV7003 = 7003; // thumbnail block length
constexpr int32_t kLayersV8002 = 8002; // layer-0 flag
constexpr int32_t kLayersV9030 = 9030; // JPEG thumbnails
// The smallest record of each layout: a record of the current layout holds its size,
// version and kind; a legacy one at least a byte.
constexpr int64_t kLayersMinRecord = 12;
constexpr int64_t kLayersMinLegacyRecord = 1;
// Drawing exchange files (the vector-object view imports them).
constexpr int32_t kLayersDxfFormat = 9001;
// Thumbnails narrower or lower than this are not stored.
constexpr int32_t kLayersMinThumbnailSide = 5;

int32_t LayersHeaderInt(const std::array<uint8_t, 25>& H, size_t At) {
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;)
        v = v << 8 | H[At + i];
    return static_cast<int32_t>(v);
}

// A Boolean byte of the header: 0 or 1, anything else is damage.
bool ReadLayersFlag(TStream& Stream, bool& Value) {
    const uint8_t b = ReadByte(Stream);
    if (b > 1)
        return false;
    Value = b != 0;
    return true;
}

// The bytes of a bare PNG at the stream's position, up to and with its IEND chunk, each
// chunk's length checked against the bytes left; false when there is no whole PNG.
bool ReadBarePng(TStream& Stream, std::string& Png) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Png = ReadStreamBytes(Stream, 8);
    if (std::memcmp(Png.data(), kSignature, 8) != 0)
        return false;
    for (;;) {
        const std::string head = ReadStreamBytes(Stream, 8);
        const uint32_t len = static_cast<uint32_t>(static_cast<uint8_t>(head[0])) << 24 |
                             static_cast<uint32_t>(static_cast<uint8_t>(head[1])) << 16 |
                             static_cast<uint32_t>(static_cast<uint8_t>(head[2])) << 8 |
                             static_cast<uint8_t>(head[3]);
        if (len > 0x7FFFFFFFu)
            return false;
        Png += head;
        Png += ReadStreamBytes(Stream, static_cast<int64_t>(len) + 4);
        if (head.compare(4, 4, "IEND") == 0)
            return true;
    }
}

// Decodes an embedded thumbnail into Thumbnail (left empty when it does not decode).
void DecodeLayersThumbnail(const std::string& Data, int32_t FileType, TRSBitmap& Thumbnail) {
    bool ok = false;
    try {
        TBytesStream file(std::vector<uint8_t>(Data.begin(), Data.end()));
        std::unique_ptr<TRastrumIO> rio = TRastrumIO::CreateFromBitmap(&Thumbnail);
        ok = rio->LoadFromStream(file, FileType) && !rio->Aborting();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        Thumbnail.FreeImage(true);
}

// The rest of a stream that cannot tell its size, in memory (growing only with the bytes
// that arrive).
std::unique_ptr<TMemoryStream> ReadRestOfStream(TStream& Stream) {
    auto m = std::make_unique<TMemoryStream>();
    std::string chunk(1 << 16, '\0');
    for (;;) {
        const int64_t n = Stream.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
        if (n <= 0)
            break;
        m->WriteBuffer(chunk.data(), n);
    }
    m->SetPosition(0);
    return m;
}

} // namespace

TObject* TRSViewLayerFiles::ProgressSender() {
    TRastrumIO* io = fCtx.Components().MadeIO();
    return io != nullptr ? static_cast<TObject*>(io) : &fHost.FilesSender();
}

bool TRSViewLayerFiles::UndoByUser() {
    return fHost.FilesLayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser);
}

// ---------------------------------------------------------------------------------------
// Writing

void TRSViewLayerFiles::SaveToStream(TStream& Stream, int32_t CompressionFormat, bool SelectedOnly,
                                     bool ExcludeLayer0, bool ExcludeImageLayers, bool SaveThumbnail,
                                     const TRSProgressEvent& ProgressEvent) {
    fHost.FilesWaitForImage();
    TObject* sender = ProgressSender();
    if (ProgressEvent)
        ProgressEvent(sender, 0);
    int32_t format = CompressionFormat;
    const TRSRastrumGlobalSettings* st = GetGlobalSettings();
    if ((format == ft::PNG || format == LayerCompressionOpaqueJPEG(ft::PNG)) &&
        (st->PNGEngine() == TRSImagingEngine::rsenWIC ||
         st->ResolvedPNGEngine() == TRSImagingEngine::rsenWIC))
        format = -1;

    // The current layer and the selection constraint come back however the save ends.
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    struct TRestore {
        TRSItemStack<TRSLayer>& Layers;
        IRSViewLayerFilesHost& Host;
        TRSViewLayerEditing& Editing;
        int32_t Current;
        bool Constrains;
        ~TRestore() {
            if (Layers.CurrentIndex() != Current && Current >= 0 && Current < Layers.Count())
                Host.FilesSetLayersCurrent(Current);
            Editing.SelectConstrains = Constrains;
        }
    } restore{layers, fHost, fEditing, layers.CurrentIndex(), fEditing.SelectConstrains};
    fEditing.SelectConstrains = false;

    std::vector<int32_t> written;
    for (int32_t i = 0; i < layers.Count(); ++i) {
        TRSLayer* l = fOps.GetLayer(i);
        if ((!SelectedOnly || l->Selected()) && !(ExcludeImageLayers && l->IsImage()) &&
            !(ExcludeLayer0 && i == 0))
            written.push_back(i);
    }
    const int32_t count = static_cast<int32_t>(written.size());
    const TRSRectangle rect = fOps.LayersRect(false, false);
    Stream.WriteBuffer(kLayersMagic, kLayersMagicLen);
    WriteInt32LE(Stream, kLayersStreamVersion);
    WriteInt32LE(Stream, format);
    WriteInt32LE(Stream, count);
    WriteInt32LE(Stream, rect.width);
    WriteInt32LE(Stream, rect.height);
    TRastrumIO* io = fCtx.Components().MadeIO();
    WriteWideStringToStream(Stream, io != nullptr ? io->Params().RSN_Description() : std::string());
    WriteByte(Stream, ExcludeLayer0 ? 0 : 1);

    std::unique_ptr<TRSBitmap> thumb;
    const int32_t side = st->ThumbnailSize();
    if (SaveThumbnail && side >= 1) {
        thumb = std::make_unique<TRSBitmap>();
        fOps.LayersSaveMergedTo(thumb.get(), side < 1000);
        const int32_t w = thumb->Width(), h = thumb->Height();
        if (w < kLayersMinThumbnailSide || h < kLayersMinThumbnailSide)
            thumb.reset();
        else if (w < h && w > side)
            thumb->Resample(side, -1, TResampleFilter::rfFastLinear, false, false);
        else if (w >= h && h > side)
            thumb->Resample(-1, side, TResampleFilter::rfFastLinear, false, false);
    }
    WriteByte(Stream, thumb ? 1 : 0);
    if (thumb) {
        const int64_t at = Stream.Position();
        WriteInt32LE(Stream, 0);
        std::unique_ptr<TRastrumIO> rio = TRastrumIO::CreateFromBitmap(thumb.get());
        rio->Params().UpdateBPSAndSPP(thumb->PixelFormat());
        rio->SaveToStream(Stream, ft::JPEG);
        if (rio->Aborting())
            throw EWriteError(SWriteError());
        const int64_t len = Stream.Position() - at;
        if (len > INT32_MAX)
            throw EWriteError(SWriteError());
        Stream.SetPosition(at);
        WriteInt32LE(Stream, static_cast<int32_t>(len));
        Stream.SetPosition(at + len);
        thumb.reset();
    }
    for (const int32_t i : written) {
        if (ProgressEvent)
            ProgressEvent(sender, MulDiv(i + 1, 100, count + 1));
        fOps.GetLayer(i)->SaveToStream(Stream, false, format);
    }
}

void TRSViewLayerFiles::SaveToFile(const std::string& FileName, int32_t CompressionFormat) {
    TFileStream f(FileName, fmCreate);
    SaveToStream(f, CompressionFormat, false, false, false, false, nullptr);
    f.Commit();
}

// ---------------------------------------------------------------------------------------
// Reading

bool TRSViewLayerFiles::ReadHeader(TStream& Stream, std::array<uint8_t, 25>& Header, int32_t& Width,
                                   int32_t& Height, std::string& Description, bool& Layer0Included,
                                   bool ReadThumbnail, TRSBitmap* Thumbnail) {
    Width = 0;
    Height = 0;
    Description.clear();
    Layer0Included = true;
    try {
        const std::string head = ReadStreamBytes(Stream, 25);
        std::copy(head.begin(), head.end(), Header.begin());
        if (std::memcmp(Header.data(), kLayersMagic, kLayersMagicLen) != 0)
            return false;
        const int32_t version = LayersHeaderInt(Header, 13);
        if (version < 1 || version > kLayersStreamVersion)
            return false;
        bool hasThumb = false;
        if (version >= kLayersV7000) {
            const int32_t w = ReadInt32LE(Stream), h = ReadInt32LE(Stream);
            if (w < 0 || h < 0)
                return false;
            std::string desc;
            ReadWideStringFromStream(Stream, desc);
            if (version >= kLayersV8002 && !ReadLayersFlag(Stream, Layer0Included))
                return false;
            if (ReadThumbnail && !ReadLayersFlag(Stream, hasThumb))
                return false;
            Width = w;
            Height = h;
            Description = std::move(desc);
        }
        if (hasThumb && version >= kLayersV7003) {
            const int32_t len = ReadInt32LE(Stream);
            const int64_t left = StreamBytesLeft(Stream);
            if (len < 4 || (left >= 0 && len - 4 > left))
                return false;
            const std::string data = ReadStreamBytes(Stream, len - 4);
            if (Thumbnail)
                DecodeLayersThumbnail(data, version >= kLayersV9030 ? ft::JPEG : ft::PNG, *Thumbnail);
        } else if (hasThumb) {
            std::string png;
            if (!ReadBarePng(Stream, png))
                return false;
            if (Thumbnail)
                DecodeLayersThumbnail(png, ft::PNG, *Thumbnail);
        } else if (Thumbnail) {
            Thumbnail->FreeImage(true);
        }
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

bool TRSViewLayerFiles::Parse(TStream& Stream, bool Append, TParsed& Parsed,
                              const TRSProgressEvent& ProgressEvent) {
    std::array<uint8_t, 25> header{};
    bool layer0 = true;
    if (!ReadHeader(Stream, header, Parsed.Width, Parsed.Height, Parsed.Description, layer0, true, nullptr))
        return false;
    Parsed.Version = LayersHeaderInt(header, 13);
    Parsed.Compression = LayersHeaderInt(header, 17);
    const int32_t count = LayersHeaderInt(header, 21);
    Parsed.Count = count;
    const bool legacy = Parsed.Version < LayerRecordOldestVersion;
    const int64_t left = StreamBytesLeft(Stream);
    if (count < 0 || left < 0 || count > left / (legacy ? kLayersMinLegacyRecord : kLayersMinRecord))
        return false;
    Parsed.FirstIsLayer0 = !Append && layer0 && count > 0;
    TObject* sender = ProgressSender();
    try {
        for (int32_t i = 0; i < count; ++i) {
            if (ProgressEvent)
                ProgressEvent(sender, MulDiv(i + 1, 100, count + 1));
            TRSLayerKind kind = TRSLayerKind::rslkImage;
            if (!legacy) {
                int32_t size = 0;
                TGUID guid{};
                uint8_t k = 0;
                TRSLayer::PeekLayerRecordHeader(Stream, true, size, guid, k);
                if (k >= TRSLayerKindCount)
                    return false;
                kind = static_cast<TRSLayerKind>(k);
            }
            // Layer 0 is an image layer: a stream whose layer 0 is of another kind is damaged.
            if (i == 0 && Parsed.FirstIsLayer0 && kind != TRSLayerKind::rslkImage)
                return false;
            std::unique_ptr<TRSLayer> layer = NewLayerOfKind(kind, &fHost.FilesLayerOwner());
            if (legacy)
                layer->LoadFromLegacyStream(Stream, Parsed.Version, Parsed.Compression);
            else
                layer->LoadFromStream(Stream);
            Parsed.Layers.push_back(std::move(layer));
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void TRSViewLayerFiles::Apply(TParsed& Parsed, bool Append) {
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    TUpdateLock<TRSViewUpdate> unlock(fCtx.Update());
    const int32_t before = layers.Count();
    if (!Append) {
        // Every layer above layer 0 goes; layer 0 becomes the current layer.
        layers.KeepBottom(1);
        layers.SetCurrentIndex(-1);
        fHost.SetImageBitmap(layers[0]->Bitmap(), true);
    }
    size_t next = 0;
    if (Parsed.FirstIsLayer0 && !Parsed.Layers.empty()) {
        TRSLayer* l0 = layers[0].get();
        TRSLayer* read = Parsed.Layers[0].get();
        if (fHost.FilesLegacyBitmap()) {
            // The image keeps its class-library storage: the read layer is copied into it.
            l0->Assign(read);
            l0->SetGuid(read->Guid());
        } else {
            l0->Swap(read);
        }
        fHost.SetImageBitmap(layers[0]->Bitmap(), true);
        next = 1;
    }
    // A layer whose GUID another layer of the list has (a file appended twice) gets a new
    // one: undo entries find layers by it.
    for (; next < Parsed.Layers.size(); ++next) {
        MakeGuidUnique(*Parsed.Layers[next]);
        layers.Add(std::move(Parsed.Layers[next]));
    }
    Parsed.Layers.clear();
    fCtx.Update().PendingLayersChange = true;

    if (TRastrumIO* io = fCtx.Components().MadeIO()) {
        TIOParams& p = io->Params();
        p.SetRSN_Compression(Parsed.Compression);
        p.RS_UpdateRSNProps(Parsed.Version, Parsed.Count);
        p.SetRSN_Description(Parsed.Description);
        p.SetImageCount(1);
        int32_t w = Parsed.Width, h = Parsed.Height;
        if (Parsed.Version < kLayersV7000) {
            w = layers[0]->Bitmap() ? layers[0]->Bitmap()->Width() : 0;
            h = layers[0]->Bitmap() ? layers[0]->Bitmap()->Height() : 0;
        }
        p.SetWidth(w);
        p.SetHeight(h);
        p.SetOriginalWidth(w);
        p.SetOriginalHeight(h);
    }
    if (!Append) {
        fOps.SetLayersCurrentEx(0, false, true, true);
    } else if (layers.Count() > before) {
        layers.SetCurrentIndex(std::min(layers.CurrentIndex(), before - 1));
        fOps.SetLayersCurrentEx(layers.Count() - 1, false, true, true);
    }
}

bool TRSViewLayerFiles::LoadFromStream(TStream& Stream, bool Append, const TRSProgressEvent& ProgressEvent) {
    fHost.FilesWaitForImage();
    if (ProgressEvent)
        ProgressEvent(ProgressSender(), 0);
    std::unique_ptr<TMemoryStream> buffered;
    TStream* src = &Stream;
    if (StreamBytesLeft(Stream) < 0) {
        buffered = ReadRestOfStream(Stream);
        src = buffered.get();
    }
    TParsed parsed;
    if (!Parse(*src, Append, parsed, ProgressEvent))
        return false;
    Apply(parsed, Append);
    return true;
}

bool TRSViewLayerFiles::LoadFromFile(const std::string& FileName, bool Append) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadFromStream(f, Append, nullptr);
}

int32_t TRSViewLayerFiles::AppendFromStream(TStream& Stream) {
    // Read whole first: a refused block changes nothing and records nothing.
    TParsed parsed;
    if (!Parse(Stream, true, parsed, nullptr))
        return -1;
    TUpdateLock<TRSViewUpdate> unlock(fCtx.Update());
    fCtx.SaveUndo(UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_Paste),
                  TRSUndoSource::rsuObjectsAndLayers, 113);
    Apply(parsed, true);
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    fOps.SetLayersCurrentEx(layers.Count() - 1, false, true, false);
    fHost.FilesLayerSelectionChange(layers.Current());
    fHost.FilesImageChange(3);
    return layers.CurrentIndex();
}

// ---------------------------------------------------------------------------------------
// Import

namespace {
TRSVectorFileImport& VectorImport() {
    static TRSVectorFileImport Import;
    return Import;
}
} // namespace

void SetVectorFileImport(TRSVectorFileImport Import) {
    VectorImport() = std::move(Import);
}

const TRSVectorFileImport& VectorFileImport() {
    return VectorImport();
}

int32_t TRSViewLayerFiles::Import(const std::string& FileName, TStream* Stream, int32_t FileFormat,
                                  bool Append) {
    fHost.FilesWaitForImage();
    int32_t format = FileFormat;
    if (format == 0) {
        if (!FileName.empty() && ExtractFileExtLower(FileName, true) == ".dxf")
            format = kLayersDxfFormat;
        else if (Stream) {
            const int64_t at = Stream->Position();
            format = DetectStreamFormat(*Stream);
            Stream->SetPosition(at);
        } else {
            format = DetectFileFormat(FileName, 0);
        }
    }
    if (format <= 0)
        return -1;
    // Vector objects, combined files and drawings are read by the vector-object view.
    const bool vector = format == ft::RSV || format == ft::ALL || format == kLayersDxfFormat;
    std::unique_ptr<IRSViewImport> tmp;
    if (vector) {
        const TRSVectorFileImport& import = VectorImport();
        if (!import.Read || !import.ObjectsToLayers)
            return -1;
        // A drawing is laid onto the window's size, or onto the image's when appended to one.
        const TSize client = fCtx.Viewport().ClientSize();
        int32_t w = client.cx, h = client.cy;
        TRSBitmap* own = fOps.GetLayer(0) ? fOps.GetLayer(0)->Bitmap() : nullptr;
        if (Append && own && !own->IsEmpty()) {
            w = own->Width();
            h = own->Height();
        }
        try {
            tmp = fHost.FilesReadVectorImport(FileName, Stream, format, std::max(w, 1), std::max(h, 1));
        } catch (const std::exception&) {
            tmp.reset();
        }
        if (!tmp)
            return -1;
    } else {
        tmp = fHost.FilesNewImport();
        bool ok = false;
        try {
            ok =
                Stream ? tmp->IO().LoadFromStream(*Stream, format) : tmp->IO().LoadFromFile(FileName, format);
        } catch (const std::exception&) {
            ok = false;
        }
        TRSBitmap* image = tmp->Image();
        if (!ok || !image || image->IsEmpty())
            return -1;
    }
    TRSBitmap* image = tmp->Image();
    if (!Append && (!image || image->IsEmpty())) {
        // An object file brings no image: the view is cleared.
        fOps.LayersClear(true);
        fHost.FilesBlank();
    } else if (!Append) {
        TUpdateLock<TRSViewUpdate> unlock(fCtx.Update());
        TRSItemStack<TRSLayer>& layers = fCtx.Layers();
        layers.KeepBottom(1);
        layers.SetCurrentIndex(-1);
        TRSBitmap* own = layers[0]->Bitmap();
        fHost.SetImageBitmap(own, true);
        if (fHost.FilesLegacyBitmap())
            own->Assign(image);
        else
            own->Swap(image);
        fCtx.Components().IO().Params().Assign(tmp->IO().Params());
        fOps.SetLayersCurrentEx(0, false, true, true);
        fHost.FilesImageChange(2);
    }
    if (!vector)
        return 0;
    TUpdateLock<TRSViewUpdate> unlock(fCtx.Update());
    return tmp->ObjectsToLayers();
}

} // namespace rs
