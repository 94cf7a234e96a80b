// Every failure a save can meet, injected call by call: the file is the old
// content or the new one byte for byte, a failure is said and never taken for
// a save, and the edits are kept.
#include <gtest/gtest.h>

#include "tests/save_helpers.h"

struct Errno {
    const char* name;
    int value;
};
static const std::vector<Errno> SAVE_ERRNOS = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EFBIG", EFBIG}};

enum SaveMode { REPLACE, IN_PLACE };

struct FaultRun {
    const SaveScratch& s;
    SaveMode mode;
    const std::string& before;  // the old content
    const std::string& after;   // the new content
    ino_t inode;                // the object file's at the start
};

// One run with one fault struck, judged by what it left and what it said.
static void check_outcome(const FaultRun& f, const RunResult& r, const std::string& call, int err, const std::string& where)
{
    const std::string now = read_file(f.s.path);
    const bool is_old = now == f.before, is_new = now == f.after;
    EXPECT_TRUE(is_old || is_new) << where << ": the file is neither the old content nor the new (" << now.size() << " bytes)";
    if (f.mode == IN_PLACE) {
        EXPECT_EQ(inode_of(f.s.path), f.inode) << where << ": replaced, though it has two links";
    }
    Vt vt;
    vt.feed(r.out);
    std::string kept;
    if (screen_has(vt, "Changes have been saved")) {
        EXPECT_EQ(r.status, 0) << where;
        EXPECT_TRUE(is_new) << where << ": said saved, but the file is not the new content";
        EXPECT_EQ(mode_of(f.s.path), 0640u) << where;
        if (f.mode == REPLACE) {
            EXPECT_NE(inode_of(f.s.path), f.inode) << where << ": written in place, not replaced";
        }
        // Writing in place removes its kept copy once done; when that removal
        // is what failed, the copy stays, whole.
        // (So does the mark of an unfinished save, when its removal failed;
        // an opening heeds it only beside a copy written before it.)
        const std::string struck = read_file(f.s.fired).substr(0, read_file(f.s.fired).find('\n'));
        // (A name without a directory is one in the file's own.)
        const std::string unlinked = starts_with(struck, "unlink /") ? struck.substr(7) : f.s.dir + "/" + struck.substr(7);
        if (f.mode == IN_PLACE && starts_with(struck, "unlink ") && file_exists(unlinked)) {
            kept = unlinked;
            if (!ends_with(kept, ".unfinished") && kept.find("/.kelmo-") == std::string::npos) {
                EXPECT_TRUE(read_file(kept) == f.after) << where << ": the kept copy " << kept << " is not the new content";
            }
        }
    } else if (screen_has(vt, "Cannot read file: ")) {
        EXPECT_EQ(call, "read") << where;
        EXPECT_TRUE(screen_has(vt, "Cannot read file: " + f.s.path + ": " + strerror(err))) << where;
        EXPECT_FALSE(screen_has(vt, "Press any key")) << where;
        EXPECT_EQ(r.status, 1) << where;
        EXPECT_TRUE(is_old) << where;
    } else {
        EXPECT_EQ(r.status, 1) << where;
        // The closing message, and on the next row what became of the edits.
        const int row = row_starting(vt, "Cannot save file: " + f.s.path + ": " + strerror(err));
        EXPECT_NE(row, 0) << where << ": no 'Cannot save file: " << f.s.path << ": " << strerror(err) << "' in\n" << screen(vt);
        // (A long line goes on on the row below it.)
        const std::string keep_line =
            row && row < SCREEN_ROWS ? trim_right(vt.text(row + 1) + (row + 1 < SCREEN_ROWS ? vt.text(row + 2) : "")) : "";
        if (starts_with(keep_line, "Edits kept in ")) {
            // The line is written over the table's last row, whose rest stays:
            // the name is the place it starts with.
            for (const std::string& d : f.s.kept_copy_dirs())
                if (kept.empty() && starts_with(keep_line, "Edits kept in " + d + "/scene.obj.save")) kept = d + "/scene.obj.save";
            EXPECT_NE(kept, "") << where << ": " << keep_line;
            // A copy that could not read the bytes beyond the table holds the
            // table alone, and says so.
            const std::string without = "scene.obj.save (without the ";
            size_t at = keep_line.find(without);
            size_t missing = at == std::string::npos ? 0 : std::stoul(keep_line.substr(at + without.size()));
            if (missing) {
                const std::string why = std::string(" bytes after the first 90 records: ") + strerror(err) + ")";
                EXPECT_EQ(keep_line.compare(keep_line.find(" bytes after"), why.size(), why), 0) << where << ": " << keep_line;
            }
            EXPECT_TRUE(read_file(kept) == f.after.substr(0, f.after.size() - missing))
                << where << ": the kept copy " << kept << " is not the new content";
            EXPECT_EQ(mode_of(kept), 0600u) << where;
        } else {
            EXPECT_TRUE(starts_with(keep_line, "Edits could not be kept: ")) << where << ": after the message: '" << keep_line << "'";
        }
        // The one failure that leaves the new content: the rename was done,
        // but the directory could not be synced after it.
        const bool after_rename = read_file(f.s.fired).find("fsync directory after-rename") != std::string::npos;
        EXPECT_TRUE(is_old || after_rename) << where << ": a failed save changed the file";
    }
    std::set<std::string> allowed = {f.s.path};
    if (f.mode == IN_PLACE) allowed.insert(f.s.second_link);
    if (!kept.empty()) allowed.insert(kept);
    // A temporary stays only when removing it is what failed.
    std::vector<std::string> strays = f.s.strays(allowed, starts_with(read_file(f.s.fired), "unlink "));
    EXPECT_TRUE(strays.empty()) << where << ": left " << join(strays);
}

// Fails every call of the save in turn, with each errno; the calls in
// must_fire have to be met.
static void every_fault_of_a_save(const std::string& before, const std::string& keys, SaveMode mode,
                                  const std::set<std::string>& must_fire, const std::set<std::string>& must_meet,
                                  const std::vector<Errno>& errnos = SAVE_ERRNOS)
{
    SaveScratch s;
    RunOptions clean;
    clean.on_terminal = true;
    clean.env = s.env();
    s.reset(before, mode == IN_PLACE);
    ino_t inode = inode_of(s.path);
    RunResult r = run_kelmo({s.path}, keys, clean);
    const std::string after = read_file(s.path);
    ASSERT_NE(after, before) << "the save without faults";
    Vt vt;
    vt.feed(r.out);
    ASSERT_TRUE(screen_has(vt, "Changes have been saved")) << "the save without faults";
    check_outcome({s, mode, before, after, inode}, r, "", 0, "without faults");

    std::set<std::string> fired, met;
    int runs = 0;
    for (const char* call : SAVE_CALLS)
        for (const Errno& err : errnos)
            for (int n = 1; n < 1000; n++) {
                s.reset(before, mode == IN_PLACE);
                FaultRun f = {s, mode, before, after, inode_of(s.path)};
                RunOptions o;
                o.on_terminal = true;
                o.env = fault_env(s, std::string(call) + ":" + std::to_string(n) + ":" + err.name);
                r = run_kelmo({s.path}, keys, o);
                if (!file_exists(s.fired)) break;
                runs++;
                fired.insert(call);
                const std::string struck = read_file(s.fired);
                met.insert(struck.substr(0, struck.find('\n')));
                std::string where = std::string(call) + " #" + std::to_string(n) + " " + err.name + " (" +
                                    trim_right(read_file(s.fired).substr(0, read_file(s.fired).find('\n'))) + ")";
                check_outcome(f, r, call, err.value, where);
            }
    for (const std::string& call : must_fire) EXPECT_TRUE(fired.count(call)) << call << " was never called by a save";
    for (const std::string& what : must_meet) EXPECT_TRUE(met.count(what)) << "no " << what << " in a save";
    std::cout << runs << " faults injected\n";
}

// What a save by replacing calls: the removing of a temporary and the
// linking of a kept copy happen only once something has failed. The new file
// is synced before the rename, its directory after it.
static const std::set<std::string> REPLACE_CALLS = {"open", "read", "write", "fallocate",
                                                   "ftruncate", "fsync", "rename", "close"};
static const std::set<std::string> REPLACE_SYNCS = {"fsync file", "fsync directory after-rename"};
// Writing in place makes a kept copy first (linked to its name) and removes
// it after; nothing is renamed. The copy and its directory are synced.
static const std::set<std::string> IN_PLACE_CALLS = {"open", "read", "write", "ftruncate",
                                                    "fsync", "link", "close", "unlink"};
static const std::set<std::string> IN_PLACE_SYNCS = {"fsync file", "fsync directory"};

// A tail is copied by its stretches of data, which the seeks find.
static std::set<std::string> with_tail(std::set<std::string> calls)
{
    calls.insert("seek");
    return calls;
}

#define EDIT_INSERT " " DOWN "5\r" INS ESC "y"
#define EDIT_ONLY " " DOWN "5\r" ESC "y"
#define DELETE_ONE " " DOWN DEL ESC "y"

TEST(SaveFaults, TwoRecords) { every_fault_of_a_save(planes(2), EDIT_INSERT, REPLACE, REPLACE_CALLS, REPLACE_SYNCS); }

TEST(SaveFaults, TwoRecordsAndARemainder)
{
    every_fault_of_a_save(planes(2) + noise(30, 3), EDIT_INSERT, REPLACE, REPLACE_CALLS, REPLACE_SYNCS);
}

TEST(SaveFaults, LongFileFieldEdited)
{
    every_fault_of_a_save(long_file(200000), EDIT_ONLY, REPLACE, with_tail(REPLACE_CALLS), REPLACE_SYNCS);
}

TEST(SaveFaults, LongFileRecordDeleted)
{
    every_fault_of_a_save(long_file(200000), DELETE_ONE, REPLACE, with_tail(REPLACE_CALLS), REPLACE_SYNCS);
}

TEST(SaveFaults, InPlaceLongFileRecordDeleted)
{
    every_fault_of_a_save(long_file(200000), DELETE_ONE, IN_PLACE, with_tail(IN_PLACE_CALLS), IN_PLACE_SYNCS);
}

// A tail with holes: a stretch of data right after the table and ending on
// a block's end, one starting just after a block's start, and a hole to the
// end. Its copies find the data and keep the holes (punched in place).
static std::string sparse_file()
{
    std::string bytes = planes(90) + noise(16384 - 6120, 8);
    bytes.resize(65536 + 100);
    bytes += noise(8192 - 100, 9);
    bytes.resize(131072 + 4097);
    bytes += noise(20 * 4096 - 4097, 10);
    bytes.resize(262144 + 6120);
    return bytes;
}

TEST(SaveFaults, SparseTailRecordDeleted)
{
    every_fault_of_a_save(sparse_file(), DELETE_ONE, REPLACE, with_tail(REPLACE_CALLS), REPLACE_SYNCS);
}

TEST(SaveFaults, InPlaceSparseTailRecordDeleted)
{
    std::set<std::string> calls = with_tail(IN_PLACE_CALLS);
    calls.insert("fallocate");  // the holes, punched where the tail moves down
    every_fault_of_a_save(sparse_file(), DELETE_ONE, IN_PLACE, calls, IN_PLACE_SYNCS);
}

// An interrupted call is tried again or reported like any other failure;
// either way nothing is lost.
TEST(SaveFaults, InterruptedCalls)
{
    every_fault_of_a_save(planes(2) + noise(30, 3), EDIT_INSERT, REPLACE, REPLACE_CALLS, REPLACE_SYNCS, {{"EINTR", EINTR}});
}

TEST(SaveFaults, KeptFileNeverOverwritesAnother)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to hand the directory to nobody";
    std::string dir = temp_dir(), path = dir + "/scene.obj";
    write_file(path, plane(1));
    write_file(path + ".save", "mine");
    write_file(path + ".save.1", "mine too");
    chmod(path.c_str(), 0444);
    // A read-only file in a directory that its user may write: the save
    // fails, and the edits go to the first free name.
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    RunOptions o;
    o.on_terminal = true;
    o.as_nobody = true;
    RunResult r = run_kelmo({path}, "y " DOWN DEL ESC "y", o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(path + ".save"), "mine");
    EXPECT_EQ(read_file(path + ".save.1"), "mine too");
    EXPECT_EQ(read_file(path + ".save.2"), "");  // the plane deleted: an empty table
    struct stat st;
    ASSERT_EQ(stat((path + ".save.2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Vt vt;
    vt.feed(r.out);
    EXPECT_TRUE(screen_has(vt, "Cannot save file: " + path + ": "));
    EXPECT_TRUE(screen_has(vt, "Edits kept in " + path + ".save.2"));
    remove_tree(dir);
}

// Every write refused from one moment on, as on a file made immutable or
// append-only while it is written in place: putting the old bytes back is
// refused too, and the damage is said exactly when the file no longer
// holds them. The mark of the unfinished save stays just as long.
TEST(SaveFaults, WritesRefusedFromThenOnInPlace)
{
    SaveScratch s;
    const std::string before = long_file(600000);
    s.reset(before, true);
    RunOptions clean;
    clean.env = s.env();
    ASSERT_EQ(run_kelmo({s.path}, DELETE_ONE, clean).status, 0);
    const std::string after = read_file(s.path), copy = s.path + ".save", mark = copy + ".unfinished";
    ASSERT_EQ(after, before.substr(68));
    int damaged = 0, intact = 0;
    for (int n = 1; n < 1000; n++) {
        s.reset(before, true);
        RunOptions o;
        o.env = fault_env(s, "write:" + std::to_string(n) + "+:EPERM");
        RunResult r = run_kelmo({s.path}, DELETE_ONE, o);
        if (!file_exists(s.fired)) break;
        const std::string where = "writes refused from #" + std::to_string(n) + " (" + trim_right(read_file(s.fired)) + ")";
        const std::string now = read_file(s.path);
        const std::string said = r.out.substr(r.out.find("Press any key to continue.. "));
        const bool damage_said = said.find("The file could not be given back its old bytes: Operation not permitted\n") != std::string::npos;
        EXPECT_EQ(r.status, 1) << where;
        EXPECT_EQ(damage_said, now != before) << where << ": " << said;
        EXPECT_EQ(file_exists(mark), now != before) << where;
        if (file_exists(copy)) {
            EXPECT_TRUE(read_file(copy) == after) << where << ": the kept copy is not the new content";
        }
        (now == before ? intact : damaged)++;
    }
    EXPECT_GT(intact, 0);
    EXPECT_GT(damaged, 0);
}

// ------------------------------------------- the same save, without leaving

// Ctrl-S meets every failure of a save in turn. The editing goes on after
// it, so nothing is kept aside: the file is the old content or the new one,
// and a failed save leaves neither a copy nor a mark (but a file whose
// removal is what failed). Leaving afterwards says what the save did.
static void every_fault_of_a_save_in_editor(const std::string& before, SaveMode mode)
{
    SaveScratch s;
    const std::string keys = " " DOWN "5\x13";
    s.reset(before, mode == IN_PLACE);
    RunOptions clean;
    clean.env = s.env();
    ASSERT_EQ(run_kelmo({s.path}, keys + ESC, clean).status, 0);
    const std::string after = read_file(s.path);
    ASSERT_NE(after, before) << "the save without faults";
    int runs = 0;
    for (const char* call : SAVE_CALLS)
        for (int n = 1; n < 1000; n++) {
            s.reset(before, mode == IN_PLACE);
            RunOptions o;
            o.env = fault_env(s, std::string(call) + ":" + std::to_string(n) + ":EIO");
            std::string now, struck;
            std::vector<std::string> strays;
            auto look = [&](pid_t pid) {
                keys_taken(pid);
                now = read_file(s.path);
                struck = file_exists(s.fired) ? read_file(s.fired) : "";
                std::set<std::string> allowed = {s.path};
                if (mode == IN_PLACE) allowed.insert(s.second_link);
                strays = s.strays(allowed, starts_with(struck, "unlink "));
            };
            RunResult r = run_kelmo_steps({s.path}, {{"Press any key to continue.. ", nullptr, keys}, {"", look, ESC "n"}}, o);
            if (struck.empty()) break;
            runs++;
            const std::string where = std::string(call) + " #" + std::to_string(n) + " (" + struck.substr(0, struck.find('\n')) + ")";
            EXPECT_TRUE(now == before || now == after) << where << ": the file is neither the old content nor the new";
            if (mode == IN_PLACE) {
                EXPECT_EQ(inode_of(s.path), inode_of(s.second_link)) << where;
            }
            // Only a removal that failed may leave what it was to remove.
            if (!starts_with(struck, "unlink ")) {
                EXPECT_TRUE(strays.empty()) << where << ": left " << join(strays);
            }
            // (The one failure that leaves the new content: the directory not synced after the rename.)
            const bool saved_whole = now == after && struck.find("fsync directory after-rename") == std::string::npos;
            const std::string said = saved_whole ? "Changes have been saved\n"
                                     : now == after ? "Edits since the last save abandoned\n"
                                                    : "No changes to file - Abandoning edits\n";
            EXPECT_TRUE(ends_with(r.out, said)) << where << ": ended with " << r.out.substr(r.out.rfind('.') + 1);
            EXPECT_EQ(r.status, 0) << where;
        }
    std::cout << runs << " faults injected\n";
}

TEST(SaveFaults, WithoutLeaving) { every_fault_of_a_save_in_editor(planes(2) + noise(30, 3), REPLACE); }
TEST(SaveFaults, WithoutLeavingInPlace) { every_fault_of_a_save_in_editor(long_file(200000), IN_PLACE); }

// A save that failed and left the file as it was is no reason for the next
// one to fail: with the fault spent, the second Ctrl-S saves, by either path
// (in place, the old bytes put back are the run's own write, not another's).
static void saving_again_after_every_fault(const std::string& before, SaveMode mode)
{
    SaveScratch s;
    const std::string keys = " " DOWN DEL "\x13";
    s.reset(before, mode == IN_PLACE);
    RunOptions clean;
    clean.env = s.env();
    ASSERT_EQ(run_kelmo({s.path}, keys + ESC, clean).status, 0);
    const std::string after = read_file(s.path);
    for (const char* call : SAVE_CALLS)
        for (int n = 1; n < 1000; n++) {
            s.reset(before, mode == IN_PLACE);
            RunOptions o;
            o.env = fault_env(s, std::string(call) + ":" + std::to_string(n) + ":ENOSPC");
            RunResult r = run_kelmo({s.path}, keys + "\x13" ESC, o);
            if (!file_exists(s.fired)) break;
            if (r.out.find("Cannot read file: ") != std::string::npos) continue;  // the load's own read
            const std::string struck = read_file(s.fired);
            const std::string where = std::string(call) + " #" + std::to_string(n) + " (" + struck.substr(0, struck.find('\n')) + ")";
            EXPECT_TRUE(read_file(s.path) == after) << where << ": the second save did not go through";
            EXPECT_TRUE(ends_with(r.out, "Changes have been saved\n")) << where << ": " << r.out.substr(r.out.rfind('.') + 1);
            EXPECT_EQ(r.status, 0) << where;
        }
}

TEST(SaveFaults, SavingAgainAfterAFailure) { saving_again_after_every_fault(long_file(20000), REPLACE); }
TEST(SaveFaults, SavingAgainAfterAFailureInPlace) { saving_again_after_every_fault(long_file(20000), IN_PLACE); }
