#include "rspdfpagecount.h"

#include <mutex>
#include <vector>

#include "classes.h"
#include "rsbufstreams.h"
#include "rsstreams.h"
#include "rsutils_sys.h"

namespace rs {

namespace {

struct TEngineSlot {
    std::mutex Lock;
    TRSPDFEnginePageCount Proc;
};

TEngineSlot& Engine() {
    static auto* slot = new TEngineSlot;
    return *slot;
}

// Dictionaries deeper than this are still matched up but not looked into.
constexpr size_t kMaxTrackedDepth = 64;
// A token longer than this is no name or number the scan needs: the rest is skipped.
constexpr size_t kMaxToken = 32;

// What one open dictionary has shown so far.
struct TDict {
    bool TypePages = false;
    bool HasParent = false;
    bool HasCount = false;
    int64_t Count = 0;
    // The key whose value comes next ("" when none is awaited).
    std::string Key;
    // Arrays open inside this dictionary: their items are no keys.
    int64_t Arrays = 0;
};

class TScanner {
  public:
    explicit TScanner(TStream& S) : fIn(S) {}

    int32_t Run() {
        int c;
        while ((c = Get()) >= 0) {
            switch (c) {
            case '%':
                SkipComment();
                break;
            case '(':
                SkipString();
                Value("");
                break;
            case '<':
                if (Peek() == '<') {
                    Get();
                    Open();
                } else {
                    SkipHex();
                    Value("");
                }
                break;
            case '>':
                if (Peek() == '>') {
                    Get();
                    if (Close())
                        return fResult;
                }
                break;
            case '[':
                Value("");
                if (TDict* d = Top())
                    ++d->Arrays;
                break;
            case ']':
                if (TDict* d = Top(); d && d->Arrays > 0)
                    --d->Arrays;
                break;
            case '/':
                Name();
                break;
            default:
                if (!IsSpace(c))
                    Word(c);
            }
        }
        return 0;
    }

  private:
    static bool IsSpace(int c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
    }
    static bool IsDelim(int c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '/' || c == '%';
    }

    int Get() {
        if (fPushed >= 0) {
            const int c = fPushed;
            fPushed = -1;
            return c;
        }
        uint8_t b;
        return fIn.Read(&b, 1) == 1 ? b : -1;
    }
    int Peek() {
        if (fPushed < 0)
            fPushed = Get();
        return fPushed;
    }

    void SkipComment() {
        int c;
        while ((c = Get()) >= 0 && c != '\r' && c != '\n') {
        }
    }
    void SkipString() {
        int depth = 1, c;
        while (depth > 0 && (c = Get()) >= 0) {
            if (c == '\\')
                Get();
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        }
    }
    void SkipHex() {
        int c;
        while ((c = Get()) >= 0 && c != '>') {
        }
    }
    // A regular token: its text up to the next blank or delimiter (kept to kMaxToken).
    std::string Token(int First) {
        std::string t(1, static_cast<char>(First));
        int c;
        while ((c = Peek()) >= 0 && !IsSpace(c) && !IsDelim(c)) {
            Get();
            if (t.size() < kMaxToken + 1)
                t += static_cast<char>(c);
        }
        return t;
    }

    TDict* Top() { return fDepth > 0 && fDepth <= kMaxTrackedDepth ? &fStack[fDepth - 1] : nullptr; }

    void Open() {
        fCountDepth = 0;
        // The dictionary is the value of the key that awaited one.
        if (TDict* d = Top())
            d->Key.clear();
        ++fDepth;
        if (fDepth <= kMaxTrackedDepth) {
            if (fStack.size() < fDepth)
                fStack.resize(fDepth);
            fStack[fDepth - 1] = TDict{};
        }
    }
    // True when the dictionary closed is the root of the page tree.
    bool Close() {
        if (fDepth == 0)
            return false;
        fCountDepth = 0;
        TDict* d = Top();
        --fDepth;
        if (d && d->TypePages && d->HasCount && !d->HasParent) {
            fResult = d->Count >= 0 && d->Count <= INT32_MAX ? static_cast<int32_t>(d->Count) : 0;
            return true;
        }
        return false;
    }

    void Name() {
        fCountDepth = 0;
        std::string n;
        int c;
        while ((c = Peek()) >= 0 && !IsSpace(c) && !IsDelim(c)) {
            Get();
            if (n.size() < kMaxToken + 1)
                n += static_cast<char>(c);
        }
        TDict* d = Top();
        if (!d || d->Arrays > 0)
            return;
        if (!d->Key.empty()) {
            // A name as the value of the awaited key.
            if (d->Key == "Type" && n == "Pages")
                d->TypePages = true;
            d->Key.clear();
            return;
        }
        // A key: remember it when its value matters.
        if (n == "Parent")
            d->HasParent = true;
        if (n == "Type" || n == "Count" || n == "Parent")
            d->Key = n;
        else
            d->Key = "?";
    }

    void Value(const std::string& Text) {
        TDict* d = Top();
        if (!d || d->Key.empty() || d->Arrays > 0)
            return;
        if (d->Key == "Count") {
            // Digits only; anything else (a reference, a real, a long run) counts 0.
            int64_t v = 0;
            bool ok = !Text.empty() && Text.size() <= 10;
            for (size_t i = 0; ok && i < Text.size(); ++i)
                if (Text[i] < '0' || Text[i] > '9')
                    ok = false;
                else
                    v = v * 10 + (Text[i] - '0');
            d->HasCount = true;
            d->Count = ok ? v : 0;
        }
        d->Key.clear();
    }

    void Word(int First) {
        const std::string t = Token(First);
        if (t == "stream") {
            // Stream data is skipped whole: whatever it holds is no dictionary of the file.
            const int64_t at = fIn.Position() - (fPushed >= 0 ? 1 : 0);
            fPushed = -1;
            fIn.SetPosition(at);
            if (FindBytesInStream(fIn, "endstream", fIn.Size()) < 0)
                fIn.Seek(0, TSeekOrigin::soEnd);
            return;
        }
        // A value word. A count given as a reference ("/Count 5 0 R") is no count.
        TDict* d = Top();
        if (d && d->Arrays == 0 && d->Key == "Count") {
            Value(t);
            fCountDepth = fDepth;
            fCountWords = 0;
            return;
        }
        if (d && fCountDepth == fDepth && ++fCountWords <= 2) {
            if (t == "R")
                d->Count = 0;
            return;
        }
        fCountDepth = 0;
        Value(t);
    }

    TStream& fIn;
    int fPushed = -1;
    std::vector<TDict> fStack;
    size_t fDepth = 0;
    int32_t fResult = 0;
    // The depth of the dictionary whose count was just read, and the words seen after it.
    size_t fCountDepth = 0;
    int32_t fCountWords = 0;
};

} // namespace

void SetPDFEnginePageCount(TRSPDFEnginePageCount Proc) {
    TEngineSlot& e = Engine();
    std::lock_guard<std::mutex> g(e.Lock);
    e.Proc = std::move(Proc);
}

int32_t GetPDFPageCount(TStream& Stream, const std::string& Password) {
    TRSPDFEnginePageCount engine;
    {
        TEngineSlot& e = Engine();
        std::lock_guard<std::mutex> g(e.Lock);
        engine = e.Proc;
    }
    if (engine) {
        const int32_t n = engine(Stream, Password);
        if (n >= 0)
            return n;
    }
    const int64_t saved = Stream.Position();
    int32_t count = 0;
    try {
        Stream.SetPosition(0);
        TRSBufferedReadStream buf(Stream, 8192, true);
        count = TScanner(buf).Run();
    } catch (...) {
        Stream.SetPosition(saved);
        throw;
    }
    Stream.SetPosition(saved);
    return count;
}

int32_t GetPDFPageCount(const std::string& FileName, const std::string& Password) {
    TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    return GetPDFPageCount(file, Password);
}

} // namespace rs
