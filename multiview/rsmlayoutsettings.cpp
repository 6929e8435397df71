// The thumbnail view's layout settings: their share of the geometry snapshot and the head
// of the view's snapshot stream.
#include "rsmlayoutsettings.h"

#include "classes.h"
#include "rsimagecheck.h"
#include "rsstatestream.h"

namespace rs {

namespace {
// The largest thumbnail side, gap and text margin a snapshot holds: the side of the default
// pixel budget. A cell is drawn (and its display thumbnail made) at the thumbnail size, so
// besides each side the area must lie within the process-wide pixel budget; otherwise a
// hostile value would make the first paint allocate without bound. -1 is "automatic". The
// writer applies the same test, so that every snapshot written reads back.
constexpr int32_t kMaxSnapshotSide = 16384;

bool SnapshotSideOk(int32_t v) {
    return v >= -1 && v <= kMaxSnapshotSide;
}
} // namespace

void TRSMLayoutSettings::FillLayout(TRSMLayout& L,
                                    const std::function<int32_t(const TFont&)>& Measure) const {
    L.ThumbWidth = ThumbWidth;
    L.ThumbHeight = ThumbHeight;
    L.Zoom = Zoom;
    L.HorizBorder = HorizBorder;
    L.VertBorder = VertBorder;
    L.UpperGap = UpperGap;
    L.BottomGap = BottomGap;
    L.LeftGap = LeftGap;
    L.RightGap = RightGap;
    const auto height = [&Measure](int32_t h, const TFont& f) { return h == -13 ? Measure(f) : h; };
    L.TopTextHeight = height(TopTextHeight, TopTextFont);
    L.InfoTextHeight = height(InfoTextHeight, InfoTextFont);
    L.BottomTextHeight = height(BottomTextHeight, BottomTextFont);
    if (Style == TRSMStyle::rsmsACD && L.BottomTextHeight > 0)
        L.BottomTextHeight += 2;
    L.TextBlockWidth = TextBlockWidth;
    for (int i = 0; i < 3; ++i) {
        L.TextColumnWidths[i] = TextColumnWidths[i];
        L.ColumnShown[i] = DefaultText[i] != TRSRastrumMViewDefaultText::rsdtNone;
    }
    L.Style = Style;
    L.DisplayMode = DisplayMode;
    L.ShowText = ShowText;
    L.RightToLeft = RightToLeft;
    L.GridWidth = GridWidth;
    L.CurrentGridWidth = CurrentGridWidth;
    L.Options = ThumbnailOptionsEx;
    L.ShadowEnabled = SoftShadow.Enabled;
    L.ShadowOffsetX = SoftShadow.OffsetX();
    L.ShadowOffsetY = SoftShadow.OffsetY();
    L.ShadowRadius = SoftShadow.Radius;
}

bool TRSMLayoutSettings::SnapshotHeadOk() const {
    for (int32_t v : {ThumbWidth, ThumbHeight, UpperGap, BottomGap, LeftGap, RightGap})
        if (!SnapshotSideOk(v))
            return false;
    if (int64_t{ThumbWidth} * ThumbHeight > ImagePixelBudget())
        return false;
    return TextMargin >= 0 && TextMargin <= kMaxSnapshotSide;
}

void TRSMLayoutSettings::WriteSnapshotHead(TStream& Stream) const {
    WriteInt32LE(Stream, ThumbWidth);
    WriteInt32LE(Stream, ThumbHeight);
    WriteInt32LE(Stream, UpperGap);
    WriteInt32LE(Stream, BottomGap);
    WriteInt32LE(Stream, LeftGap);
    WriteInt32LE(Stream, RightGap);
    WriteInt32LE(Stream, TextMargin);
    WriteWideStringToStream(Stream, Filter);
    TRSStateWriter(Stream).Ordinal(StoreType);
}

bool TRSMLayoutSettings::ReadSnapshotHead(TRSStateReader& Reader, int32_t Version) {
    TStream& S = Reader.Stream();
    ThumbWidth = ReadInt32LE(S);
    ThumbHeight = ReadInt32LE(S);
    if (Version >= 3) {
        UpperGap = ReadInt32LE(S);
        BottomGap = ReadInt32LE(S);
    }
    if (Version >= 80) {
        LeftGap = ReadInt32LE(S);
        RightGap = ReadInt32LE(S);
    }
    if (Version >= 7 && Version <= 90)
        ReadInt32LE(S); // retired
    if (Version >= 7)
        TextMargin = ReadInt32LE(S);
    if (Version >= 90)
        ReadWideStringFromStream(S, Filter);
    if (Version >= 4)
        StoreType = Reader.Ordinal<TRSStoreType>(static_cast<int>(TRSStoreType::rstFastThumb) + 1);
    return SnapshotHeadOk();
}

void TRSMLayoutSettings::TakeSnapshotHead(const TRSMLayoutSettings& Head) {
    ThumbWidth = Head.ThumbWidth;
    ThumbHeight = Head.ThumbHeight;
    UpperGap = Head.UpperGap;
    BottomGap = Head.BottomGap;
    LeftGap = Head.LeftGap;
    RightGap = Head.RightGap;
    TextMargin = Head.TextMargin;
    Filter = Head.Filter;
    StoreType = Head.StoreType;
}

} // namespace rs
