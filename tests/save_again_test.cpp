// Saving while editing, again and again in one run: each save is the save
// the dialog's Y makes, by either path, and the next one checks against the
// file as the last one left it.
#include <gtest/gtest.h>

#include "tests/save_helpers.h"

#define CTRL_S "\x13"
#define F2 "\x1bOQ"

static const std::string HELP_END = "Press any key to continue.. ";

static std::string from_help_end(const std::string& out)
{
    size_t at = out.find(HELP_END);
    return at == std::string::npos ? out : out.substr(at);
}

// One edit and the key that saves it. An edit left in an entry is stored
// by the save key, as Enter would store it.
struct Edit {
    std::string keys;
    std::string save;
    bool in_entry;
};

// What the dialog's save makes of the first n edits, in a scratch copy:
// the content each save of the run is to leave.
static std::string saved_by_dialog(const std::string& before, const std::vector<Edit>& edits, size_t n)
{
    SaveScratch ref;
    ref.reset(before, false);
    std::string keys = " ";
    for (size_t i = 0; i < n; i++) keys += edits[i].keys + (edits[i].in_entry ? "\r" : "");
    RunOptions o;
    o.env = ref.env();
    RunResult r = run_kelmo({ref.path}, keys + ESC "y", o);
    if (r.status != 0) return "<the dialog's save failed>";
    return read_file(ref.path);
}

// A step of the run that waits until the keys before it are taken (the
// save before it done), then looks at the file.
struct Seen {
    std::string bytes;
    ino_t inode;
    std::string second_link;
    std::vector<std::string> strays;
};

struct SaveAgainCase {
    const char* name;
    std::string before;
    std::vector<Edit> edits;
};

static const std::vector<SaveAgainCase> SAVE_AGAIN_CASES = {
    {"two planes", planes(2), {{DOWN "5", CTRL_S, true}, {"6\r", F2, false}, {INS, CTRL_S, false}}},
    // The table shrinks under its tail, then grows over where it began.
    {"a long file", long_file(200000), {{DOWN DEL, F2, false}, {DOWN "5", CTRL_S, true}, {INS, CTRL_S, false}}},
};

TEST(SaveAgain, EverySaveOfARunByEitherPath)
{
    for (const SaveAgainCase& c : SAVE_AGAIN_CASES)
        for (bool in_place : {false, true}) {
            const std::string what = std::string(c.name) + (in_place ? ", in place" : ", by rename");
            SaveScratch s;
            s.reset(c.before, in_place);
            const ino_t first_inode = inode_of(s.path);
            std::vector<Seen> seen(c.edits.size());
            std::vector<KeyStep> steps = {{HELP_END, nullptr, " " + c.edits[0].keys + c.edits[0].save}};
            for (size_t i = 0; i < c.edits.size(); i++) {
                auto look = [&s, &seen, i, in_place](pid_t pid) {
                    keys_taken(pid);
                    seen[i] = {read_file(s.path), inode_of(s.path), in_place ? read_file(s.second_link) : "",
                               s.strays({s.path, s.second_link})};
                };
                const bool last = i + 1 == c.edits.size();
                steps.push_back({"", look, last ? std::string(ESC) : c.edits[i + 1].keys + c.edits[i + 1].save});
            }
            RunOptions o;
            o.env = s.env();
            RunResult r = run_kelmo_steps({s.path}, steps, o);
            ASSERT_EQ(r.missing, "") << what;
            // Untouched since its last save, the table is left at once.
            EXPECT_EQ(r.status, 0) << what;
            EXPECT_EQ(from_help_end(r.out), HELP_END + "\nChanges have been saved\n") << what;
            for (size_t i = 0; i < c.edits.size(); i++) {
                const std::string at = what + ", save " + std::to_string(i + 1);
                EXPECT_TRUE(seen[i].bytes == saved_by_dialog(c.before, c.edits, i + 1)) << at << ": not the table";
                // (By rename a new inode may take a number just freed: only in
                // place does the number say something.)
                if (in_place) {
                    EXPECT_EQ(seen[i].inode, first_inode) << at;
                    EXPECT_TRUE(seen[i].second_link == seen[i].bytes) << at << ": the other link parted";
                }
                EXPECT_TRUE(seen[i].strays.empty()) << at << ": left " << join(seen[i].strays);
            }
        }
}

// Another program rewrites the file between two saves: the second is
// refused, the file stays theirs, and leaving keeps the edits.
TEST(SaveAgain, AFileChangedSinceTheLastSaveIsNotWrittenOver)
{
    const std::string theirs = plane(7) + plane(8) + plane(9);
    for (bool in_place : {false, true}) {
        const std::string what = in_place ? "in place" : "by rename";
        SaveScratch s;
        s.reset(planes(2), in_place);
        auto rewrite = [&s](pid_t pid) {
            keys_taken(pid);
            write_file(s.path, plane(7) + plane(8) + plane(9));  // through the path: every link sees it
        };
        RunOptions o;
        o.env = s.env();
        o.on_terminal = true;
        RunResult r = run_kelmo_steps({s.path},
                                      {{HELP_END, nullptr, " " DOWN "5" CTRL_S},
                                       {"Saved " + s.path + ": 2 records", rewrite, "6" CTRL_S},
                                       {"Cannot save file: file changed since it was last saved", nullptr, ESC "y"},
                                       {"Edits kept in", nullptr, ""}},
                                      o);
        ASSERT_EQ(r.missing, "") << what;
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_TRUE(read_file(s.path) == theirs) << what << ": their file was written over";
        std::string edited = planes(2);
        const double five = 5, six = 6;
        memcpy(&edited[26], &five, 8);  // the first plane's point, x then y
        memcpy(&edited[34], &six, 8);
        EXPECT_TRUE(read_file(s.path + ".save") == edited) << what << ": the copy is not the table";
        Vt vt;
        vt.feed(r.out);
        std::string rows;  // a message longer than a row goes on in the next
        for (int row = 1; row <= SCREEN_ROWS; row++) rows += vt.text(row);
        EXPECT_NE(rows.find("Cannot save file: " + s.path + ": file changed since it was last saved"), std::string::npos)
            << what << "\n" << screen(vt);
    }
}

// A signal after a save: nothing to keep when nothing was touched since,
// else the whole table as it stands, found by the next opening.
TEST(SaveAgain, ASignalAfterASave)
{
    SaveScratch s;
    RunOptions o;
    o.env = s.env();
    s.reset(planes(2), false);
    RunResult r = run_kelmo_steps({s.path}, {{HELP_END, nullptr, " " DOWN "5" CTRL_S}, {"", signal_once_idle(SIGTERM), ""}}, o);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(from_help_end(r.out), HELP_END + "\nChanges have been saved\n");
    EXPECT_TRUE(s.strays({s.path}).empty()) << "left " << join(s.strays({s.path}));

    s.reset(planes(2), false);
    r = run_kelmo_steps({s.path}, {{HELP_END, nullptr, " " DOWN "5" CTRL_S "6\r"}, {"", signal_once_idle(SIGTERM), ""}}, o);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(from_help_end(r.out), HELP_END + "\nEdits kept in " + s.path + ".save\n");
    std::string saved = planes(2), kept;
    const double five = 5, six = 6;
    memcpy(&saved[26], &five, 8);
    kept = saved;
    memcpy(&kept[34], &six, 8);
    EXPECT_TRUE(read_file(s.path) == saved);
    EXPECT_TRUE(read_file(s.path + ".save") == kept);
    r = run_kelmo({s.path}, ESC, o);
    EXPECT_NE(r.out.find("Edits kept earlier in " + s.path + ".save ("), std::string::npos) << r.out;
}

// What each way of leaving says once the run has saved.
TEST(SaveAgain, LeavingAfterASave)
{
    struct Row {
        const char* name;
        std::string keys;
        std::string said;
        int status;
    };
    const std::vector<Row> rows = {
        {"nothing since", " " DOWN "5" CTRL_S ESC, "Changes have been saved\n", 0},
        {"N in the dialog", " " DOWN "5" CTRL_S "6\r" ESC "n", "Edits since the last save abandoned\n", 0},
        {"the keys ran out", " " DOWN "5" CTRL_S, "Changes have been saved\n", 1},
        {"a save with nothing to save", " " CTRL_S ESC, "File not modified\n", 0},
    };
    for (const Row& row : rows) {
        SaveScratch s;
        s.reset(planes(2), false);
        RunOptions o;
        o.env = s.env();
        RunResult r = run_kelmo({s.path}, row.keys, o);
        EXPECT_EQ(r.status, row.status) << row.name;
        EXPECT_EQ(from_help_end(r.out), HELP_END + "\n" + row.said) << row.name;
        EXPECT_TRUE(s.strays({s.path}).empty()) << row.name << ": left " << join(s.strays({s.path}));
    }
}

// From a script, Ctrl-S and F2 in every form a terminal sends it save as
// on a terminal: standard output gets nothing for the save, only the run's
// outcome at its end.
TEST(SaveAgain, EveryFormOfTheSaveKeysFromAScript)
{
    std::string saved = planes(2);
    const double five = 5;
    memcpy(&saved[26], &five, 8);
    for (const char* key : {CTRL_S, "\x1bOQ", "\x1b[Q", "\x1b[12~", "\x1b[[B", "\x1b[1;2Q", "\x8fQ", "\x9b" "12~"}) {
        SaveScratch s;
        s.reset(planes(2), false);
        RunOptions o;
        o.env = s.env();
        RunResult r = run_kelmo({s.path}, std::string(" " DOWN "5") + key + ESC, o);
        std::string shown;
        for (const char* c = key; *c; c++) shown += *c == 0x1b ? "ESC " : std::string(1, *c);
        EXPECT_EQ(r.status, 0) << shown;
        EXPECT_EQ(from_help_end(r.out), HELP_END + "\nChanges have been saved\n") << shown;
        EXPECT_TRUE(read_file(s.path) == saved) << shown;
    }
}

// A remainder rides behind the last record, so a table grown to its 90
// records holds more than the 6120 bytes a load brings: a save keeps all
// of them as the file's, and the table stays as it was for the next save.
TEST(SaveAgain, AFullTableWithARemainderSavedTwice)
{
    const std::string blank_plane = record_bytes({2, {0, 0, 0, 0, 0, 0}, {}});
    for (bool in_place : {false, true}) {
        const std::string what = in_place ? "in place" : "by rename";
        SaveScratch s;
        s.reset(planes(89) + "rest", in_place);
        RunOptions o;
        o.env = s.env();
        ASSERT_EQ(run_kelmo({s.path}, " " DOWN "i" CTRL_S DOWN "5\r" CTRL_S ESC, o).status, 0) << what;
        const std::string after = read_file(s.path);
        ASSERT_EQ(after.size(), 90u * 68 + 4) << what;
        EXPECT_TRUE(after.substr(0, 68) == blank_plane) << what << ": the first record is not the one inserted";
        EXPECT_TRUE(after.substr(2 * 68) == planes(89).substr(68) + "rest") << what;
    }
}
