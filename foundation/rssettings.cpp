/*
 * Holds the process-wide settings object and controls its lifetime. The constructor fills in
 * display facts, the grid pen, default parameter objects, shortcuts and toolbars; accessors then
 * read or replace single values, some with side effects such as resetting a resolved engine or
 * wiping the old password. GetGlobalSettings creates the object on first use, and
 * FreeGlobalSettings deletes it, after which the next request builds a new one with defaults. The
 * lock covers creation and deletion only; reading and changing settings does not take it.
 */
#include "rssettings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "component.h"
#include "datetime.h"
#include "graphics.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsutils_enc.h"
#include "rsutils_sys.h"
#include "rsversion.h"
#include "uitypes.h"

namespace rs {

namespace {

// Display facts. There is no display layer under the foundation yet, so the settings
// start from the standard desktop values: a true-colour screen at 96 pixels per inch
// with the usual widget metrics. The display layer overwrites them when it starts.
struct TDesktopFacts {
    int32_t BitsPerPixel = 24;
    int32_t DPIX = 96, DPIY = 96;
    int32_t EdgeX = 2, EdgeY = 2;
    int32_t BorderX = 1, BorderY = 1;
    int32_t VScrollWidth = 17, HScrollHeight = 17;
    bool RemoteSession = false;
};
constexpr TDesktopFacts kDesktopFacts{};

// Ctrl plus a letter or digit key (virtual-key codes of those are their upper-case ASCII).
constexpr TShortCut Ctrl(char c) {
    // The character must be upper case: 'C' is 0x43, the code of that key, while 'c' is 0x63, the
    // code of a different key.
    return static_cast<TShortCut>(scCtrl + c);
}

// The colour dialog's sixteen default custom colours (BBGGRR, as the dialog stores them).
constexpr const char* kDefaultCustomColors =
    "ColorA=D670DA\r\nColorB=8B3D48\r\nColorC=FF901E\r\nColorD=ED9564\r\n"
    "ColorE=EBCE87\r\nColorF=908070\r\nColorG=4F4F2F\r\nColorH=2F6B55\r\n"
    "ColorI=008080\r\nColorJ=7FFF00\r\nColorK=00FC7C\r\nColorL=32CD9A\r\n"
    "ColorM=B9DAFF\r\nColorN=00D7FF\r\nColorO=20A5DA\r\nColorP=1E69D2";

// Version of the components and its build date.
constexpr int32_t kVersionMajor = RS_VERSION_MAJOR, kVersionMinor = RS_VERSION_MINOR,
                  kVersionRelease = RS_VERSION_PATCH;
// These numbers feed both the separate day, month and year fields and the date text, which comes
// out as "12/12/2026".
constexpr int32_t kBuildYear = 2026, kBuildMonth = 12, kBuildDay = 12;
constexpr const char* kRSLibVersion = "6.0.1.0";

// Overwrites a string's characters before it is released or replaced, so that a secret
// does not linger in freed memory.
void WipeString(std::string& s) {
    if (!s.empty()) {
        // Writes through a volatile pointer have to be carried out; plain writes to memory about
        // to be released could be optimised away. The loop must run before clear(), which sets the
        // size to 0 and would leave nothing to overwrite.
        volatile char* p = s.data();
        for (std::size_t i = 0; i < s.size(); ++i)
            p[i] = 0;
    }
    s.clear();
}

} // namespace

// ---------------------------------------------------------------------------

TRSRastrumGlobalSettings::TRSRastrumGlobalSettings() {
    ReadSystemFacts();
    fGridPenStore = std::make_unique<TPen>();
    fGridPenStore->SetMode(TPenMode::pmNot);
    fGridPenStore->SetStyle(TPenStyle::psSolid);
    fGridPenStore->SetWidth(1);
    // fGridPen only borrows the pen; fGridPenStore owns it, so the pointer is good only while the
    // store holds this pen.
    fGridPen = fGridPenStore.get();
    fHintStyle = std::make_unique<TRSHintStyle>();
    fWordTransitionParams = std::make_unique<TRSWordTransitionParams>();
    fIOParamDefaults = std::make_unique<TIOParamDefaults>();
    fPdfViewerDefaults = std::make_unique<TRSPdfViewerDefaults>();
    SetDefaultKeyboardShortcuts();
    CreateToolbarParams();
}

TRSRastrumGlobalSettings::~TRSRastrumGlobalSettings() {
    // Runs before the string's own destructor gives its buffer back, while the characters can
    // still be overwritten.
    WipeString(fProxyPassword);
}

void TRSRastrumGlobalSettings::ReadSystemFacts() {
    // No Windows version exists here: the rule for any other version gives rsosUnknown,
    // which counts as a Unicode system.
    fOpSys = TRSOpSys::rsosUnknown;
    // Relies on the order of the enumerators: rsosUnknown has to stay above rsosWinME for this to
    // be true.
    fUnicodeOS = fOpSys > TRSOpSys::rsosWinME;
    fSystemColors = kDesktopFacts.BitsPerPixel;
    fSystemDPIX = kDesktopFacts.DPIX;
    fSystemDPIY = kDesktopFacts.DPIY;
    fIsRemoteSession = kDesktopFacts.RemoteSession;
    fMMX = CPUSupportsMMX();
    fEdgeX = kDesktopFacts.EdgeX;
    fEdgeY = kDesktopFacts.EdgeY;
    fBorderX = kDesktopFacts.BorderX;
    fBorderY = kDesktopFacts.BorderY;
    fVScrollWidth = kDesktopFacts.VScrollWidth;
    fHScrollHeight = kDesktopFacts.HScrollHeight;
}

// Each action has its own slot, so two actions may share a key: Ctrl+period both increases the
// font size and the border, and F2 both edits text and renames. Code that goes from a key back to
// an action therefore needs the context as well. An action not listed here keeps whatever its slot
// held before.
void TRSRastrumGlobalSettings::SetDefaultKeyboardShortcuts() {
    using enum TRSKeyboardShortcut;
    auto set = [this](TRSKeyboardShortcut k, TShortCut v) {
        // Unchecked indexing is enough here because only named enumerators are passed; the public
        // accessors take a caller's value and use at().
        fKeyboardShortcuts[static_cast<std::size_t>(k)] = v;
    };
    set(rssLeftAlign, Ctrl('L'));
    set(rssCenterAlign, Ctrl('E'));
    set(rssRightAlign, Ctrl('R'));
    set(rssJustified, Ctrl('J'));
    set(rssCopy, Ctrl('C'));
    set(rssCut, Ctrl('X'));
    set(rssPaste, Ctrl('V'));
    set(rssFontSelect, Ctrl('D'));
    set(rssBold, Ctrl('B'));
    set(rssItalic, Ctrl('I'));
    set(rssUnderline, Ctrl('U'));
    set(rssBackColorSelect, Ctrl('G'));
    set(rssIncreaseFontSize, scCtrl + vkPeriod);
    set(rssDecreaseFontSize, scCtrl + vkComma);
    set(rssClearFormatting, scCtrl + vkSpace);
    set(rssSelectAll, Ctrl('A'));
    set(rssProperties, scAlt + vkReturn);
    set(rssDelete, vkDelete);
    set(rssSendBackward, scCtrl + vkLeftBracket);
    set(rssBringForward, scCtrl + vkRightBracket);
    set(rssEditText, vkF2);
    set(rssIncreaseBorder, scCtrl + vkPeriod);
    set(rssDecreaseBorder, scCtrl + vkComma);
    set(rssIncreaseCurve, scAlt + vkUp);
    set(rssDecreaseCurve, scAlt + vkDown);
    set(rssInvertAngle, scAlt + 'I');
    set(rssFind, Ctrl('F'));
    set(rssFindNext, scShift + vkF4);
    set(rssReplace, Ctrl('H'));
    set(rssRename, vkF2);
    set(rssRefresh, vkF5);
    set(rssOpenParent, scAlt + vkLeft);
    set(rssSystemMenu, scShift + vkF10);
}

void TRSRastrumGlobalSettings::CreateToolbarParams() {
    using enum TRastrumViewButton;
    using P = TRSToolbarPosition;
    using A = TAlignment;
    // Fixes the centre alignment, so each view toolbar below gives only its buttons and position.
    // The two selection toolbars use rspAboveSelection, the other five rspBottom.
    auto view = [](TRastrumViewButtons b, P p) {
        return std::make_unique<TRastrumViewToolbarParams>(b, p, A::taCenter);
    };
    fImageViewingToolbar = view({ivbImageOpen, ivbImageSave, ivbImageSeek, ivbImagePrint, ivbImageZoom,
                                 ivbMouseZoomAndScroll, ivbMouseMeasure},
                                P::rspBottom);
    fImageEditingToolbar = view({ivbImageOpen, ivbImageSave, ivbImageZoom, ivbImageClipboard,
                                 ivbMouseZoomAndScroll, ivbMouseSelect, ivbImageEditRotate, ivbImageEditFlip,
                                 ivbImageEditOther, ivbImageEditDialogPreview, ivbImageEditColors,
                                 ivbImageEditColorPreview, ivbImageEditTools, ivbImageEditUndo},
                                P::rspBottom);
    fImageSelectionToolbar = view({ivbImageClipboard, ivbImageEditOther, ivbImageEditDialogPreview,
                                   ivbImageEditColors, ivbImageEditColorPreview},
                                  P::rspAboveSelection);
    fLayerEditingToolbar =
        view({ivbImageZoom, ivbImageClipboard, ivbMouseZoomAndScroll, ivbMouseLayerEditing, ivbImageEditUndo,
              ivbLayersOpenSave, ivbLayersEdit, ivbLayersEditCurrent, ivbLayersGroup, ivbLayersStyle,
              ivbLayersRotate, ivbLayersSize, ivbLayersFont, ivbLayersFontStyle, ivbLayersFontAlignment,
              ivbLayersProps, ivbLayersPropsDlg, ivbLayersMoveAndAlign},
             P::rspBottom);
    fLayerSelectionToolbar = view({ivbLayersStyle, ivbLayersRotate, ivbLayersSize, ivbLayersFont,
                                   ivbLayersFontStyle, ivbLayersProps, ivbLayersPropsDlg},
                                  P::rspAboveSelection);
    fPdfViewingToolbar =
        view({ivbImageOpen, ivbImageSeek, ivbImagePrint, ivbImageZoom, ivbMouseZoomAndScroll, ivbMouseSelect},
             P::rspBottom);
    fPdfEditingToolbar =
        view({ivbImageOpen, ivbImageSave, ivbImageSeek, ivbImagePrint, ivbImageZoom, ivbImageClipboard,
              ivbMouseZoomAndScroll, ivbMouseSelect, ivbImageEditRotate, ivbImageEditOther},
             P::rspBottom);
    using enum TRSRichEditButton;
    // Built without the lambda because it has its own parameter class and button set, and is
    // aligned left instead of centred.
    fRichEditorToolbar = std::make_unique<TRSRichEditToolbarParams>(
        TRSRichEditButtons{irbRichEditFont, irbRichEditFontStyle, irbRichEditAlignment, irbRichEditBullets,
                           irbRichEditClipboard, irbRichEditUndo, irbFindAndReplace, irbObjects,
                           irbRichEditSpellChecking},
        P::rspAbove, A::taLeftJustify);
}

// ---------------------------------------------------------------------------

void TRSRastrumGlobalSettings::SetMsgLanguage(TMsgLanguage v) {
    // Setting the current language again skips both the check and the update.
    if (v == fMsgLanguage)
        return;
    // Raises, keeping the current language, when the new one cannot be shown.
    CheckMsgLanguageChange(v);
    // Stored before UpdateLanguage runs, so whatever reads the setting during the update already
    // sees the new language.
    fMsgLanguage = v;
    UpdateLanguage();
}

int32_t TRSRastrumGlobalSettings::CoreCount() const {
    return GetCoreCount();
}

int32_t TRSRastrumGlobalSettings::PointerDeviceCount() const {
    // No pointer-device enumeration exists on this platform layer: the rule for a
    // missing call answers 0.
    return 0;
}

const std::string& TRSRastrumGlobalSettings::MeasureUnit(TRSUnits Unit) const {
    // at() throws for a unit outside the table. The result refers to the stored text itself, so a
    // later SetMeasureUnit for the same unit changes what the caller sees.
    return fMeasureUnits.at(static_cast<std::size_t>(Unit));
}

void TRSRastrumGlobalSettings::SetMeasureUnit(TRSUnits Unit, const std::string& Caption) {
    fMeasureUnits.at(static_cast<std::size_t>(Unit)) = Caption;
}

// Reports the style that can take effect, not simply the stored one: rsdbCustom with no image, or
// with one of 0 x 40, reads as rsdbDefault. The stored value is left alone, so custom applies as
// soon as a usable image is set.
TRSDialogBackgroundStyle TRSRastrumGlobalSettings::DialogBackgroundStyle() const {
    // A custom background needs a background image with a size.
    if (fDialogBackgroundStyle == TRSDialogBackgroundStyle::rsdbCustom &&
        !(fDialogBackgroundImage && fDialogBackgroundImage->Width() != 0 &&
          fDialogBackgroundImage->Height() != 0))
        return TRSDialogBackgroundStyle::rsdbDefault;
    return fDialogBackgroundStyle;
}

void TRSRastrumGlobalSettings::SetDialogBackgroundImage(const TBitmap* v) {
    if (!v) {
        fDialogBackgroundImage.reset();
        return;
    }
    // The caller passed back the image already held here, so there is nothing to copy.
    if (v == fDialogBackgroundImage.get())
        return;
    // The copy is finished before the old image is replaced, so an exception in Assign leaves the
    // previous image in place. The caller keeps ownership of its own bitmap.
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(*v);
    fDialogBackgroundImage = std::move(copy);
}

std::string TRSRastrumGlobalSettings::ColorDialogCustomColors() const {
    // An empty stored text stands for the default set, so storing an empty text brings the sixteen
    // defaults back.
    return fColorDialogCustomColors.empty() ? std::string(kDefaultCustomColors) : fColorDialogCustomColors;
}

int32_t TRSRastrumGlobalSettings::FileFormatCount() const {
    return fFileFormats ? static_cast<int32_t>(fFileFormats->size()) : 0;
}

TRSFileFormatInfo* TRSRastrumGlobalSettings::GetFileFormat(int32_t Index) const {
    // This test also covers a missing format list: its count is 0, so every index is refused
    // before the pointer is dereferenced. With three formats, 0 to 2 pass.
    if (Index < 0 || Index >= FileFormatCount())
        throw EListError(SListIndexError(Index));
    return (*fFileFormats)[static_cast<std::size_t>(Index)];
}

void TRSRastrumGlobalSettings::SetProxyPassword(const std::string& v) {
    // The argument may be a reference to the stored password itself; wiping first would then empty
    // the value about to be copied.
    if (&v == &fProxyPassword)
        return;
    WipeString(fProxyPassword);
    fProxyPassword = v;
}

void TRSRastrumGlobalSettings::SetJPEGEngine(TRSImagingEngine v) {
    fJPEGEngine = v;
    // Going back to rsenAuto drops any engine resolved under the earlier setting. The setters for
    // the other formats do the same with their own pair of fields.
    fResolvedJPEGEngine = TRSImagingEngine::rsenAuto;
}

void TRSRastrumGlobalSettings::SetPNGEngine(TRSImagingEngine v) {
    fPNGEngine = v;
    fResolvedPNGEngine = TRSImagingEngine::rsenAuto;
}

void TRSRastrumGlobalSettings::SetJPEG2000Engine(TRSImagingEngine v) {
    fJPEG2000Engine = v;
    fResolvedJPEG2000Engine = TRSImagingEngine::rsenAuto;
}

void TRSRastrumGlobalSettings::SetCameraRawEngine(TRSImagingEngine v) {
    fCameraRawEngine = v;
    fResolvedCameraRawEngine = TRSImagingEngine::rsenAuto;
}

void TRSRastrumGlobalSettings::SetImagingEngines(TRSImagingEngine Engine) {
    // Goes through the setters because each also resets its resolved engine; assigning the fields
    // directly would leave the old results in force.
    SetCameraRawEngine(Engine);
    SetJPEGEngine(Engine);
    SetPNGEngine(Engine);
    SetJPEG2000Engine(Engine);
}

TShortCut TRSRastrumGlobalSettings::KeyboardShortcuts(TRSKeyboardShortcut Shortcut) const {
    return fKeyboardShortcuts.at(static_cast<std::size_t>(Shortcut));
}

void TRSRastrumGlobalSettings::SetKeyboardShortcuts(TRSKeyboardShortcut Shortcut, TShortCut v) {
    fKeyboardShortcuts.at(static_cast<std::size_t>(Shortcut)) = v;
}

void TRSRastrumGlobalSettings::AddToolbar(IRSRegisteredToolbar* aToolbar) {
    if (!aToolbar)
        return;
    // A toolbar is registered once, so that one RemoveToolbar always unregisters it.
    if (std::find(fToolbarList.begin(), fToolbarList.end(), aToolbar) != fToolbarList.end())
        return;
    // The list holds plain pointers and never deletes them, so a toolbar has to be removed before
    // it is destroyed.
    fToolbarList.push_back(aToolbar);
}

void TRSRastrumGlobalSettings::RemoveToolbar(IRSRegisteredToolbar* aToolbar) {
    auto it = std::find(fToolbarList.begin(), fToolbarList.end(), aToolbar);
    // Removing a toolbar that is not in the list, or a null pointer, does nothing.
    if (it != fToolbarList.end())
        fToolbarList.erase(it);
}

void TRSRastrumGlobalSettings::UpdateToolbars(bool FullUpdate) {
    // Work on a copy: a toolbar may unregister itself while it is being updated.
    const std::vector<IRSRegisteredToolbar*> toolbars = fToolbarList;
    // A toolbar registered during this loop is not in the copy and waits for the next call.
    for (IRSRegisteredToolbar* t : toolbars) {
        // Only the pointer value is compared with the live list, so a toolbar that was removed and
        // destroyed meanwhile is not dereferenced.
        if (std::find(fToolbarList.begin(), fToolbarList.end(), t) == fToolbarList.end())
            continue; // unregistered by an earlier toolbar's update
        if (t->ToolbarVisible())
            t->UpdateToolbar(FullUpdate);
    }
}

TRSVersion TRSRastrumGlobalSettings::RastrumVersion() const {
    TRSVersion v;
    // Minor and release each get one decimal digit, so both must stay below 10 for the number to
    // be unambiguous: 6.1.2 gives 612.
    v.Version = kVersionMajor * 100 + kVersionMinor * 10 + kVersionRelease;
    v.VersionStr = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                   std::to_string(kVersionRelease);
    v.Day = kBuildDay;
    v.Month = kBuildMonth;
    v.Year = kBuildYear;
    // The build date as day/month/year with two-digit day and month; the same text
    // whatever the process locale.
    v.DateStr = FormatDateTime("dd/mm/yyyy", EncodeDate(kBuildYear, kBuildMonth, kBuildDay));
    v.RSLibVersionStr = kRSLibVersion;
    return v;
}

TRastrumModules TRSRastrumGlobalSettings::RastrumModules() const {
    TRastrumModules m;
    // Starts from the full set and then takes modules out, so a new module is reported as present
    // unless it is added to the exclusions below. The cast needs enumerator values that run from 0
    // without gaps.
    for (int i = 0; i < TRastrumModuleCount; ++i)
        m.Include(static_cast<TRastrumModule>(i));
    using enum TRastrumModule;
    for (TRastrumModule x : {rsmoCMS, rsmoRegisterQR, rsmoNeuralNet, rsmoRegisterTPicture,
                             rsmoTIFFAdditionalChannel, rsmoRSUseFileDialogClass})
        m.Exclude(x);
    return m;
}

// ---------------------------------------------------------------------------

namespace {
std::atomic<TRSRastrumGlobalSettings*> gSettings{nullptr};
std::mutex gSettingsLock;
} // namespace

TRSRastrumGlobalSettings* GetGlobalSettings() {
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees the fully constructed object, and takes no lock.
    TRSRastrumGlobalSettings* s = gSettings.load(std::memory_order_acquire);
    if (s)
        return s;
    std::lock_guard<std::mutex> lock(gSettingsLock);
    // Checked again because another thread may have created the object while this one waited.
    // Relaxed order is enough, as the mutex already orders the two threads.
    s = gSettings.load(std::memory_order_relaxed);
    if (!s) {
        // The lock is held during construction, so nothing the constructor calls may ask for
        // GetGlobalSettings; it would wait on the same mutex. If the constructor throws, the
        // pointer stays null and the next call tries again.
        s = new TRSRastrumGlobalSettings();
        gSettings.store(s, std::memory_order_release);
    }
    return s;
}

// Never creates the object: the result is null before the first GetGlobalSettings and after
// FreeGlobalSettings.
TRSRastrumGlobalSettings* GlobalSettingsIfCreated() {
    return gSettings.load(std::memory_order_acquire);
}

void FreeGlobalSettings() {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    // The pointer is set to null before the object is deleted, so a new request cannot pick up the
    // dying object. Pointers obtained earlier become invalid. A second call deletes null, which
    // does nothing. The destructor runs under the lock and must not request the settings again.
    delete gSettings.exchange(nullptr, std::memory_order_acq_rel);
}

// When called through the shared object, that object is gone on return, so no member may be used
// afterwards.
void TRSRastrumGlobalSettings::DestroySingletonInstance() {
    FreeGlobalSettings();
}

} // namespace rs
