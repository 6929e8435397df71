// The state of a bitmap and what carries it between bitmaps: every field lives in one of
// the state groups (rsxbitmaps.h), and Swap, SwitchTo, the C++ moves and Assign treat each
// group by its rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bitmap_test_util.h"
#include "component.h"
#include "rsmask.h"
#include "rsxbitmaps.h"
#include "rsxicc.h"

namespace rs {
namespace bitmap_state_test {

// ---------------------------------------------------------------------------
// A bitmap is its base and its state groups, nothing else. A field declared in TRSBitmap
// itself would be carried by none of the group rules; it makes the bitmap larger than the
// groups, and these checks fail.
struct TBareBitmap : TRSBaseBitmap, TRSBitmapState {};
static_assert(sizeof(TRSBitmap) == sizeof(TBareBitmap),
              "TRSBitmap declares a field outside its state groups: put it into the group whose rule "
              "fits it (rsxbitmaps.h, TRSBitmapState)");
// The groups end on a whole word, so even a one-byte field would show above.
struct TBareBitmapAndAByte : TBareBitmap {
    char Extra;
};
static_assert(sizeof(TBareBitmapAndAByte) > sizeof(TBareBitmap),
              "the last state group must end without padding (see TRSBitmapState)");

// ---------------------------------------------------------------------------
// The rules, observed through the public properties: each row marks one field of a
// bitmap A, runs an operation between A and an unmarked bitmap B, and looks where the
// mark went.

enum class Rule {
    Exchanged, // Swap: B shows the mark and A shows B's value
    Moved,     // SwitchTo: B shows the mark, A no longer does
    Copied,    // SwitchTo, Assign: B shows the mark, A still does
    Kept,      // A keeps the mark, B does not show it
    Unchecked, // the operation sets the field itself (Assign fires Changed: Modified)
};

struct Ctx {
    TRSBitmap* Parent = nullptr; // for regions of interest; outlives A and B
    TComponent* Owner = nullptr;
    std::vector<uint8_t>* Buffer = nullptr; // a caller's pixel block
};

struct Row {
    const char* Name;
    std::function<void(TRSBitmap& A, const Ctx& C)> Mark;
    std::function<std::string(TRSBitmap& B)> Read;
    Rule Swap, SwitchTo, Assign;
};

template <class T> std::string Str(const T& v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string Ptr(const void* p) {
    return p ? Str(p) : "null";
}

std::string Mask(TRSBitmap& B) {
    TRSMask* m = B.AdjustmentsMaskOpt();
    if (!m)
        return "none";
    std::string s = Str(m->Width()) + "x" + Str(m->Height()) + ":";
    for (int32_t y = 0; y < m->Height(); ++y)
        for (int32_t x = 0; x < m->Width(); ++x)
            s += m->IsPointInside(x, y) ? '#' : '.';
    return s;
}

std::string FirstByte(TRSBitmap& B) {
    const auto* row = static_cast<const uint8_t*>(B.IsEmpty() ? nullptr : B.GetScanLine(0));
    return row ? Str(int{row[0]}) : "none";
}

using test::Rgb;

// Every bitmap of a row starts as this: 4 x 3 rs8p, not modified.
void Base(TRSBitmap& B) {
    ASSERT_TRUE(B.Allocate(4, 3, TRSPixelFormat::rs8p));
    B.SetModified(false);
}

const std::vector<Row>& Rows() {
    using R = Rule;
    using B = TRSBitmap;
    static const std::vector<Row> rows = {
        // Layout: exchanged by Swap, moved by SwitchTo, taken by Assign (IsAlpha stays).
        {"size", [](B& a, const Ctx&) { a.Allocate(7, 5, TRSPixelFormat::rs8p); },
         [](B& b) { return Str(b.Width()) + "x" + Str(b.Height()); }, R::Exchanged, R::Moved, R::Copied},
        {"pixel format", [](B& a, const Ctx&) { a.Allocate(4, 3, TRSPixelFormat::rs24RGB); },
         [](B& b) {
             return Str(static_cast<int>(b.PixelFormat())) + "/" + Str(b.BitCount()) + "/" + Str(b.RowLen());
         },
         R::Exchanged, R::Moved, R::Copied},
        {"origin", [](B& a, const Ctx&) { a.SetOrigin(TRSBitmapOrigin::rsboTOPLEFT); },
         [](B& b) { return Str(static_cast<int>(b.Origin())); }, R::Exchanged, R::Moved, R::Copied},
        {"IsAlpha", [](B& a, const Ctx&) { a.SetIsAlpha(true); }, [](B& b) { return Str(b.IsAlpha()); },
         R::Exchanged, R::Moved, R::Kept},
        {"Full", [](B& a, const Ctx&) { a.SetFull(true); }, [](B& b) { return Str(b.Full()); }, R::Exchanged,
         R::Moved, R::Copied},
        {"palette", [](B& a, const Ctx&) { a.SetPalette(3, Rgb(10, 20, 30)); },
         [](B& b) {
             const TRGB c = b.GetPalette(3);
             return Str(b.PaletteLength()) + ":" + Str(int{c.r}) + "," + Str(int{c.g}) + "," + Str(int{c.b});
         },
         R::Exchanged, R::Moved, R::Copied},
        {"alpha channel", [](B& a, const Ctx&) { a.AlphaChannel(); },
         [](B& b) { return Str(b.AlphaChannelOpt() != nullptr); }, R::Exchanged, R::Moved, R::Copied},
        {"pixels", [](B& a, const Ctx&) { static_cast<uint8_t*>(a.GetScanLine(0))[0] = 77; }, FirstByte,
         R::Exchanged, R::Moved, R::Copied},
        // Storage: exchanged by Swap, moved by SwitchTo, never taken by Assign.
        {"memory block", [](B&, const Ctx&) {}, [](B& b) { return Ptr(b.Memory()); }, R::Exchanged, R::Moved,
         R::Kept},
        {"caller's memory",
         [](B& a, const Ctx& c) {
             a.EncapsulateMemory(c.Buffer->data(), 4, 3, TRSPixelFormat::rs8p, true,
                                 TRSBitmapOrigin::rsboBOTTOMLEFT);
         },
         [](B& b) { return Str(b.EncapsulatedFromMemory()) + "/" + Ptr(b.Memory()); }, R::Exchanged, R::Moved,
         R::Kept},
        // SwitchTo leaves the source empty in the place it was.
        {"location",
         [](B& a, const Ctx&) {
             a.SetMinFileSize(1); // larger images go to a file
             a.SetLocation(TRSLocation::rsFile);
         },
         [](B& b) { return Str(static_cast<int>(b.Location())); }, R::Exchanged, R::Copied, R::Kept},
        {"virtual provider",
         [](B& a, const Ctx&) { a.SetVirtualBitmapProvider(std::make_unique<TObject>()); },
         [](B& b) { return Ptr(b.VirtualBitmapProvider()); }, R::Exchanged, R::Moved, R::Kept},
        // Settings: exchanged by Swap, copied by SwitchTo; Assign takes the palette count, the
        // dithering and the alignment.
        {"PaletteUsed", [](B& a, const Ctx&) { a.SetPaletteUsed(17); },
         [](B& b) { return Str(b.PaletteUsed()); }, R::Exchanged, R::Copied, R::Copied},
        {"DefaultDitherMethod",
         [](B& a, const Ctx&) { a.SetDefaultDitherMethod(TRSDitherMethod::rsDithering); },
         [](B& b) { return Str(static_cast<int>(b.DefaultDitherMethod())); }, R::Exchanged, R::Copied,
         R::Copied},
        {"BitAlignment", [](B& a, const Ctx&) { a.SetBitAlignment(8); },
         [](B& b) { return Str(b.BitAlignment()); }, R::Exchanged, R::Copied, R::Copied},
        {"MemoryAllocator", [](B& a, const Ctx&) { a.SetMemoryAllocator(TRSMemoryAllocator::rsmaVCL); },
         [](B& b) { return Str(static_cast<int>(b.MemoryAllocator())); }, R::Exchanged, R::Copied, R::Kept},
        {"Modified", [](B& a, const Ctx&) { a.SetModified(true); }, [](B& b) { return Str(b.Modified()); },
         R::Exchanged, R::Copied, R::Unchecked},
        {"OnChanged", [](B& a, const Ctx&) { a.OnChanged = [](TObject*) {}; },
         [](B& b) { return Str(static_cast<bool>(b.OnChanged)); }, R::Exchanged, R::Copied, R::Kept},
        {"OnProgress", [](B& a, const Ctx&) { a.OnProgress = [](TObject*, int32_t) {}; },
         [](B& b) { return Str(static_cast<bool>(b.OnProgress)); }, R::Exchanged, R::Copied, R::Kept},
        {"OnRenderVirtualPixel",
         [](B& a, const Ctx&) { a.OnRenderVirtualPixel = [](TObject*, int32_t, int32_t, void*) {}; },
         [](B& b) { return Str(static_cast<bool>(b.OnRenderVirtualPixel)); }, R::Exchanged, R::Copied,
         R::Kept},
        // The colour profile of the pixels: exchanged by Swap, its content moved by SwitchTo,
        // copied by Assign.
        {"colour profile", [](B& a, const Ctx&) { a.ColorProfile()->Assign_sRGBProfile(); },
         [](B& b) { return Str(b.ColorProfile()->RawLength()); }, R::Exchanged, R::Moved, R::Copied},
        // Display adjustments: kept by Swap and SwitchTo, copied by Assign (not the display's
        // profile).
        {"BlackValue", [](B& a, const Ctx&) { a.SetBlackValue(0.25); },
         [](B& b) { return Str(b.BlackValue()); }, R::Kept, R::Kept, R::Copied},
        {"WhiteValue", [](B& a, const Ctx&) { a.SetWhiteValue(0.75); },
         [](B& b) { return Str(b.WhiteValue()); }, R::Kept, R::Kept, R::Copied},
        {"ChannelOffset", [](B& a, const Ctx&) { a.SetChannelOffset(3, 9); },
         [](B& b) { return Str(b.ChannelOffset(3)) + "/" + Str(b.EnableChannelOffset()); }, R::Kept, R::Kept,
         R::Copied},
        {"EnableChannelOffset", [](B& a, const Ctx&) { a.SetEnableChannelOffset(true); },
         [](B& b) { return Str(b.EnableChannelOffset()); }, R::Kept, R::Kept, R::Copied},
        {"Contrast", [](B& a, const Ctx&) { a.SetContrast(33); }, [](B& b) { return Str(b.Contrast()); },
         R::Kept, R::Kept, R::Copied},
        {"colour map",
         [](B& a, const Ctx&) {
             TRSArrayOfTRGB map(256);
             map[1] = Rgb(9, 8, 7);
             a.AssignColorMap(map);
         },
         [](B& b) {
             const auto& m = b.ColorMap();
             return Str(m.size()) + (m.empty() ? "" : ":" + Str(int{m[1].r}));
         },
         R::Kept, R::Kept, R::Copied},
        {"adjustments mask",
         [](B& a, const Ctx&) {
             a.AdjustmentsMask()->AllocateBits(4, 3, 8, true);
             a.AdjustmentsMask()->SetRectangle(1, 1, 2, 2, 255);
             a.AdjustmentsMask()->SyncRect();
         },
         Mask, R::Kept, R::Kept, R::Copied},
        {"display profile", [](B& a, const Ctx&) { a.RenderColorProfile()->Assign_AdobeRGB1998(); },
         [](B& b) {
             return Str(b.RenderColorProfile()->RawLength()) + ":" + b.RenderColorProfile()->Description();
         },
         R::Kept, R::Kept, R::Kept},
        // Context, region link, parameters and Access: each bitmap keeps its own.
        {"Filename", [](B& a, const Ctx&) { a.SetFilename("a.png"); }, [](B& b) { return b.Filename(); },
         R::Kept, R::Kept, R::Kept},
        {"FileType", [](B& a, const Ctx&) { a.SetFileType(7); }, [](B& b) { return Str(b.FileType()); },
         R::Kept, R::Kept, R::Kept},
        {"MinFileSize", [](B& a, const Ctx&) { a.SetMinFileSize(123456789); },
         [](B& b) { return Str(b.MinFileSize()); }, R::Kept, R::Kept, R::Kept},
        {"WicFastLoading", [](B& a, const Ctx&) { a.SetWicFastLoading(true); },
         [](B& b) { return Str(b.WicFastLoading()); }, R::Kept, R::Kept, R::Kept},
        {"owner", [](B& a, const Ctx& c) { a.RS_SetOwner(c.Owner); }, [](B& b) { return Ptr(b.RS_Owner()); },
         R::Kept, R::Kept, R::Kept},
        {"saved states", [](B& a, const Ctx&) { a.SaveState(); },
         [](B& b) { return Str(b.SavedStatesCount()); }, R::Kept, R::Kept, R::Kept},
        {"region of interest",
         [](B& a, const Ctx& c) {
             a = std::move(*c.Parent->CreateROIBitmap(TRect{0, 0, 3, 2}, TRSPixelFormat::rsNull, false));
         },
         [](B& b) { return Ptr(b.ROIOriginalBitmap()); }, R::Kept, R::Kept, R::Kept},
        {"ParamsEnabled", [](B& a, const Ctx&) { a.SetParamsEnabled(true); },
         [](B& b) { return Str(b.ParamsEnabled()); }, R::Kept, R::Kept, R::Kept},
        {"Access", [](B& a, const Ctx&) { a.SetAccess(TRSDataAccess{TRSDataAccessItem::rsdRead}); },
         [](B& b) { return Str(b.Access().Contains(TRSDataAccessItem::rsdWrite)); }, R::Kept, R::Kept,
         R::Kept},
    };
    return rows;
}

enum class Op { Swap, SwitchTo, MoveConstruct, MoveAssign, Assign };

const char* OpName(Op op) {
    switch (op) {
    case Op::Swap:
        return "Swap";
    case Op::SwitchTo:
        return "SwitchTo";
    case Op::MoveConstruct:
        return "move constructor";
    case Op::MoveAssign:
        return "move assignment";
    case Op::Assign:
        return "Assign";
    }
    return "?";
}

// Where the mark must be after the operation: Target is the bitmap that received.
void Expect(Rule rule, const std::string& marked, const std::string& bBefore, const std::string& aAfter,
            const std::string& target, const std::string& what) {
    switch (rule) {
    case Rule::Exchanged:
        EXPECT_EQ(target, marked) << what;
        EXPECT_EQ(aAfter, bBefore) << what;
        break;
    case Rule::Moved:
        EXPECT_EQ(target, marked) << what;
        EXPECT_NE(aAfter, marked) << what;
        break;
    case Rule::Copied:
        EXPECT_EQ(target, marked) << what;
        EXPECT_EQ(aAfter, marked) << what;
        break;
    case Rule::Kept:
        EXPECT_EQ(aAfter, marked) << what;
        EXPECT_NE(target, marked) << what;
        break;
    case Rule::Unchecked:
        break;
    }
}

TEST(BitmapState, EachGroupTravelsByItsRule) {
    for (const Row& r : Rows()) {
        for (Op op : {Op::Swap, Op::SwitchTo, Op::MoveConstruct, Op::MoveAssign, Op::Assign}) {
            const std::string what = std::string(r.Name) + ", " + OpName(op);
            // Declared first, freed last: a region of interest goes back into its parent.
            TRSBitmap parent(4, 3, TRSPixelFormat::rs8p);
            TComponent owner;
            std::vector<uint8_t> buffer(64, 5);
            const Ctx ctx{&parent, &owner, &buffer};
            TRSBitmap a;
            TRSBitmap b;
            Base(a);
            Base(b);
            r.Mark(a, ctx);
            const std::string marked = r.Read(a);
            const std::string bBefore = r.Read(b);
            ASSERT_NE(marked, bBefore) << what << ": the mark does not show";
            switch (op) {
            case Op::Swap:
                a.Swap(&b);
                Expect(r.Swap, marked, bBefore, r.Read(a), r.Read(b), what);
                break;
            case Op::SwitchTo:
                a.SwitchTo(&b);
                Expect(r.SwitchTo, marked, bBefore, r.Read(a), r.Read(b), what);
                break;
            case Op::MoveConstruct: {
                // The whole state travels.
                TRSBitmap c(std::move(a));
                EXPECT_EQ(r.Read(c), marked) << what;
                break;
            }
            case Op::MoveAssign:
                b = std::move(a);
                EXPECT_EQ(r.Read(b), marked) << what;
                break;
            case Op::Assign:
                b.Assign(&a);
                Expect(r.Assign, marked, bBefore, r.Read(a), r.Read(b), what);
                break;
            }
        }
    }
}

TEST(BitmapState, SwitchToMovesTheProfileContentNotTheObjects) {
    TRSBitmap a(4, 3, TRSPixelFormat::rs24RGB);
    TRSBitmap b(4, 3, TRSPixelFormat::rs24RGB);
    a.ColorProfile()->Assign_sRGBProfile();
    const int32_t len = a.ColorProfile()->RawLength();
    ASSERT_GT(len, 0);
    TRSICC* aProfile = a.ColorProfile();
    TRSICC* bProfile = b.ColorProfile();
    a.SwitchTo(&b);
    // Pointers handed out before stay valid: each bitmap keeps its object.
    EXPECT_EQ(a.ColorProfile(), aProfile);
    EXPECT_EQ(b.ColorProfile(), bProfile);
    EXPECT_EQ(bProfile->RawLength(), len);
    EXPECT_EQ(aProfile->RawLength(), 0);
}

// Operations that re-lay the image through a temporary bitmap keep its colour profile: it
// describes the pixels, which they keep.
TEST(BitmapState, ReLayingTheImageKeepsTheColourProfile) {
    struct Case {
        const char* name;
        std::function<void(TRSBitmap&)> run;
    };
    const Case cases[] = {
        {"SetWidth", [](TRSBitmap& b) { b.SetWidth(9); }},
        {"SetHeight", [](TRSBitmap& b) { b.SetHeight(2); }},
        {"Location to file",
         [](TRSBitmap& b) {
             b.SetMinFileSize(1);
             b.SetLocation(TRSLocation::rsFile);
             ASSERT_EQ(b.Location(), TRSLocation::rsFile);
         }},
        {"BitAlignment", [](TRSBitmap& b) { b.SetBitAlignment(8); }},
    };
    for (const Case& c : cases) {
        TRSBitmap b(5, 4, TRSPixelFormat::rs24RGB);
        b.ColorProfile()->Assign_sRGBProfile();
        const int32_t len = b.ColorProfile()->RawLength();
        ASSERT_GT(len, 0);
        static_cast<uint8_t*>(b.GetScanLine(1))[2] = 61;
        c.run(b);
        EXPECT_EQ(b.ColorProfile()->RawLength(), len) << c.name;
        EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(1))[2], 61) << c.name;
    }
}

TEST(BitmapState, SwitchToLeavesTheSourceEmptyWithAFreshFileStore) {
    TRSBitmap a;
    a.SetMinFileSize(1); // file storage
    ASSERT_TRUE(a.Allocate(6, 4, TRSPixelFormat::rs24RGB));
    ASSERT_EQ(a.Location(), TRSLocation::rsFile);
    static_cast<uint8_t*>(a.GetScanLine(2))[1] = 99;
    TRSBitmap b;
    a.SwitchTo(&b);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.Location(), TRSLocation::rsFile);
    EXPECT_EQ(a.PixelFormat(), TRSPixelFormat::rsNull);
    EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(2))[1], 99);
    // The source can hold an image again, in a store of its own.
    ASSERT_TRUE(a.Allocate(6, 4, TRSPixelFormat::rs24RGB));
    static_cast<uint8_t*>(a.GetScanLine(2))[1] = 11;
    EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(2))[1], 99);
}

TEST(BitmapState, SwapTwiceRestoresBothBitmaps) {
    TRSBitmap a(5, 3, TRSPixelFormat::rs8p);
    TRSBitmap b;
    b.SetMinFileSize(1);
    ASSERT_TRUE(b.Allocate(2, 7, TRSPixelFormat::rs48RGB));
    a.SetPalette(2, Rgb(1, 2, 3));
    a.SetContrast(12);
    b.SetContrast(-4);
    static_cast<uint8_t*>(a.GetScanLine(1))[0] = 42;
    static_cast<uint8_t*>(b.GetScanLine(6))[5] = 24;
    a.Swap(&b);
    EXPECT_EQ(a.PixelFormat(), TRSPixelFormat::rs48RGB);
    EXPECT_EQ(a.Location(), TRSLocation::rsFile);
    EXPECT_EQ(a.Contrast(), 12); // the display adjustments stay
    EXPECT_EQ(static_cast<const uint8_t*>(a.GetScanLine(6))[5], 24);
    a.Swap(&b);
    EXPECT_EQ(a.Width(), 5);
    EXPECT_EQ(a.PixelFormat(), TRSPixelFormat::rs8p);
    EXPECT_EQ(a.GetPalette(2).g, 2);
    EXPECT_EQ(static_cast<const uint8_t*>(a.GetScanLine(1))[0], 42);
    EXPECT_EQ(b.Location(), TRSLocation::rsFile);
    EXPECT_EQ(b.Contrast(), -4);
    EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(6))[5], 24);
}

TEST(BitmapState, AssignFromItsOwnAlphaChannelReadsItBeforeReplacingIt) {
    TRSBitmap b(6, 4, TRSPixelFormat::rs24RGB);
    b.Fill(0.0);
    b.AlphaChannel()->Fill(77.0);
    b.AlphaChannel()->SetPixels_rs8(2, 1, 200);
    b.Assign(b.AlphaChannel()); // the channel is the source and would go with the old image
    ASSERT_EQ(b.Width(), 6);
    ASSERT_EQ(b.Height(), 4);
    EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs8g);
    EXPECT_EQ(b.GetPixels_rs8(0, 0), 77);
    EXPECT_EQ(b.GetPixels_rs8(2, 1), 200);
}

} // namespace bitmap_state_test
} // namespace rs
