// What a script object makes of a script file that is no regular file or is past the bound for a
// script: it fails as one that cannot be read, named once in the log by the loader, and is never
// taken for an empty one.
#include "tests/engine/script/script_fixture.h"
#include "tests/fixtures/childprocess.h"
#include "tests/fixtures/readerfiles.h"

#include <cerrno>
#include <cstring>

namespace {

using reader_files::TRow;

TEST_F(ScriptTest, AScriptFileRefusedFailsAsOneThatCannotBeRead) {
    for (const reader_files::TFileRow& row :
         reader_files::FileRows("loaded = 'yes'", kMaxScriptFile, "8 MB")) {
        SCOPED_TRACE(row.what);
        ClearKnownFiles();
        reader_files::Unmake(mDir.Path() / "script.lua");
        row.make(mDir.Path() / "script.lua");
        // A new log: the copy's lines go where this process would write its next one.
        SetLogFolder((mDir.Path() / "logs").c_str());
        mLogStart = mDir.Read("logs/logfile.txt").size();
        const bool pastBound = row.fault.rfind("goes on", 0) == 0;
        const std::string cannot =
            std::string("cannot read ::script.lua: ") + std::strerror(pastBound ? EFBIG : EINVAL);
        // 0 when the file is told and run as it should be; before the bound, looking for an
        // empty script waited on the FIFO for good.
        const int verdict = testing_fixtures::RunForked(
            [&] {
                const std::string empty = TScript::EmptyScriptFault("::script.lua").CStr();
                const bool ran = mScript->RunScript("::script.lua");
                const std::string error = mScript->LastError().CStr();
                switch (row.row) {
                case TRow::kMissing:
                    return empty.empty() && !ran ? 0 : 1;
                case TRow::kEmpty:
                    return empty == "script file '::script.lua' is empty" ? 0 : 2;
                case TRow::kHonest:
                    return empty.empty() && ran && GlobalText("loaded") == "yes" ? 0 : 3;
                case TRow::kRefused:
                    return empty.empty() && !ran && error == cannot ? 0 : 4;
                }
                return 5;
            },
            20);
        EXPECT_EQ(verdict, 0);
        const std::string log = mDir.Read("logs/logfile.txt").substr(mLogStart);
        if (row.row == TRow::kRefused) {
            EXPECT_TRUE(reader_files::RefusedOnce(log, "luaL_loadfile", "::script.lua", row.fault))
                << log;
        } else {
            EXPECT_EQ(reader_files::Refusals(log, "luaL_loadfile", "::script.lua"), 0) << log;
        }
    }
}

} // namespace
