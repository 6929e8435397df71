#pragma once
// The clipboard: a process-wide service holding blocks of bytes under format ids, with
// named formats registered at run time. The service is abstract; the in-memory
// implementation below serves tests and headless runs, and a desktop implementation can be
// installed in its place with SetClipboard.
//
// Rules, as the components expect them:
// - The clipboard is opened by one owner at a time. Open fails (at once, without waiting)
//   while another owner holds it; callers that must succeed retry (OpenClipboardRetry of
//   the utilities unit). Opening again by the holder succeeds; opens do not nest, one Close
//   closes.
// - Clear, SetData, GetData and Formats need the clipboard to be open; they fail (false or
//   empty) otherwise. HasFormat works on a closed clipboard.
// - Format ids below 0xC000 are the predefined ones (CF_TEXT, CF_DIB ...); registered
//   names get ids from 0xC000 to 0xFFFF, the same id for the same name (compared ignoring
//   ASCII case) for the life of the process.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rs {

// Predefined clipboard formats.
inline constexpr uint32_t CF_TEXT = 1;
inline constexpr uint32_t CF_BITMAP = 2;
inline constexpr uint32_t CF_METAFILEPICT = 3;
inline constexpr uint32_t CF_SYLK = 4;
inline constexpr uint32_t CF_DIF = 5;
inline constexpr uint32_t CF_TIFF = 6;
inline constexpr uint32_t CF_OEMTEXT = 7;
inline constexpr uint32_t CF_DIB = 8;
inline constexpr uint32_t CF_PALETTE = 9;
inline constexpr uint32_t CF_PENDATA = 10;
inline constexpr uint32_t CF_RIFF = 11;
inline constexpr uint32_t CF_WAVE = 12;
inline constexpr uint32_t CF_UNICODETEXT = 13;
inline constexpr uint32_t CF_ENHMETAFILE = 14;
inline constexpr uint32_t CF_HDROP = 15;
inline constexpr uint32_t CF_LOCALE = 16;
inline constexpr uint32_t CF_DIBV5 = 17;

// Range of the ids of registered formats.
inline constexpr uint32_t CF_FIRSTREGISTERED = 0xC000;
inline constexpr uint32_t CF_LASTREGISTERED = 0xFFFF;

// The id of the format registered under Name (registering it on first use). Names are
// compared ignoring ASCII case; the first spelling registered is kept. Returns 0 for an
// empty name or when all 16,384 ids are taken. Thread-safe.
uint32_t RegisterClipboardFormat(const std::string& Name);

// The registered name of Format, or an empty string for predefined and unknown ids.
// Thread-safe.
std::string GetClipboardFormatName(uint32_t Format);

// Data handed over outside the clipboard (a drop, or what a paste is about to insert): its
// formats and their bytes under the clipboard's format ids, read the same way as there.
class TDataObject {
  public:
    virtual ~TDataObject() = default;
    // The formats offered, in the order the source gave them.
    virtual std::vector<uint32_t> Formats() const = 0;
    // Copies the bytes of Format into Data; false (Data untouched) when it is not offered.
    virtual bool GetData(uint32_t Format, std::vector<uint8_t>& Data) const = 0;
    virtual bool HasFormat(uint32_t Format) const = 0;
};

// The identity of whoever opens the clipboard: a window or any other object, compared by
// address only. nullptr stands for the process itself (no owner window).
using TClipboardOwner = const void*;

class TClipboard {
  public:
    virtual ~TClipboard() = default;

    // Opens the clipboard for Owner; false when another owner holds it.
    virtual bool Open(TClipboardOwner Owner = nullptr) = 0;
    // Closes the clipboard; false when Owner does not hold it open.
    virtual bool Close(TClipboardOwner Owner = nullptr) = 0;
    virtual bool IsOpen() const = 0;

    // Removes every format. Needs the clipboard open.
    virtual bool Clear() = 0;
    // Puts Data under Format, replacing what was there (the format keeps its place in the
    // enumeration). Format 0 is refused. Needs the clipboard open.
    virtual bool SetData(uint32_t Format, std::vector<uint8_t> Data) = 0;
    // Copies the bytes of Format into Data; false (Data untouched) when the format is absent
    // or the clipboard is closed.
    virtual bool GetData(uint32_t Format, std::vector<uint8_t>& Data) const = 0;
    // Whether Format is on the clipboard, open or not.
    virtual bool HasFormat(uint32_t Format) const = 0;
    // The formats on the clipboard in the order they were first put there; empty when the
    // clipboard is closed.
    virtual std::vector<uint32_t> Formats() const = 0;
    // A number that changes whenever the contents change.
    virtual uint32_t SequenceNumber() const = 0;
};

// A clipboard that lives in this process only. Thread-safe.
class TMemoryClipboard : public TClipboard {
  public:
    bool Open(TClipboardOwner Owner = nullptr) override;
    bool Close(TClipboardOwner Owner = nullptr) override;
    bool IsOpen() const override;
    bool Clear() override;
    bool SetData(uint32_t Format, std::vector<uint8_t> Data) override;
    bool GetData(uint32_t Format, std::vector<uint8_t>& Data) const override;
    bool HasFormat(uint32_t Format) const override;
    std::vector<uint32_t> Formats() const override;
    uint32_t SequenceNumber() const override;

  private:
    struct Entry {
        uint32_t Format;
        std::vector<uint8_t> Data;
    };
    mutable std::mutex fLock;
    bool fOpen = false;
    TClipboardOwner fOwner = nullptr;
    std::vector<Entry> fEntries;
    uint32_t fSequence = 0;
};

// Closes an opened clipboard when it goes out of scope, also when an exception passes:
//   if (!OpenClipboardRetry()) return false;
//   TClipboardCloser closer(Clipboard());
class TClipboardCloser {
  public:
    explicit TClipboardCloser(TClipboard& Board, TClipboardOwner Owner = nullptr)
        : fBoard(&Board), fOwner(Owner) {}
    ~TClipboardCloser() {
        if (fBoard)
            fBoard->Close(fOwner);
    }
    TClipboardCloser(const TClipboardCloser&) = delete;
    TClipboardCloser& operator=(const TClipboardCloser&) = delete;
    // Keeps the clipboard open after all.
    void Release() { fBoard = nullptr; }

  private:
    TClipboard* fBoard;
    TClipboardOwner fOwner;
};

// The process's clipboard service: an in-memory clipboard until another one is installed.
// Install the service at start-up, before other threads use it.
TClipboard& Clipboard();

// Installs Service as the process's clipboard and returns the previous one (nullptr when it
// was the built-in in-memory clipboard). Passing nullptr goes back to the built-in one.
std::unique_ptr<TClipboard> SetClipboard(std::unique_ptr<TClipboard> Service);

// The desktop's clipboard through Qt (creates the Qt application when needed; main thread
// only). Formats travel as MIME types: CF_TEXT, CF_OEMTEXT and CF_UNICODETEXT as
// "text/plain" (the bytes are UTF-8, without a terminator), CF_DIB, CF_DIBV5 and CF_BITMAP
// as an image (the bytes are a DIB: BITMAPINFOHEADER, colour table, rows), a registered
// name that is a MIME type ("image/png") as itself and any other registered name as
// "application/x-rastrum-<name>". Open and Close work as for the in-memory clipboard,
// within this process.
std::unique_ptr<TClipboard> CreateQtClipboard();

} // namespace rs
