// The components an image view makes on first use (TRSViewComponents) alone, over a fake
// host: each made once and kept, the I/O component kept before it is attached (attaching asks
// the view, which must find it), and a refused making keeps nothing so that the next call asks
// again.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "component.h"
#include "rastrumio.h"
#include "rsviewcomponents.h"

namespace rs {
namespace view_components_test {

class TFakeHost final : public IRSViewComponentsHost {
  public:
    TRSViewComponents* Part = nullptr;
    int32_t IOMade = 0, ProcMade = 0, Refusals = 0;
    // Refuse this many makings of the processing component first.
    int32_t RefuseProc = 0;
    // What the part had kept when the attaching ran.
    TRastrumIO* KeptAtAttach = nullptr;
    TRastrumIO* Attached = nullptr;

    std::unique_ptr<TRastrumIO> MakeIO() override {
        ++IOMade;
        return std::make_unique<TRastrumIO>(nullptr);
    }
    void AttachIO(TRastrumIO& IO) override {
        KeptAtAttach = Part->MadeIO();
        Attached = &IO;
    }
    std::unique_ptr<TComponent> MakeProc() override {
        if (RefuseProc > 0) {
            --RefuseProc;
            ++Refusals;
            throw std::runtime_error("no processing");
        }
        ++ProcMade;
        return std::make_unique<TComponent>(nullptr);
    }
};

TEST(ViewComponents, TheIOComponentIsKeptBeforeItIsAttachedAndMadeOnce) {
    TFakeHost host;
    TRSViewComponents part(host);
    host.Part = &part;
    EXPECT_EQ(part.MadeIO(), nullptr);
    TRastrumIO& io = part.IO();
    EXPECT_EQ(host.KeptAtAttach, &io);
    EXPECT_EQ(host.Attached, &io);
    EXPECT_EQ(&part.IO(), &io);
    EXPECT_EQ(host.IOMade, 1);
    // Released, the next call makes a new one.
    part.Release();
    EXPECT_EQ(part.MadeIO(), nullptr);
    part.IO();
    EXPECT_EQ(host.IOMade, 2);
}

TEST(ViewComponents, ARefusedProcessingComponentIsAskedForAgain) {
    TFakeHost host;
    host.RefuseProc = 1;
    TRSViewComponents part(host);
    host.Part = &part;
    EXPECT_THROW(part.Proc(), std::runtime_error);
    EXPECT_EQ(part.MadeProc(), nullptr);
    TComponent& proc = part.Proc();
    EXPECT_EQ(part.MadeProc(), &proc);
    EXPECT_EQ(&part.Proc(), &proc);
    EXPECT_EQ(host.Refusals, 1);
    EXPECT_EQ(host.ProcMade, 1);
    // The I/O component is not made along with it.
    EXPECT_EQ(host.IOMade, 0);
}

} // namespace view_components_test
} // namespace rs
