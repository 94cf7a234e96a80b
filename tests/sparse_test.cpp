// A tail with holes (a sparse file) keeps them through every copy a save
// makes: the new file, the tail moved down in place, a kept copy, and the
// old bytes put back. Each reads back as zeros where the holes were, with
// its length exact, and takes no more room than the data it holds.
#include <gtest/gtest.h>

#include "tests/save_helpers.h"

#define DELETE_FIRST " " DOWN DEL ESC "y"

constexpr long long MB = 1 << 20;

// A table, then a tail of 200 MB that holds three stretches of data: one
// right after the table, two among the holes, the last hole reaching the
// end. In the file as it was (a full table) the first two end on a block's
// end, and the second starts just after a block's start: so that a hole
// moved down over data, or put back over what was moved, is seen whole
// where a file system tells data from holes by blocks.
static SparseContent sparse_file(const std::string& table)
{
    const long long full = 6120, at = (long long)table.size() - full;
    return {at + full + 200 * MB,
            {{0, table},
             {at + full, noise(16384 - full, 21)},
             {at + 100 * MB + 100, noise(8192 - 100, 22)},
             {at + 150 * MB + 4097, noise(20 * 4096 - 4097, 23)}}};
}

TEST(SparseTail, HolesStayHolesAndReadBackAsZeros)
{
    const SparseContent before = sparse_file(planes(90)), after = sparse_file(planes(90).substr(68));
    struct Case {
        const char* name;
        bool in_place;
        std::string fault;   // KELMO_FAULT, if any
        bool saved;          // else the file keeps before, and the copy beside it holds after
        bool sparse;         // each file the run leaves takes no more room than before's data
    } cases[] = {
        {"a new file, renamed over it", false, "", true, true},
        {"written in place, the tail moved down", true, "", true, true},
        {"kept, when the rename fails", false, "rename:1:EIO", false, true},
        // The kept copy's length is the first set, the file's in place the second.
        {"put back, when writing in place fails", true, "ftruncate:2:EIO", false, true},
        // Zeros written where no hole can be punched: only those the move
        // brings over data.
        {"written in place, where no hole can be punched", true, "fallocate:1+:EOPNOTSUPP", true, true},
        {"a plain copy, where the file system cannot say", false, "seek:1+:EINVAL", true, false},
        {"a plain copy in place, where the file system cannot say", true, "seek:1+:EINVAL", true, false},
    };
    for (const Case& c : cases) {
        SaveScratch s;
        s.reset("", c.in_place);
        before.write(s.path);
        const long long room = allocated_bytes(s.path);
        ASSERT_LT(room, 1 * MB) << "no holes on this file system";
        RunOptions o;
        o.env = c.fault.empty() ? s.env() : fault_env(s, c.fault);
        RunResult r = run_kelmo({s.path}, DELETE_FIRST, o);
        if (!c.fault.empty()) {
            EXPECT_TRUE(file_exists(s.fired)) << c.name << ": the fault never struck";
        }
        EXPECT_EQ(r.status, c.saved ? 0 : 1) << c.name << ": " << r.out.substr(r.out.rfind('\n', r.out.size() - 2));
        EXPECT_EQ((c.saved ? after : before).differs_from(s.path), "") << c.name;
        std::vector<std::string> holders = {s.path};
        if (!c.saved) {
            EXPECT_EQ(after.differs_from(s.path + ".save"), "") << c.name << ": the kept copy";
            holders.push_back(s.path + ".save");
        }
        for (const std::string& path : holders)
            if (c.sparse) {
                EXPECT_LT(allocated_bytes(path), room + 1 * MB) << c.name << ": " << path;
            }
    }
}
