// libFuzzer target for file lists other programs hand over (drops and the clipboard): any
// bytes give local absolute paths without NUL that write back to a list reading as the same
// paths; the same bytes as the file managers' clipboard blocks never raise.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "fuzz_check.h"
#include "rsxwindowsfunctions.h"
#include "stringlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const std::vector<std::string> Files = rs::UriListToFileList(Text);
    for (const std::string& F : Files)
        if (F.empty() || F[0] != '/' || F.find('\0') != std::string::npos)
            rs::fuzz::Fail("a file list gave a name that is not a local absolute path");
    if (rs::UriListToFileList(rs::FileListToUriList(Files)) != Files)
        rs::fuzz::Fail("a file list does not read back from its URI list");

    // The first byte chooses the block the rest goes into.
    static const char* const kFormats[] = {"text/uri-list", "x-special/gnome-copied-files",
                                           "application/x-kde-cutselection", "Preferred DropEffect"};
    static bool Installed = false;
    if (!Installed) {
        rs::SetClipboard(std::make_unique<rs::TMemoryClipboard>());
        Installed = true;
    }
    rs::TClipboard& Board = rs::Clipboard();
    if (Size == 0 || !Board.Open())
        return 0;
    Board.Clear();
    Board.SetData(rs::RegisterClipboardFormat(kFormats[Data[0] % 4]),
                  std::vector<uint8_t>(Data + 1, Data + Size));
    Board.Close();
    rs::TStringList List;
    bool IsCut = false;
    const bool Has = rs::GetClipboardFileList(nullptr, &List, IsCut);
    if (!Has && (IsCut || List.Count() != 0))
        rs::fuzz::Fail("no file list, yet names or a cut mark");
    return 0;
}
