#pragma once
// The checked-in state table of the rich-text and PDF actions (data/richpdf_states.tsv): per
// family, target state and action the Enabled, Checked and Visible that the actions' enable,
// check and visibility rules give.
// Lines: family, state, action class, then three 0/1 columns; '#' starts a comment.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "actions.h"

namespace rs::test {

struct TActionState {
    bool Enabled = false, Checked = false, Visible = false;
    bool operator==(const TActionState&) const = default;
};

using TStateKey = std::tuple<std::string, std::string, std::string>; // family, state, class
using TStateTable = std::map<TStateKey, TActionState>;

inline std::string RichPdfStatesFile() {
    return std::string(RS_TEST_DATA) + "/../actions/data/richpdf_states.tsv";
}

inline TStateTable ReadStateTable(const std::string& FileName) {
    TStateTable t;
    std::ifstream f(FileName);
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::string family, state, cls, en, ch, vi;
        if (!std::getline(s, family, '\t') || !std::getline(s, state, '\t') || !std::getline(s, cls, '\t') ||
            !std::getline(s, en, '\t') || !std::getline(s, ch, '\t') || !std::getline(s, vi))
            continue;
        t[{family, state, cls}] = TActionState{en == "1", ch == "1", vi == "1"};
    }
    return t;
}

inline TActionState StateOf(const TAction& A) {
    return {A.Enabled(), A.Checked(), A.Visible()};
}

inline std::string StateLine(const TStateKey& K, const TActionState& S) {
    return std::get<0>(K) + "\t" + std::get<1>(K) + "\t" + std::get<2>(K) + "\t" + (S.Enabled ? "1" : "0") +
           "\t" + (S.Checked ? "1" : "0") + "\t" + (S.Visible ? "1" : "0") + "\n";
}

} // namespace rs::test
