#pragma once
// The I/O component's open and save dialog, scripted for a test: each call takes the next
// answer ("" or none left: cancelled) and records what it was asked. The dialog before is put
// back when the object goes.
#include <deque>
#include <string>
#include <vector>

#include "rastrumio.h"

namespace rs::test {

class ScriptedFileDialog {
  public:
    ScriptedFileDialog() {
        fPrevious = SetIOFileDialog([this](TRastrumIO&, const TIOFileDialogRequest& R, int32_t& Frame) {
            Frame = 0;
            Requests.push_back(R);
            if (Answers.empty())
                return std::string();
            std::string a = Answers.front();
            Answers.pop_front();
            return a;
        });
    }
    ~ScriptedFileDialog() { SetIOFileDialog(fPrevious); }
    ScriptedFileDialog(const ScriptedFileDialog&) = delete;
    ScriptedFileDialog& operator=(const ScriptedFileDialog&) = delete;

    std::deque<std::string> Answers;
    std::vector<TIOFileDialogRequest> Requests;

  private:
    TIOFileDialog fPrevious;
};

} // namespace rs::test
