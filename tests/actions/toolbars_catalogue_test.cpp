// The toolbar button catalogue and its assembly: the controls of each default toolbar in
// display order against lists written from the catalogue's tables, the separator rule, the
// include test, custom buttons and the layer-kind groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "rsxtoolbars_catalogue.h"

namespace toolbars_catalogue_test {

using namespace rs;
using B = TRastrumViewButton;
using K = TRSLayerKind;

// The built controls as "ID ID | ID": separators as "|", custom buttons as "c<ID>".
std::string Ids(const std::vector<TRSToolbarSlot>& Slots) {
    // The kind of a slot is looked at before its ID. An owner-drawn box prints as a plain number
    // just like an action, so a golden string fixes order and grouping but does not tell a box
    // from a button.
    std::ostringstream o;
    for (size_t i = 0; i < Slots.size(); ++i) {
        // The space goes in front of each slot but the first, so the string has no outer blanks
        // and goldens compare exactly. An empty list gives an empty string.
        if (i)
            o << ' ';
        if (Slots[i].Kind == TRSToolbarSlotKind::tskSeparator)
            o << '|';
        else if (Slots[i].Kind == TRSToolbarSlotKind::tskCustom)
            o << 'c' << Slots[i].ButtonID;
        else
            o << Slots[i].ButtonID;
    }
    return o.str();
}

// A view toolbar's catalogue input as a toolbar with default settings sees it: a view
// attached with its default layer options (multiple selection allowed), no layer.
TRSViewCatalogueInput ViewInput(TRSViewMode Mode) {
    TRSViewCatalogueInput in;
    const bool pdf = Mode == TRSViewMode::rsvPdfViewing || Mode == TRSViewMode::rsvPdfEditing;
    // In the two PDF modes the default groups go through the PDF filter first, and the Pdf flag
    // below is set from the same test, so the groups and the flag cannot disagree.
    in.Buttons = pdf ? RSPdfViewButtons(RSDefaultViewButtons(Mode)) : RSDefaultViewButtons(Mode);
    in.Pdf = pdf;
    in.ViewAttached = true;
    // This is what brings 2053 into the layer editing golden: an attached view without multiple
    // selection would lose that button.
    in.AllowMultiSelect = true;
    return in;
}

// The default assembly has no handlers and refuses nothing, so the result shows the catalogue's
// own order and separators.
std::vector<TRSToolbarSlot> Build(const std::vector<TRSCatalogueItem>& Items, TRSToolbarAssembly A = {}) {
    return RSAssembleToolbar(Items, A);
}

std::string ViewIds(const TRSViewCatalogueInput& In) {
    TRSToolbarAssembly a;
    // Extra is read in both stages, by the catalogue and by the assembly, so it is copied over
    // here. Other assembly settings keep their defaults.
    a.Extra = In.Extra;
    return Ids(Build(RSViewToolbarCatalogue(In), a));
}

// Written from the catalogue's tables by hand (not from the code): the default toolbar of
// every view mode and of rich edits.
TEST(ToolbarCatalogue, DefaultToolbarsListTheirControlsInDisplayOrder) {
    struct Case {
        TRSViewMode Mode;
        const char* Golden;
    };
    const Case cases[] = {
        {TRSViewMode::rsvViewing,
         "1000 1001 1002 | 1003 1006 1005 1004 | 1007 | 1008 1009 1010 1011 | 1015 1017"},
        {TRSViewMode::rsvEditing,
         "1000 1001 1002 | 1008 1009 1010 1011 | 1012 1013 1014 | 1015 1016 | 1020 1021 "
         "1022 1023 1024 1025 1026 | 1031 | 1035 1034 1039 1040 1036 1037 1042 1038 1041 "
         "1043 | 1044 1045"},
        {TRSViewMode::rsvSelection, "1012 1013 1014 | 1025 1026 | 1031"},
        {TRSViewMode::rsvLayerEditing,
         "2000 2001 2002 | 1008 1009 1010 1011 | 1012 1013 1014 | 1015 1019 1018 | "
         "2003 2004 2005 2006 2007 2008 2009 2010 2011 | 2012 2013 2014 2015 2016 "
         "2017 | 2047 | 2018 2019 | 2024 | 2048 2053 | 1044 1045"},
        {TRSViewMode::rsvLayerSelection, "2012 2013 2014 2015 2016 2017 | 2047 | 2018 2019 | 2024"},
        {TRSViewMode::rsvPdfViewing,
         "1000 1003 1006 1005 1004 | 1007 | 1504 1502 1503 | 1008 1009 1010 1011 1510 "
         "1509 | 1015 1500"},
        {TRSViewMode::rsvPdfEditing,
         "1000 1001 1002 | 1003 1006 1005 1004 | 1007 | 1504 1502 1503 | 1008 1009 "
         "1010 1011 1510 1509 | 1012 1013 1014 | 1015 1500 | 1508 1507 1506 1505 | "
         "1020 1021"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewIds(ViewInput(c.Mode)), c.Golden) << "mode " << static_cast<int>(c.Mode);

    // Wide is left at its default here, which gives the four separate buttons 6013 6015 6014 6016
    // in a group of their own.
    TRSRichEditCatalogueInput rich;
    rich.Buttons = RSDefaultRichEditButtons();
    EXPECT_EQ(
        Ids(Build(RSRichEditToolbarCatalogue(rich))),
        "6005 6006 6007 6008 | 6009 6010 6011 | 6013 6015 6014 6016 | 6017 6018 | 6030 6031 | 6020 6021 "
        "6022 6023 | 6025 6026 6027 6028 6029 6035");
    // In the narrow form 6012 stands in for those four buttons. It joins the group of 6009 to
    // 6011, so one separator goes as well.
    rich.Wide = false;
    EXPECT_EQ(
        Ids(Build(RSRichEditToolbarCatalogue(rich))),
        "6005 6006 6007 6008 | 6009 6010 6011 6012 | 6017 6018 | 6030 6031 | 6020 6021 6022 6023 | 6025 "
        "6026 6027 6028 6029 6035");
}

TEST(ToolbarCatalogue, PdfToolbarKeepsItsGroupsWithPageCommandsAndItsOwnFitID) {
    // Every group asked for: a PDF view keeps Open to Mouse Select, Rotate and Other.
    TRastrumViewButtons all;
    // The set is filled by number, 0 to 31, so the filter is tried on every value in that range
    // and not just on the groups some mode uses by default.
    for (int i = 0; i < 32; ++i)
        all.Include(static_cast<B>(i));
    const TRastrumViewButtons kept = RSPdfViewButtons(all);
    for (int i = 0; i < 32; ++i) {
        // The comparison relies on the declaration order of the enumeration: everything up to
        // Mouse Select is expected to stay. A group inserted before Mouse Select would silently be
        // expected in PDF toolbars too.
        const bool expected = i <= static_cast<int>(B::ivbMouseSelect) ||
                              i == static_cast<int>(B::ivbImageEditRotate) ||
                              i == static_cast<int>(B::ivbImageEditOther);
        EXPECT_EQ(kept.Contains(static_cast<B>(i)), expected) << "group " << i;
    }
    TRSViewCatalogueInput in;
    in.Buttons = kept;
    in.Pdf = true;
    // The raw catalogue is examined, not the assembled toolbar, so separator points are still
    // among the items and Setup and ClassName can be checked.
    const auto items = RSViewToolbarCatalogue(in);
    std::vector<int32_t> ids;
    for (const auto& it : items) {
        // A separator point is no control, so its ID must not enter the uniqueness check.
        if (it.Kind == TRSCatalogueKind::ckSeparatorPoint)
            continue;
        // The ID is added before it is counted, so a count of 1 means that no earlier control had
        // it. A repeated ID fails at its second appearance, which names the culprit.
        ids.push_back(it.ButtonID);
        // No two controls of one toolbar share an ID, so a handler can tell Fit from 100 %.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), it.ButtonID), 1) << it.ButtonID;
    }
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1025), 0) << "Crop is replaced by the page commands";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1016), 0) << "the image selection drop-down gives way";
    for (int32_t id : {1505, 1506, 1507, 1508, 1500, RSButtonID::PdfFit, 1509})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
    // Fit is looked up by its class name because its ID is the very thing under test.
    const auto fit = std::find_if(items.begin(), items.end(), [](const TRSCatalogueItem& i) {
        return std::string(i.ClassName) == "TRastrumViewFit";
    });
    // This must be an ASSERT: the next check dereferences the iterator, which is invalid when
    // nothing was found.
    ASSERT_NE(fit, items.end());
    EXPECT_NE(fit->ButtonID, RSButtonID::ZoomFullSize);
    // Open and Save limited to PDF documents.
    for (const auto& it : items) {
        if (it.ButtonID == 1000 || it.ButtonID == 1002) {
            EXPECT_EQ(it.Setup, TRSCatalogueSetup::csPdfFileType) << it.ButtonID;
        }
    }
}

TEST(ToolbarCatalogue, WithoutExtraControlsColourBoxesBecomeActionsAndOtherBoxesGo) {
    TRSViewCatalogueInput in = ViewInput(TRSViewMode::rsvEditing);
    in.Extra = false;
    // Compared with the default editing toolbar, the boxes 1008 and 1039 are gone while their
    // neighbours and the separators stay as they were.
    EXPECT_EQ(ViewIds(in),
              "1000 1001 1002 | 1009 1010 1011 | 1012 1013 1014 | 1015 1016 | 1020 1021 1022 1023 "
              "1024 1025 1026 | 1031 | 1035 1034 1040 1036 1037 1042 1038 1041 1043 | 1044 1045");
    // These groups hold the colour boxes and several other boxes. The font group shows only for a
    // fitting layer, hence the current text layer set below.
    in.Buttons = {B::ivbImageEditTools, B::ivbLayersStyle, B::ivbLayersFont};
    in.HasLayer = true;
    in.LayerKind = K::rslkText;
    TRSRichEditCatalogueInput rich;
    rich.Buttons = RSDefaultRichEditButtons();
    rich.Extra = false;
    std::vector<TRSCatalogueItem> items = RSViewToolbarCatalogue(in);
    const auto richItems = RSRichEditToolbarCatalogue(rich);
    // The view and rich edit catalogues are joined into one list, so a single assembly covers the
    // controls of both.
    items.insert(items.end(), richItems.begin(), richItems.end());
    TRSToolbarAssembly a;
    // The flag was already given to both catalogues, but the assembly has its own copy and must be
    // told as well.
    a.Extra = false;
    const auto slots = RSAssembleToolbar(items, a);
    std::vector<int32_t> actions;
    for (const auto& s : slots) {
        // No slot of any group may remain owner-drawn. The actions are collected on the way, to
        // show that the colour controls came back as buttons and did not just vanish.
        EXPECT_NE(s.Kind, TRSToolbarSlotKind::tskOwnerDrawn) << s.ButtonID;
        if (s.Kind == TRSToolbarSlotKind::tskAction)
            actions.push_back(s.ButtonID);
    }
    for (int32_t id : {RSButtonID::SelectColor, RSButtonID::LayerFontColor, RSButtonID::RichEditFontColor})
        EXPECT_EQ(std::count(actions.begin(), actions.end(), id), 1) << id;
    // The remaining boxes have no button to replace them, so their IDs may not turn up in a slot
    // of any kind.
    for (int32_t id : {1008, 1039, 2013, 2014, 2017, 2026, 6006})
        for (const auto& s : slots)
            EXPECT_NE(s.ButtonID, id);
}

TEST(ToolbarCatalogue, MoveLayersNeedsMultipleLayerSelection) {
    TRSViewCatalogueInput in;
    in.Buttons = {B::ivbLayersMoveAndAlign};
    struct Case {
        bool Attached, Multi, Wide;
        const char* Golden;
    };
    // The flags are Attached, Multi and Wide. Without an attached view 2053 stays even though
    // Multi is false, since there are no layer options to forbid it. Wide swaps 2048 for the four
    // buttons 2052 2051 2050 2049 and leaves the rule for 2053 unchanged.
    for (const Case& c :
         {Case{true, true, false, "2048 2053"}, Case{true, false, false, "2048"},
          Case{false, false, false, "2048 2053"}, Case{true, false, true, "2052 2051 2050 2049"},
          Case{true, true, true, "2052 2051 2050 2049 2053"}}) {
        in.ViewAttached = c.Attached;
        in.AllowMultiSelect = c.Multi;
        in.Wide = c.Wide;
        EXPECT_EQ(ViewIds(in), c.Golden) << c.Attached << c.Multi << c.Wide;
    }
}

TEST(ToolbarCatalogue, LayerGroupsFollowTheKindOfTheSelectedLayer) {
    struct Case {
        bool HasLayer;
        K Kind;
        bool Formatted;
        bool AutoHide;
        const char* Golden;
    };
    // This group is the same for every layer kind, so it is kept out of the table. The trailing
    // blank lets each golden start with its separator.
    const char* style = "2012 2013 2014 2015 2016 2017 ";
    // The first case has no layer, so its kind must not count: 2040, which a real image layer
    // shows, is absent. A formatted text layer loses both 2025 to 2028 and 2029 to 2031 but keeps
    // 2036 and 2023.
    const Case cases[] = {
        {false, K::rslkImage, false, true, "| 2047 | 2018 2019 | 2024"},
        {true, K::rslkText, false, true,
         "| 2025 2026 2027 2028 | 2029 2030 2031 | 2036 2047 | 2018 2019 | 2023 2024"},
        {true, K::rslkText, true, true, "| 2036 2047 | 2018 2019 | 2023 2024"},
        {true, K::rslkShape, false, true, "| 2035 | 2047 | 2018 2019 | 2024 2022"},
        {true, K::rslkLine, false, true,
         "| 2025 2026 2027 2028 | 2036 2037 2038 2039 2045 2046 2047 | 2018 2019 | 2024"},
        {true, K::rslkImage, false, true, "| 2040 2047 | 2018 2019 | 2024 2022"},
        {true, K::rslkPolyline, false, true, "| 2041 2047 | 2018 2019 | 2024"},
        {true, K::rslkAngle, false, true, "| 2025 2026 2027 2028 | 2042 2043 2044 2047 | 2018 2019 | 2024"},
        // Without auto-hiding every kind's buttons show at once, the shape list first; a
        // formatted text layer still hides the font style.
        {true, K::rslkImage, false, false,
         "| 2025 2026 2027 2028 | 2029 2030 2031 | 2035 | 2040 2036 2037 2038 "
         "2039 2045 2046 2041 2042 2043 2044 2047 | 2018 2019 | 2023 2024 2022"},
        {true, K::rslkText, true, false,
         "| 2025 2026 2027 2028 | 2035 | 2040 2036 2037 2038 2039 2045 2046 2041 "
         "2042 2043 2044 2047 | 2018 2019 | 2023 2024 2022"},
    };
    for (const Case& c : cases) {
        // The input is built anew for each case, so no flag carries over from the case before.
        TRSViewCatalogueInput in = ViewInput(TRSViewMode::rsvLayerSelection);
        in.HasLayer = c.HasLayer;
        in.LayerKind = c.Kind;
        in.LayerFormatted = c.Formatted;
        in.AutoHideButtons = c.AutoHide;
        EXPECT_EQ(ViewIds(in), std::string(style) + c.Golden)
            << "kind " << static_cast<int>(c.Kind) << " formatted " << c.Formatted << " autohide "
            << c.AutoHide;
    }
}

TEST(ToolbarCatalogue, LayerOpenAndSaveGiveWayToTheImageOnes) {
    TRSViewCatalogueInput in;
    struct Case {
        TRastrumViewButtons Buttons;
        const char* Golden;
    };
    // Open and Save give way separately. With only Image Open, 1000 takes the place of 2000 in the
    // same group. With only Image Save, 1001 and 1002 replace 2001 and 2002, and 2000 is left in a
    // group of its own behind them.
    for (const Case& c : {Case{{B::ivbLayersOpenSave}, "2000 2001 2002"},
                          Case{{B::ivbLayersOpenSave, B::ivbImageOpen}, "1000 2001 2002"},
                          Case{{B::ivbLayersOpenSave, B::ivbImageSave}, "1001 1002 | 2000"},
                          Case{{B::ivbLayersOpenSave, B::ivbImageOpen, B::ivbImageSave}, "1000 1001 1002"}}) {
        in.Buttons = c.Buttons;
        EXPECT_EQ(ViewIds(in), c.Golden);
    }
}

TEST(ToolbarAssembly, RefusedButtonsLeaveNoDoubledOrOuterSeparator) {
    const auto items = RSViewToolbarCatalogue(ViewInput(TRSViewMode::rsvEditing));
    // Refusing a whole group at the start, in the middle and at the end, and all of them.
    struct Case {
        std::vector<int32_t> Refused;
        const char* Golden;
    };
    const Case cases[] = {
        {{1000, 1001, 1002},
         "1008 1009 1010 1011 | 1012 1013 1014 | 1015 1016 | 1020 1021 1022 1023 1024 1025 "
         "1026 | 1031 | 1035 1034 1039 1040 1036 1037 1042 1038 1041 1043 | 1044 1045"},
        {{1031},
         "1000 1001 1002 | 1008 1009 1010 1011 | 1012 1013 1014 | 1015 1016 | 1020 1021 1022 1023 1024 "
         "1025 1026 | 1035 1034 1039 1040 1036 1037 1042 1038 1041 1043 | 1044 1045"},
        {{1044, 1045},
         "1000 1001 1002 | 1008 1009 1010 1011 | 1012 1013 1014 | 1015 1016 | 1020 1021 1022 1023 "
         "1024 1025 1026 | 1031 | 1035 1034 1039 1040 1036 1037 1042 1038 1041 1043"},
        {{1031, 1035, 1034, 1039, 1040, 1036, 1037, 1042, 1038, 1041, 1043},
         "1000 1001 1002 | 1008 1009 1010 1011 | 1012 1013 1014 | 1015 1016 | 1020 1021 1022 1023 1024 1025 "
         "1026 | "
         "1044 1045"},
        {{1013},
         "1000 1001 1002 | 1008 1009 1010 1011 | 1012 1014 | 1015 1016 | 1020 1021 1022 1023 1024 1025 1026 "
         "| 1031 | 1035 1034 1039 1040 1036 1037 1042 1038 1041 1043 | 1044 1045"},
    };
    for (const Case& c : cases) {
        TRSToolbarAssembly a;
        // The list starts empty for each case, because its final size is compared with the number
        // of controls: 3 + 4 + 3 + 2 + 7 + 1 + 10 + 2 = 32, group by group. Separators are not
        // asked about, and a refusal must not cut the questions short.
        std::vector<int32_t> asked;
        a.ToolbarID = RSViewToolbarIDBase + 1;
        // The handler gets the plain button ID, as the catalogue lists it, and answers true to
        // keep the button.
        a.Include = [&](int32_t id) {
            asked.push_back(id);
            return std::find(c.Refused.begin(), c.Refused.end(), id) == c.Refused.end();
        };
        EXPECT_EQ(Ids(RSAssembleToolbar(items, a)), c.Golden);
        // Every control of the catalogue was asked about once.
        EXPECT_EQ(asked.size(), 32u);
    }
    // With every control refused, not even a lone separator may be left.
    TRSToolbarAssembly none;
    none.Include = [](int32_t) { return false; };
    EXPECT_EQ(Ids(RSAssembleToolbar(items, none)), "");
}

TEST(ToolbarAssembly, CustomButtonsLandWhereTheyWereOffered) {
    const auto items = RSViewToolbarCatalogue(ViewInput(TRSViewMode::rsvViewing));
    struct Offer {
        int32_t Before;
        int32_t ID;
    };
    // Two at the left end (the second left of the first), one at the right end, a chain of
    // two before 1009 (the second left of the first, both left of 1009).
    const std::vector<Offer> offers{{0, 30001}, {30001, 30002}, {-1, 30003}, {1009, 30004}, {30004, 30005}};
    TRSToolbarAssembly a;
    a.OnAddCustomButton = [&](TObject*, int32_t Before, bool& Add, int32_t& ID, std::string& Caption,
                              std::string&, int32_t& Img) {
        // The assembly asks again with the ID it has just been given, so offers can chain. Before
        // 0 yields 30001, asking for 30001 yields 30002, and asking for 30002 matches no offer.
        // Add is then left untouched, which ends the chain.
        for (const Offer& o : offers)
            if (o.Before == Before) {
                Add = true;
                ID = o.ID;
                Caption = "c" + std::to_string(o.ID);
                // One offer gives a picture number and the others an index, so both forms of the
                // image argument pass through: 2131 should come out as 131 and 7 as 7.
                Img = o.ID == 30003 ? 2131 : 7;
            }
    };
    const auto slots = RSAssembleToolbar(items, a);
    EXPECT_EQ(Ids(slots),
              "c30002 c30001 1000 1001 1002 | 1003 1006 1005 1004 | 1007 | 1008 c30005 c30004 1009 "
              "1010 1011 | 1015 1017 | c30003");
    for (const auto& s : slots) {
        if (s.ButtonID == 30003) {
            EXPECT_EQ(s.ImageIndex, 131) << "a picture number becomes an index";
        }
        if (s.ButtonID == 30001) {
            EXPECT_EQ(s.ImageIndex, 7) << "an index stays one";
        }
    }

    // The settings' handler runs after the toolbar's with the same variables: it sees the
    // toolbar's answer and may add on its own.
    TRSToolbarAssembly both;
    both.OnAddCustomButton = [](TObject*, int32_t Before, bool& Add, int32_t& ID, std::string&, std::string&,
                                int32_t&) {
        if (Before == 0) {
            Add = true;
            ID = 40001;
        }
    };
    // This handler answers only to 40001, an ID that exists only because the toolbar's handler
    // added it. The second button therefore proves that the settings' handler is asked along the
    // same chain.
    both.OnAddCustomToolbarButton = [](TObject*, int32_t Before, bool& Add, int32_t& ID, std::string&,
                                       std::string&, int32_t&) {
        if (Before == 40001) {
            Add = true;
            ID = 40002;
        }
    };
    // The first 18 characters are exactly the two custom buttons and 1000, so the check covers the
    // left end alone.
    EXPECT_EQ(Ids(RSAssembleToolbar(items, both)).substr(0, 18), "c40002 c40001 1000");

    // A handler that adds nothing still takes the separator of a group boundary at the
    // toolbar's end next to the custom buttons' place; without a handler there is none.
    TRSViewCatalogueInput in;
    in.Buttons = {B::ivbImageEditRotate};
    const auto rotate = RSViewToolbarCatalogue(in);
    TRSToolbarAssembly quiet;
    quiet.OnAddCustomButton = [](TObject*, int32_t, bool&, int32_t&, std::string&, std::string&, int32_t&) {};
    EXPECT_EQ(Ids(RSAssembleToolbar(rotate, quiet)), "| 1020 1021");
    EXPECT_EQ(Ids(RSAssembleToolbar(rotate, {})), "1020 1021");
}

TEST(ToolbarAssembly, ButtonsWithoutAnActionClassAreLeftOut) {
    TRSViewCatalogueInput in;
    in.Buttons = {B::ivbImageZoom};
    TRSToolbarAssembly a;
    // The class of 1010 is refused, so that button drops out and its neighbours close up without a
    // separator.
    a.CanCreate = [](const char* cls) { return std::string(cls) != "TRastrumViewZoomOut"; };
    // The owner-drawn zoom box needs no action class.
    EXPECT_EQ(Ids(RSAssembleToolbar(RSViewToolbarCatalogue(in), a)), "1008 1009 1011");
}

TEST(ToolbarCatalogue, DropDownGroups) {
    // Separators in a group are entries whose class name is a dash, so they show up in the joined
    // string like any other entry.
    const auto names = [](int32_t id, bool inpaint) {
        std::string s;
        for (const auto& m : RSDropDownGroup(id, inpaint))
            s += std::string(s.empty() ? "" : " ") + m.ClassName;
        return s;
    };
    EXPECT_EQ(names(1041, false),
              "TRastrumViewSmudgeTool TRastrumViewBlurTool TRastrumViewMotionBlurTool "
              "TRastrumViewSmoothTool TRastrumViewPixelizeTool TRastrumViewBrightnessTool - "
              "TRastrumViewBackgroundEraserTool");
    // With inpainting the extra tool comes last in its section, right before the dash. Only that
    // stretch is searched for, as the rest of the group is covered by the check above.
    EXPECT_NE(names(1041, true).find("TRastrumViewBrightnessTool TRastrumViewInpaintTool -"),
              std::string::npos);
    // Two different button IDs open the same drop-down, so a change to the group of one must hold
    // for the other.
    EXPECT_EQ(names(2003, false), names(5000, false));
    EXPECT_EQ(RSDropDownGroup(1019, false).size(), 6u);
    for (const auto& m : RSDropDownGroup(1019, false))
        EXPECT_EQ(m.Setup, TRSCatalogueSetup::csAllowEditing) << m.ClassName;
    EXPECT_EQ(names(1500, false),
              "TRastrumViewMousePdfSelect TRastrumViewMouseSelectZoom - TRastrumViewMouseSelect "
              "TRastrumViewMouseSelectCircle TRastrumViewMouseSelectLasso "
              "TRastrumViewMouseSelectPolygon - TRastrumViewDeselect");
    // An ID without a drop-down gives an empty list, not an error, and this includes a real button
    // ID such as the rich edit alignment.
    EXPECT_TRUE(RSDropDownGroup(1234, true).empty());
    EXPECT_TRUE(RSDropDownGroup(RSButtonID::RichEditAlignment, true).empty());
}

TEST(ToolbarCatalogue, LayerStateOfAFormattedTextLayerIsItsOwn) {
    // Only text layers have a separate formatted state, 104 beside the plain 4. For a shape layer
    // the formatted flag is ignored and the result stays 1.
    EXPECT_EQ(RSLayerStateID(K::rslkText, true), 104);
    EXPECT_EQ(RSLayerStateID(K::rslkText, false), 4);
    EXPECT_EQ(RSLayerStateID(K::rslkShape, true), 1);
}

} // namespace toolbars_catalogue_test
