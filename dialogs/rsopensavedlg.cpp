/*
 * Works out the rules of the open and save dialogs that need no window (file names, extensions,
 * filters, the memory figure) and connects those dialogs to the I/O component. The text helpers
 * keep no state: each takes strings and returns new ones. RegisterIOFileDialogs installs one
 * callback, which must be in place before a component asks for a file. For each request the
 * callback builds a dialog on the stack, passes it through SetUpComponentFileDialog, runs it and
 * hands back the chosen name, or an empty string when nothing was confirmed.
 */
#include "rsopensavedlg.h"

#include "rastrumio.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rssettings.h"
#include "sysutils.h"

namespace rs {

// With spaces as separators, "/pics a.jpg /tmp/b.jpg" gives "/pics/a.jpg" and "/tmp/b.jpg". A
// buffer that is empty or begins with the separator gives no names.
std::vector<std::string> ParseDialogFileNames(std::string_view Buffer, bool ExplorerStyle) {
    const char sep = ExplorerStyle ? '\0' : ' ';
    std::vector<std::string> items;
    size_t start = 0;
    while (start < Buffer.size()) {
        size_t end = Buffer.find(sep, start);
        if (end == std::string_view::npos)
            end = Buffer.size();
        if (end == start)
            break; // the empty item ends the list
        items.emplace_back(Buffer.substr(start, end - start));
        start = end + 1;
    }
    if (items.size() <= 1)
        return items;
    std::string folder = items.front();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    std::vector<std::string> names;
    // front() needs a non-empty item, which the loop above guarantees by stopping at the first
    // empty one.
    for (size_t i = 1; i < items.size(); ++i)
        names.push_back(items[i].front() == '/' ? items[i] : folder + items[i]);
    return names;
}

std::string ExtensionOfPattern(std::string_view Patterns) {
    const size_t dot = Patterns.find('.');
    if (dot == std::string_view::npos)
        return {};
    const size_t semi = Patterns.find(';', dot);
    return std::string(
        Patterns.substr(dot, semi == std::string_view::npos ? std::string_view::npos : semi - dot));
}

std::string SyncFileNameExtension(const std::string& Typed, std::string_view NewPatterns) {
    const std::string ext = LowerCase(ExtractFileExt(Typed));
    const std::string next = ExtensionOfPattern(NewPatterns);
    // A wildcard entry such as "*.*" yields ".*", which must not end up in a file name. The
    // lower-case copy serves only the registry lookup.
    if (ext.empty() || next.empty() || next.find('*') != std::string::npos ||
        RegistryFileTypeOfExtension(ext) == 0)
        return Typed;
    return ChangeFileExt(Typed, next);
}

std::string DialogInitialDir(std::string Dir) {
    if (Dir.size() > 1 && Dir.back() == '/')
        Dir.pop_back();
    return Dir;
}

int64_t PreviewMemorySize(int32_t Width, int32_t Height, int32_t SamplesPerPixel, int32_t BitsPerSample) {
    // A double keeps the products below from overflowing 32 bits for large images.
    const double bits = SamplesPerPixel == 1 && BitsPerSample == 1 ? 1 : 24;
    // The division keeps its fraction until the end: 10 by 3 pixels at 24 bits give 271 / 32 * 4 *
    // 3 = 101.625, so 101.
    return Trunc((bits * Width + 31) / 32 * 4 * Height);
}

namespace {

// Empty pieces are kept, so that descriptions and patterns stay paired; an empty text gives one
// empty piece.
std::vector<std::string> SplitAt(const std::string& Text, char Separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = Text.find(Separator, start);
        parts.push_back(Text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Whether a save to a name matching Pattern ("*.jpg") writes a file in this build.
bool WritablePattern(const std::string& Pattern) {
    if (Pattern.size() < 3 || Pattern.compare(0, 2, "*.") != 0)
        return false;
    // Drops the star but keeps the dot, the form the registry lookup takes: "*.jpg" becomes
    // ".jpg".
    const int32_t type = RegistryFileTypeOfExtension(Pattern.substr(1));
    return type > 0 && TRastrumIO::CanWriteFileType(type, true);
}

} // namespace

std::string WritableFilterOnly(const std::string& Filter) {
    const std::vector<std::string> parts = SplitAt(Filter, '|');
    std::string out;
    // Steps over description and patterns together; a last description without patterns is
    // dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string kept;
        for (const std::string& p : SplitAt(parts[i + 1], ';'))
            if (WritablePattern(p))
                kept += (kept.empty() ? "" : ";") + p;
        if (kept.empty())
            continue;
        std::string desc = parts[i];
        // If only JPEG can be written, "Images (*.jpg;*.abc)" becomes "Images (*.jpg)". The last "
        // (" is sought, so earlier brackets in the description survive.
        if (kept != parts[i + 1]) {
            const size_t open = desc.rfind(" (");
            if (open != std::string::npos && desc.back() == ')')
                desc = desc.substr(0, open) + " (" + kept + ")";
        }
        out += (out.empty() ? "" : "|") + desc + "|" + kept;
    }
    return out;
}

void SetUpComponentFileDialog(TOpenRastrumDialog& D, const TIOFileDialogRequest& Request, bool AutoAdjustDPI,
                              bool FilteredAdjustDPI) {
    D.ModernDialog = GetGlobalSettings()->UseWindowsOpenSaveDialogs();
    D.SetInitialDir(Request.InitialDir);
    D.SetFileName(Request.InitialFileName);
    D.SetAlwaysAnimate(Request.AlwaysAnimate);
    D.Options.Include(TOpenOption::ofEnableSizing);
    D.SetShowFormats(Request.ShowFormats);
    if (!Request.Filter.empty()) {
        // Must be off, or a later rebuild would replace the given filter with the registry's.
        D.SetAutoSetFilter(false);
        D.SetFilter(Request.Filter);
    }
    D.SetAutoSetFilterFileType(Request.LimitToFileType);
    D.FilterDefault = Request.DefaultFileType;
    D.SetFilterIndex(Request.FilterIndex);
    D.AutoAdjustDPI = AutoAdjustDPI;
    D.FilteredAdjustDPI = FilteredAdjustDPI;
    D.ExtendedFilters = Request.ExtendedFilters;
    if (!Request.Title.empty())
        D.Title = Request.Title;
}

void RegisterIOFileDialogs() {
    SetIOFileDialog([](TRastrumIO& IO, const TIOFileDialogRequest& R, int32_t& SelectedFrame) {
        // Stays 0 for a save or a cancelled open.
        SelectedFrame = 0;
        if (R.Save) {
            TSaveRastrumDialog d;
            SetUpComponentFileDialog(d, R, IO.AutoAdjustDPI(), IO.FilteredAdjustDPI());
            if (R.OverwritePrompt)
                d.Options.Include(TOpenOption::ofOverwritePrompt);
            // Lets "Advanced..." edit this component's own save parameters; the dialog ends with
            // this call, before the component can go.
            d.SetAttachedRastrumIO(&IO);
            return d.Execute() ? d.FileName() : std::string();
        }
        TOpenRastrumDialog d;
        SetUpComponentFileDialog(d, R, IO.AutoAdjustDPI(), IO.FilteredAdjustDPI());
        if (!d.Execute())
            return std::string();
        SelectedFrame = d.SelectedFrame;
        return d.FileName();
    });
}

} // namespace rs
