// The letter keys that add, copy and find records, and q: by keys from a
// pipe against the saved bytes, and on a terminal by what the status line says.
#include <gtest/gtest.h>

#include "tests/save_helpers.h"

static const std::string P1 = plane(1), P2 = plane(2), S1 = sphere(1), S2 = sphere(2), S3 = sphere(3);
static const std::string odd = other(5, 9);
static const std::string new_plane = record_bytes({2, {0, 0, 0, 0, 0, 0}, {}});
static const std::string new_sphere = record_bytes({1, {0, 0, 0, 0, 63, 63}, {}});
// A sphere whose bytes after the kind are noise, that only a byte-exact copy keeps.
static const std::string noisy_sphere = std::string("\x01\x00", 2) + noise(66, 21);
// A plane with its point's z (the line's third field, reals[5]) at z.
static std::string plane_z(double normal_x, double z) { return plane_bytes(normal_x, 0, 0, 0, 0, z, 0, 0, 0); }

struct KeysCase {
    const char* name;
    std::string loaded;
    std::string keys;  // after the help page; the run ends with Esc and Y after them
    std::string saved;
};

// Each case's keys, then Esc and Y: the file holds what it says.
static void expect_saved(const std::vector<KeysCase>& cases)
{
    const std::string dir = temp_dir(), path = dir + "/scene.obj";
    for (const KeysCase& c : cases) {
        write_file(path, c.loaded);
        RunResult r = run_kelmo({path}, " " + c.keys + ESC "y");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_TRUE(read_file(path) == c.saved) << c.name;
    }
    remove_tree(dir);
}

// Lines: 1 top border, 2 PLANE heading, the planes, the separator, the
// SPHERE heading, the spheres.
TEST(RecordKeys, DuplicateFromAPipe)
{
    expect_saved({
        {"d on a plane: the copy right after it", P1 + P2 + S1, DOWN "d", P1 + P1 + P2 + S1},
        {"D on odd bytes, between other kinds, the remainder behind", P1 + noisy_sphere + odd + "rest",
         DOWN DOWN DOWN "D", P1 + noisy_sphere + noisy_sphere + odd + "rest"},
        {"the cursor on the copy, at the same field", P1 + P2, DOWN RIGHT RIGHT "d7\r", P1 + plane_z(1, 7) + P2},
        {"on the PLANE heading: nothing", P1 + S1, "d", P1 + S1},
        {"on the SPHERE heading: nothing", P1 + S1, DOWN DOWN "d", P1 + S1},
        {"at 90 records: nothing", planes(90), DOWN "d", planes(90)},
        {"one change: undone", P1 + noisy_sphere, DOWN DOWN DOWN "du", P1 + noisy_sphere},
        {"and made again", P1 + noisy_sphere, DOWN DOWN DOWN "dur", P1 + noisy_sphere + noisy_sphere},
        {"during an entry: no key", P1, DOWN "5d\r", plane_bytes(1, 0, 0, 5, 0, 0, 0, 0, 0)},
    });
}

// Marks: records 0 P1, 1 the noisy sphere, 2 P2, 3 odd, 4 S1; lines 3 P1,
// 4 P2, 7 the noisy sphere, 8 S1. MARK_TWO marks P1 and the noisy sphere
// and ends on the sphere; each change is made, undone and made again.
#define MARK_TWO DOWN " " DOWN DOWN " " UP
TEST(RecordKeys, MarkedRecordsFromAPipe)
{
    const std::string mixed = P1 + noisy_sphere + P2 + odd + S1 + "rest", P3 = plane(3);
    const std::string stored = plane_z(1, 7) + P2 + plane_z(3, 7) + S1;
    const std::string copied = P1 + P1 + noisy_sphere + noisy_sphere + P2 + odd + S1 + "rest";
    // P1, P3 and S1 marked, then a store on P3's point z: the planes alone.
    const std::string store_keys = DOWN " " DOWN " " DOWN " " UP UP RIGHT RIGHT "7\r";
    expect_saved({
        {"a store in the marked records of the cursor's kind", P1 + P2 + P3 + S1, store_keys, stored},
        {"undone", P1 + P2 + P3 + S1, store_keys + "u", P1 + P2 + P3 + S1},
        {"redone", P1 + P2 + P3 + S1, store_keys + "ur", stored},
        {"Del on marks: both kinds", mixed, MARK_TWO DEL, P2 + odd + S1 + "rest"},
        {"undone", mixed, MARK_TWO DEL "u", mixed},
        {"redone", mixed, MARK_TWO DEL "ur", P2 + odd + S1 + "rest"},
        {"then the cursor on the line that took the first one's place", mixed, MARK_TWO DEL "9\r",
         plane_bytes(2, 0, 0, 9, 0, 0, 0, 0, 0) + odd + S1 + "rest"},
        {"d on marks: each copy after its original", mixed, MARK_TWO "d", copied},
        {"undone", mixed, MARK_TWO "du", mixed},
        {"redone", mixed, MARK_TWO "dur", copied},
        {"then the cursor on the first copy, the copies marked", mixed, MARK_TWO "d9\r",
         P1 + plane_bytes(1, 0, 0, 9, 0, 0, 0, 0, 0) + noisy_sphere + noisy_sphere + P2 + odd + S1 + "rest"},
        {"d that would pass 90 records: nothing", planes(89), DOWN "  " UP "d", planes(89)},
        {"on an unmarked record, keys act on it alone", P1 + P2, DOWN " d", P1 + P2 + P2},
    });
}

static const std::string HELP_END = "Press any key to continue.. ";

// On a terminal, the status line says why each key did nothing; the key
// after it is sent once it is seen.
static void expect_said(const std::string& loaded, const std::vector<std::pair<std::string, std::string>>& keys_then_said)
{
    SaveScratch s;
    s.reset(loaded, false);
    RunOptions o;
    o.env = s.env();
    o.on_terminal = true;
    std::vector<KeyStep> steps = {{HELP_END, nullptr, " "}};
    for (const auto& ks : keys_then_said) {
        steps.back().keys += ks.first;
        steps.push_back({ks.second, nullptr, ""});
    }
    steps.back().keys = ESC;
    RunResult r = run_kelmo_steps({s.path}, steps, o);
    EXPECT_EQ(r.missing, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read_file(s.path) == loaded);
}

TEST(RecordKeys, DuplicateRefusalsSayWhy)
{
    expect_said(P1 + S1, {{"d", "Duplicate copies a record: this line is a heading"},
                          {DOWN DOWN, "SPHERE section: 1 record"},
                          {"D", "Duplicate copies a record: this line is a heading"}});
    expect_said(planes(90), {{DOWN "d", "The table is full: 90 records"}});
    expect_said(planes(89), {{DOWN "  " UP "d", "The table is full: 90 records"}});
}

TEST(RecordKeys, InsertAndAddFromAPipe)
{
    expect_saved({
        {"i does what Ins does", P1 + P2, DOWN DOWN "i", P1 + new_plane + P2},
        {"I on the SPHERE heading", P1 + S1, DOWN DOWN "I", P1 + new_sphere + S1},
        {"a after the record", P1 + P2, DOWN "a", P1 + new_plane + P2},
        {"A: the cursor on it at the wanted column", P1 + P2, DOWN RIGHT RIGHT "A7\r", P1 + plane_z(0, 7) + P2},
        {"a on the PLANE heading: after the last plane", P1 + S1 + P2 + S2, "a", P1 + S1 + P2 + new_plane + S2},
        {"a on the SPHERE heading: after the last sphere", S1 + P1 + S2 + P2, DOWN DOWN DOWN "a",
         S1 + P1 + S2 + new_sphere + P2},
        {"a on the SPHERE heading, no spheres: after the last record", P1 + odd + "rest", DOWN DOWN "a5\r",
         P1 + odd + sphere_bytes(5, 0, 0, 0, 0, 0, 0) + "rest"},
        {"a on the PLANE heading, no planes: after the last record", S1 + odd, "a", S1 + odd + new_plane},
        {"a at 90 records: nothing", planes(90), DOWN "a", planes(90)},
        {"i at 90 records: nothing", planes(90), DOWN "i", planes(90)},
        {"during an entry: no keys", P1, DOWN "5ai\r", plane_bytes(1, 0, 0, 5, 0, 0, 0, 0, 0)},
    });
}

TEST(RecordKeys, AddRefusalsSayWhy)
{
    expect_said(planes(90), {{DOWN "a", "The table is full: 90 records"},
                             {DOWN, "PLANE 2/90"},
                             {"i", "The table is full: 90 records"}});
}

// q leaves as Esc does: at once when nothing was touched, else by the save
// dialog; during an entry it is no key.
TEST(RecordKeys, QLeavesAsEscDoes)
{
    const std::string dir = temp_dir(), path = dir + "/scene.obj";
    const std::string five = plane_bytes(1, 0, 0, 5, 0, 0, 0, 0, 0);
    struct Case {
        const char* name;
        std::string keys;  // all of them: the end of the keys ends a run that has not left
        std::string saved, said;
    } cases[] = {
        {"q, untouched", " q", P1, "File not modified\n"},
        {"Q, touched: the dialog", " " DOWN "5\rQy", five, "Changes have been saved\n"},
        {"q, touched, N", " " DOWN "5\rqn", P1, "No changes to file - Abandoning edits\n"},
        {"q during an entry", " " DOWN "5q\r" ESC "y", five, "Changes have been saved\n"},
    };
    for (const Case& c : cases) {
        write_file(path, P1);
        RunResult r = run_kelmo({path}, c.keys);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_TRUE(ends_with(r.out, c.said)) << c.name << ": " << r.out;
        EXPECT_TRUE(read_file(path) == c.saved) << c.name;
    }
    remove_tree(dir);
}

// Records 1 a plane, 2 of another kind, 3 a sphere; every case starts on
// the plane's line, on its first field.
TEST(RecordKeys, GoToFromAPipe)
{
    const std::string loaded = P1 + odd + S3, stayed = plane_bytes(1, 0, 0, 5, 0, 0, 0, 0, 0) + odd + S3;
    const std::string went = P1 + odd + sphere_bytes(4, 0, 0, 1, 0, 0, 0);
    expect_saved({
        {"g3 Enter: record 3's line", loaded, DOWN "g3\r4\r", went},
        {"G: at the wanted column", loaded, DOWN RIGHT RIGHT RIGHT "G3\r4\r", P1 + odd + sphere_bytes(3, 0, 0, 4, 0, 0, 0)},
        {"a third digit refused", loaded, DOWN "g033\r4\r", went},
        {"Backspace takes back a digit", loaded, DOWN "g39\x7f\r4\r", went},
        {"another kind: the cursor stays", loaded, DOWN "g2\r5\r", stayed},
        {"no record 0", loaded, DOWN "g0\r5\r", stayed},
        {"past the last record", loaded, DOWN "g9\r5\r", stayed},
        {"Enter with no digit abandons", loaded, DOWN "g\r5\r", stayed},
        {"Esc abandons", loaded, DOWN "g3" ESC "5\r", stayed},
        {"during an entry: no key", loaded, DOWN "5g3\r", plane_bytes(1, 0, 0, 53, 0, 0, 0, 0, 0) + odd + S3},
    });
}

TEST(RecordKeys, GoToSaysWhatIsTypedAndWhyNot)
{
    expect_said(P1 + odd + S3, {{"g1", "Go to record: 1  Enter goes, Esc abandons"},
                                {"2", "Go to record: 12  Enter goes, Esc abandons"},
                                {"3\x7f", "Go to record: 1  Enter goes, Esc abandons"},  // the 3 was refused
                                {"\x7f" "95\r", "No record 95: the file has 3 records"},
                                {"g0\r", "No record 0"},
                                {"g2\r", "Record 2 is of another kind: not shown"},
                                {"g3\r", "SPHERE 1/1  record 3"},
                                {"g" ESC, "SPHERE 1/1  record 3"},
                                {"g\r" UP UP, "PLANE 1/1  record 1"}});
}

// On a marked record a change by an amount, typed or a nudge, changes the
// field in every marked record of its kind, each from its own value, or in
// none when one result breaks the rule.
TEST(RecordKeys, ChangesByAnAmountOnMarks)
{
    const std::string table = P1 + P2 + plane(3) + S1, far = P1 + P2 + plane_z(3, 5000) + S1;
    // P1, P3 and S1 marked, then the cursor on P3's point z.
    const std::string marked = DOWN " " DOWN " " DOWN " " UP UP RIGHT RIGHT;
    expect_saved({
        {"+ on marks", table, marked + "+5\r", plane_z(1, 5) + P2 + plane_z(3, 5) + S1},
        {"* on marks, each its own", P1 + P2 + plane_z(3, 2500) + S1, marked + "*2\r", P1 + P2 + plane_z(3, 5000) + S1},
        {"a nudge on marks", table, marked + "]", plane_z(1, 1) + P2 + plane_z(3, 1) + S1},
        {"undone whole", table, marked + "]u", table},
        {"nudges in a row: one change", table, marked + "]]}u", table},
        {"a key between them parts them", table, marked + "]]" LEFT RIGHT "]u", plane_z(1, 2) + P2 + plane_z(3, 2) + S1},
        {"refused whole: nothing stored", far, marked + "+6000\r" ESC, far},
        {"a refused nudge: nothing stored", P1 + P2 + plane_z(3, 9999.5) + S1,
         marked + "]", P1 + P2 + plane_z(3, 9999.5) + S1},
    });
    expect_said(far, {{marked + "+6000\r", "record 3 gives 11000: A position takes more than -10000 and less than 10000"},
                      {ESC "c", "PLANE 3/3"}});  // (from a script the key after Esc decides it)
}
