#pragma once
// The form field values of a saved document as qpdf reads them.
#include <gtest/gtest.h>

#include <string>

#include "tool_runner.h"

namespace rs::test {

// "name=value" lines in qpdf's order (a radio group has a line for each of its buttons).
inline std::string QpdfFieldValues(const std::string& File) {
    std::string json;
    EXPECT_EQ(RunToolCapture({"qpdf", "--json", "--json-key=acroform", File}, json), 0);
    std::string out;
    // "fullname": "name", ... "value": "..." for each field, in order.
    size_t at = 0;
    while ((at = json.find("\"fullname\": \"", at)) != std::string::npos) {
        at += 13;
        const std::string name = json.substr(at, json.find('"', at) - at);
        const size_t v = json.find("\"value\": ", at);
        const size_t e = json.find_first_of(",\n}", v + 9);
        out += name + "=" + json.substr(v + 9, e - v - 9) + "\n";
    }
    return out;
}

} // namespace rs::test
