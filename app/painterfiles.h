#pragma once
// The painter's files and small text helpers: where the settings and the recent-files list
// live, the recent-files file itself, the file dialogs' filter text, number texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rs {

class TStrings;

// The painter's folder inside the user's XDG configuration folder ($XDG_CONFIG_HOME, else
// $HOME/.config): ".../RastrumPainter/". Empty when the user has no such folder: the
// painter then keeps no settings (never the file-system root or the current folder).
std::string PainterSettingsFolder();
// The folder of the installed help texts (ends with "/").
std::string PainterDataFolder();

constexpr const char* kPainterSettingsFile = "RastrumPainter.ini";
constexpr const char* kPainterMRUFile = "RastrumPainterMRU.txt";
constexpr const char* kPainterHelpFile = "Rastrum Painter Help.rtf";
constexpr const char* kPainterFeaturesFile = "Rastrum Painter Features.rtf";

// Creates a folder and its missing parents; failures are ignored. Nothing for "".
void CreateFolderPath(const std::string& Path);

// "1234567" with "," gives "1,234,567".
std::string InsertThousandsSeparators(const std::string& Digits, char Separator);

// A whole number written in decimal (an optional sign, digits only, within 32 bits).
std::optional<int32_t> StrToIntStrict(const std::string& S);
// The number in Text, else Default.
int32_t StrToIntDefault(const std::string& Text, int32_t Default);

// The recent-files file: one path a line, CR LF after each; lines are read with CR LF or LF.
// Only plain absolute paths are taken: addresses (http://, https://, ftp://) and relative
// names are left out. A missing file gives false and leaves List empty.
bool LoadRecentFiles(const std::string& FileName, TStrings& List);
void SaveRecentFiles(const std::string& FileName, const TStrings& List);

// The file-name part and the folder part (with its trailing "/") of a path.
std::string PathFileName(const std::string& Path);
std::string PathFolder(const std::string& Path);
// The extension with its dot, in lower case ("" when there is none).
std::string LowerExtension(const std::string& Path);

} // namespace rs
