#pragma once
// The text runs of unrtf's HTML output, for comparing a saved RTF document run by run.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

namespace rs::test {

// unrtf's HTML of a file: the text runs with the bold, italic, size and colour each is shown in.
struct THtmlRun {
    std::string Text;
    bool Bold = false, Italic = false;
    int32_t Size = 0;
    std::string Color;
};

inline std::vector<THtmlRun> UnrtfHtmlRuns(const std::string& Html) {
    std::vector<THtmlRun> runs;
    THtmlRun cur;
    std::vector<std::string> spans; // the open <span> styles
    const std::regex token(R"(<(/?)([a-z]+)([^>]*)>|([^<]+))");
    const auto body = Html.find("<body");
    for (auto it =
             std::sregex_iterator(Html.begin() + (body == std::string::npos ? 0 : body), Html.end(), token);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[4].matched) {
            std::string text = m[4];
            if (text.find_first_not_of(" \r\n\t") == std::string::npos)
                continue;
            THtmlRun r = cur;
            r.Text = text;
            // unrtf writes a size as a style in points or as an HTML font size (1..7).
            static const int32_t kHtmlSizes[] = {8, 10, 12, 14, 18, 24, 36};
            for (const std::string& s : spans) {
                std::smatch v;
                if (std::regex_search(s, v, std::regex(R"(font-size:(\d+)pt)")))
                    r.Size = std::stoi(v[1]);
                else if (std::regex_search(s, v, std::regex(R"x(size="([1-7])")x")))
                    r.Size = kHtmlSizes[std::stoi(v[1]) - 1];
                if (std::regex_search(s, v, std::regex(R"x(color[:=]"?(#[0-9a-f]{6}))x")))
                    r.Color = v[1];
            }
            runs.push_back(r);
            continue;
        }
        const bool close = m[1] == "/";
        const std::string tag = m[2];
        if (tag == "b")
            cur.Bold = !close;
        else if (tag == "i")
            cur.Italic = !close;
        else if (tag == "span" || tag == "font") {
            if (close) {
                if (!spans.empty())
                    spans.pop_back();
            } else {
                spans.push_back(m[3]);
            }
        }
    }
    return runs;
}

// The last run holding Word, or null.
inline const THtmlRun* FindRun(const std::vector<THtmlRun>& Runs, const std::string& Word) {
    const THtmlRun* found = nullptr;
    for (const THtmlRun& r : Runs)
        if (r.Text.find(Word) != std::string::npos)
            found = &r;
    return found;
}

// What a word is expected to be shown in (Color "": black or none).
struct TWantedRun {
    const char* Word;
    bool Bold, Italic;
    int32_t Size;
    const char* Color;
};

// Checks, word by word, the run unrtf's HTML shows each wanted word in.
inline void ExpectRuns(const std::string& Html, std::initializer_list<TWantedRun> Want) {
    const std::vector<THtmlRun> runs = UnrtfHtmlRuns(Html);
    for (const TWantedRun& w : Want) {
        SCOPED_TRACE(w.Word);
        const THtmlRun* found = FindRun(runs, w.Word);
        ASSERT_NE(found, nullptr) << Html;
        EXPECT_EQ(found->Bold, w.Bold) << Html;
        EXPECT_EQ(found->Italic, w.Italic) << Html;
        EXPECT_EQ(found->Size, w.Size) << Html;
        if (*w.Color)
            EXPECT_EQ(found->Color, w.Color) << Html;
        else
            EXPECT_TRUE(found->Color.empty() || found->Color == "#000000") << Html;
    }
}

} // namespace rs::test
