// Theme colours: which colours a style replaces, the role table, and the style manager.
#include <gtest/gtest.h>

#include "rssettings.h"
#include "rstheme.h"
#include "syscolors.h"

namespace rs {
namespace theme_test {

// Distinct colours so that every role shows where its answer came from.
constexpr TColor kDarkBtnFace = ToColor(0x202020);
constexpr TColor kDarkWindow = ToColor(0x101010);
constexpr TColor kDarkWindowText = ToColor(0xE0E0E0);
constexpr TColor kDarkGrayText = ToColor(0x808070);

// Sets just four system colours. The rest, such as clHighlight, keep the style's defaults, which
// the role table relies on. The caller owns the result until it hands it to the style manager.
std::unique_ptr<TCustomStyle> MakeDarkStyle(const std::string& name = "Dark") {
    auto st = std::make_unique<TCustomStyle>(name);
    st->SetSystemColor(clBtnFace, kDarkBtnFace);
    st->SetSystemColor(clWindow, kDarkWindow);
    st->SetSystemColor(clWindowText, kDarkWindowText);
    st->SetSystemColor(clGrayText, kDarkGrayText);
    // Encodes the index in the colour, so style colour 0 is 0x010011 and the next 0x020011.
    // StyleCol repeats this formula and must change with it.
    for (int32_t i = 0; i < StyleColorCount; ++i)
        st->SetStyleColor(static_cast<TStyleColor>(i), ToColor(0x010000 * (i + 1) + 0x11));
    // Counts element and kind pairs in loop order, starting at 1. The fill colour of
    // teSelectedItem is the fifth pair and gets 0x000522; ElemCol depends on this order.
    int32_t n = 0;
    for (int32_t e : {teListItem, teSelectedItem, tePanelFrame})
        for (auto w : {TElementColor::ecBorderColor, TElementColor::ecFillColor, TElementColor::ecTextColor})
            st->SetElementColor(e, w, ToColor(0x000100 * (++n) + 0x22));
    return st;
}

TColor StyleCol(TStyleColor c) {
    return ToColor(0x010000 * (static_cast<int32_t>(c) + 1) + 0x11);
}
TColor ElemCol(int32_t element, TElementColor w) {
    // Gives the element's place in the loop of MakeDarkStyle; whatever is not one of the first two
    // is taken as tePanelFrame. For teSelectedItem and ecFillColor the number is 1 * 3 + 1 + 1 =
    // 5, provided the enumerators count border, fill, text from 0.
    const int32_t e = element == teListItem ? 0 : element == teSelectedItem ? 1 : 2;
    return ToColor(0x000100 * (e * 3 + static_cast<int32_t>(w) + 1) + 0x22);
}

// The style manager and the global settings are shared by the whole process. The fixture resets
// the manager before and after each test and puts the theming switch back as it found it.
class ThemeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TStyleManager::Reset();
        // Saved before it is overwritten, so that TearDown can restore it even when a test has
        // switched theming off.
        saved_ = GetGlobalSettings()->EnableTheming();
        GetGlobalSettings()->SetEnableTheming(true);
    }
    void TearDown() override {
        TStyleManager::Reset();
        GetGlobalSettings()->SetEnableTheming(saved_);
    }
    void ActivateDark() {
        // Registration has to come first, since SetStyle refuses unknown names. A failed ASSERT
        // here leaves only this helper; the calling test goes on without the dark style.
        ASSERT_TRUE(TStyleManager::RegisterStyle(MakeDarkStyle()));
        ASSERT_TRUE(TStyleManager::SetStyle("Dark"));
    }
    bool saved_ = true;
};

// Lets a test choose the two answers the theming functions ask a control for. As built it leaves
// all its elements to the style.
class NamedControl : public TStyledControl {
  public:
    std::string name;
    TStyleElements elements = AllStyleElements();
    std::string StyleName() const override { return name; }
    TStyleElements StyleElements() const override { return elements; }
};

TEST_F(ThemeTest, UserColoursAreNeverReplaced) {
    ActivateDark();
    // These inputs stay the same for each role, including numbers above 22 that have no colour in
    // the role table. clBtnText and clInfoBk are system colours, yet they too are passed through.
    for (TColor user : {ToColor(0x123456), clRed, clBtnText, clInfoBk, ToColor(0xCEA27E)})
        for (int role = 0; role <= 30; ++role)
            for (bool custom : {false, true})
                EXPECT_EQ(GetThemedColor(nullptr, static_cast<uint8_t>(role), user, true, custom), user)
                    << "role " << role << " colour " << std::hex << user;
}

// One line of the role table: the role, the colour the caller would paint with, and what must come
// back under the dark style.
struct RoleCase {
    uint8_t role;
    TColor input;
    TColor expected;
};

TEST_F(ThemeTest, EveryRoleTakesItsColourFromTheStyle) {
    ActivateDark();
    using enum TStyleColor;
    using enum TElementColor;
    // The input matters as much as the role, because a colour is replaced only if it is one the
    // role treats as a default. Roles 21 and 22 accept clNone as such a default. Roles 23 and 255
    // stand for unknown numbers and hand the input back.
    const RoleCase cases[] = {
        {0, clBtnFace, kDarkBtnFace},
        {0, clWindow, kDarkWindow},
        {0, clHighlight, clHighlight}, // the style has no highlight: the system colour stays
        {1, clRSDefaultBlue, StyleCol(scEdit)},
        {2, clRSDefaultBlue, StyleCol(scEditDisabled)},
        {3, clRSDefaultLight, StyleCol(scGenericGradientBase)},
        {4, clWindowFrame, StyleCol(scBorder)},
        {19, clWindowFrame, StyleCol(scBorder)},
        {5, clWindow, ElemCol(teListItem, ecFillColor)},
        {6, clBtnFace, ElemCol(tePanelFrame, ecFillColor)},
        {7, clHighlight, ElemCol(teSelectedItem, ecFillColor)},
        {8, clBtnFace, StyleCol(scPanelDisabled)},
        {11, clBtnFace, StyleCol(scPanelDisabled)},
        {9, cl3DDkShadow, ElemCol(teListItem, ecBorderColor)},
        {10, cl3DLight, ElemCol(teListItem, ecBorderColor)},
        {12, clWindowText, ElemCol(teListItem, ecTextColor)},
        {13, clHighlightText, ElemCol(teSelectedItem, ecTextColor)},
        {14, clGrayText, kDarkGrayText},
        {18, clBtnShadow, kDarkGrayText},
        {15, clRSDefaultPale, StyleCol(scToolBarGradientEnd)},
        {16, clRSDefaultPale, StyleCol(scToolBarGradientBase)},
        {17, clBtnFace, kDarkWindowText},
        {21, clNone, kDarkWindowText},
        {20, clBtnFace, StyleCol(scButtonNormal)},
        {22, clBtnFace, StyleCol(scPanel)},
        {22, clNone, StyleCol(scPanel)},
        {23, clBtnFace, clBtnFace},
        {255, clWindow, clWindow},
    };
    for (const RoleCase& c : cases)
        EXPECT_EQ(GetThemedColor(nullptr, c.role, c.input, true, false), c.expected)
            << "role " << int(c.role) << " input " << std::hex << c.input;
}

TEST_F(ThemeTest, ConditionsForTheming) {
    ActivateDark();
    // Allowed false: the caller's StyleElements exclude what it paints.
    EXPECT_EQ(GetThemedColor(nullptr, 0, clBtnFace, false, true), clBtnFace);
    // Theming off: only dialogs and toolbars (ForCustomStyle) follow a custom style.
    GetGlobalSettings()->SetEnableTheming(false);
    // The two calls differ only in the last argument, which is what lets a custom style through
    // while theming is off.
    EXPECT_EQ(GetThemedColor(nullptr, 0, clBtnFace, true, false), clBtnFace);
    EXPECT_EQ(GetThemedColor(nullptr, 0, clBtnFace, true, true), kDarkBtnFace);
    // ... but not the system style.
    ASSERT_TRUE(TStyleManager::SetStyle(TStyleManager::SystemStyleName));
    // The last argument is still true, so the colour stays only because the active style is no
    // longer a custom one.
    EXPECT_EQ(GetThemedColor(nullptr, 22, clRSDefaultBlue, true, true), clRSDefaultBlue);
    // Styles switched off altogether.
    GetGlobalSettings()->SetEnableTheming(true);
    ASSERT_TRUE(TStyleManager::SetStyle("Dark"));
    // Theming is on and the dark style active again at this point, so the disabled manager is the
    // only thing left that can stop the replacement.
    TStyleManager::SetEnabled(false);
    EXPECT_FALSE(IsControlStyleEnabled(nullptr));
    EXPECT_EQ(GetThemedColor(nullptr, 0, clBtnFace, true, true), clBtnFace);
}

TEST_F(ThemeTest, SystemStyleKeepsSystemColoursSymbolic) {
    // With theming on and no custom style the system style answers: its colours are the
    // system colours themselves, so they follow the system-colour table.
    EXPECT_FALSE(IsControlCustomStyleActive(nullptr));
    EXPECT_TRUE(IsControlStyleEnabled(nullptr));
    EXPECT_EQ(GetThemedColor(nullptr, 0, clBtnFace, true, false), clBtnFace);
    // A style default is still replaced here, but by the constant clBtnFace and not by its present
    // RGB value. Resolving it early would freeze the colour.
    EXPECT_EQ(GetThemedColor(nullptr, 22, clRSDefaultBlue, true, false), clBtnFace);
    EXPECT_EQ(GetThemedColor(nullptr, 1, clRSDefaultBlue, true, false), clWindow);
    EXPECT_EQ(GetThemedColor(nullptr, 13, clHighlightText, true, false), clHighlightText);
}

TEST_F(ThemeTest, StyleAnsweringNoneGivesTheCallersColourBack) {
    auto st = std::make_unique<TCustomStyle>("Sparse");
    // An explicit clNone tests an element that was set to no colour, besides the many that were
    // never set.
    st->SetElementColor(teListItem, TElementColor::ecFillColor, clNone);
    ASSERT_TRUE(TStyleManager::RegisterStyle(std::move(st)));
    ASSERT_TRUE(TStyleManager::SetStyle("sparse")); // names ignore ASCII case
    EXPECT_TRUE(IsControlCustomStyleActive(nullptr));
    // The lower-level function passes clNone on as it is. GetThemedColor, tested below, is the one
    // that turns it back into the caller's colour.
    EXPECT_EQ(GetThemedElementColor(teListItem, TElementColor::ecFillColor, nullptr), clNone);
    for (int role = 1; role <= 22; ++role) {
        // The roles that ask for a system colour get the system style's (symbolic) one:
        // a partial style still has every system colour.
        const bool sys = role == 14 || role == 18 || role == 17 || role == 21;
        // Four roles take a system colour: 14 and 18 give clGrayText, 17 and 21 give clWindowText.
        // The others find nothing in the sparse style and must return the input.
        const TColor expected = !sys                         ? clRSDefaultPale
                                : (role == 14 || role == 18) ? clGrayText
                                                             : clWindowText;
        EXPECT_EQ(GetThemedColor(nullptr, static_cast<uint8_t>(role), clRSDefaultPale, true, true), expected)
            << "role " << role;
    }
}

TEST_F(ThemeTest, PerControlStyleServices) {
    ActivateDark();
    ASSERT_TRUE(TStyleManager::RegisterStyle(MakeDarkStyle("Other")));
    // The manager owns the style, so this pointer only borrows it and is valid while the style
    // stays registered. It allows the style to be changed after registration.
    auto* other = static_cast<TCustomStyle*>(TStyleManager::Style("Other"));
    // Otherwise the two styles are alike, so this one colour shows which of them answered.
    other->SetSystemColor(clBtnFace, ToColor(0x0000AA));

    NamedControl plain;
    // Compares addresses: a control that names no style must get the active style object itself.
    EXPECT_EQ(&GetControlStyleServices(&plain), &TStyleManager::ActiveStyle());
    NamedControl named;
    named.name = "Other";
    EXPECT_EQ(GetThemedColor(&named, 0, clBtnFace, true, false), ToColor(0x0000AA));
    // A disabled or unknown named style: the active one.
    other->SetEnabled(false);
    EXPECT_EQ(GetThemedColor(&named, 0, clBtnFace, true, false), kDarkBtnFace);
    // An unknown name is not an error at this level; the control falls back to the active style
    // just as it did for the disabled one.
    named.name = "Missing";
    EXPECT_EQ(GetThemedColor(&named, 0, clBtnFace, true, false), kDarkBtnFace);
    // No style elements: the system style, even under a custom style.
    NamedControl bare;
    bare.elements = TStyleElements{};
    EXPECT_TRUE(GetControlStyleServices(&bare).IsSystemStyle());
    EXPECT_FALSE(IsControlCustomStyleActive(&bare));
    // Even with the last argument true the dark style stays out, because the control's own
    // elements decide first.
    EXPECT_EQ(GetThemedColor(&bare, 0, clBtnFace, true, true), clBtnFace);
}

TEST_F(ThemeTest, StyleManagerRegistry) {
    EXPECT_FALSE(TStyleManager::SetStyle("Dark")); // not registered
    // A null style and the name "windows" are turned down through the return value, without an
    // exception.
    EXPECT_FALSE(TStyleManager::RegisterStyle(nullptr));
    EXPECT_FALSE(TStyleManager::RegisterStyle(std::make_unique<TCustomStyle>("windows")));
    ActivateDark();
    EXPECT_TRUE(TStyleManager::IsCustomStyleActive());
    // Replacing the active style keeps it active under the new object.
    auto lighter = MakeDarkStyle("DARK");
    lighter->SetSystemColor(clBtnFace, ToColor(0x404040));
    // Names match without regard to case, so this replaces "Dark" and does not add an entry.
    // Pointers to the former style must not be used afterwards.
    ASSERT_TRUE(TStyleManager::RegisterStyle(std::move(lighter)));
    // The system style counts as one of the two names; the other is the replaced dark style.
    EXPECT_EQ(TStyleManager::StyleNames().size(), 2u);
    EXPECT_EQ(GetThemedColor(nullptr, 0, clBtnFace, true, false), ToColor(0x404040));
    // A disabled style cannot be chosen.
    auto off = std::make_unique<TCustomStyle>("Off");
    off->SetEnabled(false);
    ASSERT_TRUE(TStyleManager::RegisterStyle(std::move(off)));
    EXPECT_FALSE(TStyleManager::SetStyle("Off"));
    // The failed SetStyle must leave the active style alone. The name is also reported as the
    // replacement spelled it.
    EXPECT_EQ(TStyleManager::ActiveStyle().Name(), "DARK");
    // Removing the active style falls back to the system style.
    TStyleManager::UnregisterStyle("dark");
    EXPECT_TRUE(TStyleManager::ActiveStyle().IsSystemStyle());
    EXPECT_EQ(TStyleManager::Style("Dark"), nullptr);
}

TEST_F(ThemeTest, StyleHookRegistrationIsCounted) {
    // The registration count is shared by the process, so the test needs to start at zero and must
    // end with its calls in balance.
    ASSERT_FALSE(TStyleEngine::HasStyleHook(RastrumStyleHookClass));
    RegisterRastrumStyleHook();
    RegisterRastrumStyleHook();
    auto hook = TStyleEngine::CreateStyleHook(RastrumStyleHookClass);
    ASSERT_NE(hook, nullptr);
    EXPECT_TRUE(hook->OverridePaintNC());
    EXPECT_TRUE(hook->OverrideEraseBkgnd());
    EXPECT_FALSE(hook->OverridePaint());
    UnregisterRastrumStyleHook();
    // Two registrations were made, so the hook has to survive the first release and disappear with
    // the second.
    EXPECT_TRUE(TStyleEngine::HasStyleHook(RastrumStyleHookClass));
    UnregisterRastrumStyleHook();
    EXPECT_FALSE(TStyleEngine::HasStyleHook(RastrumStyleHookClass));
    UnregisterRastrumStyleHook(); // unbalanced: no effect
    // The extra release must not take the count below zero; with no hook registered, creating one
    // gives null.
    EXPECT_EQ(TStyleEngine::CreateStyleHook(RastrumStyleHookClass), nullptr);
}

TEST_F(ThemeTest, ApplicationPaletteFollowsTheActiveStyle) {
    ActivateDark();
    // The active style is written to the application palette and read back as a new style below,
    // so a colour has to survive both directions to match.
    TStyleManager::ApplyToApplicationPalette();
    auto fromPalette = TCustomStyle::FromApplicationPalette("FromQt");
    EXPECT_EQ(fromPalette->GetSystemColor(clBtnFace), kDarkBtnFace);
    EXPECT_EQ(fromPalette->GetSystemColor(clWindow), kDarkWindow);
    EXPECT_EQ(fromPalette->GetSystemColor(clWindowText), kDarkWindowText);
    EXPECT_EQ(fromPalette->GetSystemColor(clGrayText), kDarkGrayText);
    // Colours the dark style leaves alone come from the system-colour table.
    EXPECT_EQ(fromPalette->GetSystemColor(clHighlight), ColorToRGB(clHighlight));
    // The palette has no entry of its own for this style colour, so it is derived: edit fields
    // take the window colour, and list text takes the window text colour.
    EXPECT_EQ(fromPalette->GetStyleColor(TStyleColor::scEdit), kDarkWindow);
    EXPECT_EQ(fromPalette->GetElementColor(teListItem, TElementColor::ecTextColor), kDarkWindowText);
    // Back to the system style for the other tests of this process.
    TStyleManager::Reset();
    // TearDown resets the style manager but does not touch the application palette, so without
    // this call the dark colours would stay for whatever test runs next.
    TStyleManager::ApplyToApplicationPalette();
    auto light = TCustomStyle::FromApplicationPalette("Light");
    // The palette holds resolved colours, so the symbolic constant must be turned into RGB before
    // it is compared.
    EXPECT_EQ(light->GetSystemColor(clBtnFace), ColorToRGB(clBtnFace));
}

} // namespace theme_test
} // namespace rs
