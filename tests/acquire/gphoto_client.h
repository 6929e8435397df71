#pragma once
// What the camera tests share: the camera library's command-line client on the directory camera
// of a folder.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tool_runner.h"

namespace rs::test {

// The client's listing of the directory camera on Port ("disk:<folder>"): "folder/name" of
// every file it lists.
inline std::set<std::string> GphotoListing(const std::string& Port) {
    std::string out;
    EXPECT_EQ(RunToolCapture({"gphoto2", "--camera", "Directory Browse", "--port", Port, "-L"}, out), 0);
    std::set<std::string> files;
    std::string folder;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        if (const size_t q = line.find("in folder '"); q != std::string::npos)
            folder = line.substr(q + 11, line.rfind('\'') - q - 11);
        else if (!line.empty() && line[0] == '#') {
            const size_t s = line.find_first_not_of(' ', line.find(' '));
            files.insert((folder == "/" ? "" : folder) + "/" + line.substr(s, line.find(' ', s) - s));
        }
    }
    return files;
}

// Downloads every file of the directory camera on Port into Folder with the client; its exit code.
inline int GphotoGetAllFiles(const std::string& Port, const std::string& Folder) {
    return RunTool({"sh", "-c",
                    "cd '" + Folder + "' && exec gphoto2 --camera 'Directory Browse' --port '" + Port +
                        "' --get-all-files"});
}

} // namespace rs::test
