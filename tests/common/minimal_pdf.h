#pragma once
// Small PDF documents written on the spot for tests and benchmarks: plain pages of given
// sizes, each with one line of Helvetica text near its top left, with a correct
// cross-reference table; BadKid names a page whose page-tree entry leads nowhere.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rs::test {

struct TPageSpec {
    int W, H;
    std::string Text;
};

// A document of the objects given (object i + 1 is Objects[i]; object 1 is the catalogue),
// with its cross-reference table.
inline std::vector<uint8_t> MakePdfObjects(const std::vector<std::string>& objs) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offs;
    for (size_t i = 0; i < objs.size(); ++i) {
        offs.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offs) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return std::vector<uint8_t>(out.begin(), out.end());
}

inline std::vector<uint8_t> MakePdf(const std::vector<TPageSpec>& Pages, int BadKid = -1) {
    std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t i = 0; i < Pages.size(); ++i) {
        const int pid = 3 + 2 * static_cast<int>(i);
        const TPageSpec& p = Pages[i];
        const std::string content =
            "BT /F1 12 Tf 20 " + std::to_string(p.H - 30) + " Td (" + p.Text + ") Tj ET";
        objs.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.W) + " " + std::to_string(p.H) +
            "] /Contents " + std::to_string(pid + 1) +
            " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
            ">> >>");
        objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                       "\nendstream");
        kids += std::to_string(static_cast<int>(i) == BadKid ? 9999 : pid) + " 0 R ";
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Pages.size()) + " >>";
    return MakePdfObjects(objs);
}

} // namespace rs::test
