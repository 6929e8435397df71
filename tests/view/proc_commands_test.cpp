// The operation rows as commands: every row whose operation has a parameter record offers
// that record as the command's parameters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rastrumprocops.h"
#include "rscommands.h"
#include "rsfieldrecord.h"
#include "rsproccommands.h"

namespace rs {
namespace proc_commands_test {

// The record's fields by name with their defaults, set by name, kept by a copy and put back
// by Reset; an unknown name is refused.
TEST(ProcCommands, EveryParameterRecordIsItsCommandsParameters) {
    RegisterProcessingCommands();
    int32_t integers = 0;
    for (const TRSProcOp& op : ProcOps()) {
        const TRSCommand* row = Commands().Find(ProcCommandName(op.Operation));
        ASSERT_NE(row, nullptr) << op.Name;
        const TRSRecordType& type = *op.Params;
        ASSERT_EQ(row->HasParams(), type.Count() > 0) << op.Name;
        if (!row->HasParams())
            continue;
        std::unique_ptr<TRSCommandParams> p = row->MakeParams();
        const TRSRecordInstance defaults(type);
        const std::vector<std::string> names = p->FieldNames();
        ASSERT_EQ(names.size(), type.Count()) << op.Name;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(names[i], type.Facts(i).Name) << op.Name;
            EXPECT_EQ(p->FieldText(names[i]), defaults.Record().GetText(i)) << op.Name << "." << names[i];
        }
        EXPECT_FALSE(p->SetFieldText("NoSuchField", "1")) << op.Name;
        EXPECT_EQ(p->FieldText("NoSuchField"), "") << op.Name;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const TRSFieldFacts f = type.Facts(i);
            if (f.Kind != TRSFieldKind::fkInteger)
                continue;
            const std::string value = std::to_string(f.Limited ? static_cast<int64_t>(f.Min) : 3);
            ASSERT_TRUE(p->SetFieldText(names[i], value)) << op.Name << "." << names[i];
            const std::string set = p->FieldText(names[i]);
            EXPECT_EQ(p->Clone()->FieldText(names[i]), set) << op.Name << "." << names[i];
            p->Reset();
            EXPECT_EQ(p->FieldText(names[i]), defaults.Record().GetText(i)) << op.Name << "." << names[i];
            ++integers;
            break;
        }
    }
    EXPECT_GT(integers, 0);
}

} // namespace proc_commands_test
} // namespace rs
