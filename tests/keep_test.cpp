// Kept copies: where they go, what they are called, and that the user is
// told, in words that are never cut short.
#include <gtest/gtest.h>

#include "tests/editor_helpers.h"

static const std::string PRESS = "Press any key to continue.. ";

// The 64-bit FNV-1a hash in 16 hex digits, as a shortened name carries it.
static std::string fnv1a_hex(const std::string& s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    char text[17];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
    return text;
}

// After the help page: what a headless run says once it is over.
static std::string said_after(const RunResult& r)
{
    size_t at = r.out.find(PRESS);
    return at == std::string::npos ? "<no help page>" : r.out.substr(at + PRESS.size());
}

// A read-only file in a directory that nobody may write: the save fails, and
// the edits go beside the file.
static RunResult save_read_only_as_nobody(const std::string& path, const std::string& bytes)
{
    write_file(path, bytes);
    chmod(path.c_str(), 0444);
    std::string dir = path.substr(0, path.rfind('/'));
    if (chown(dir.c_str(), 65534, 65534) != 0) abort();
    RunOptions o;
    o.as_nobody = true;
    return run_kelmo({path}, "y " DOWN DEL ESC "y", o);
}

TEST(KeptCopies, NamesThatDoNotFitAreShortenedAndMessagesAreWhole)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to hand the directory to nobody";
    std::string dir = temp_dir();
    // A directory path of about 3000 bytes, and a file name of 250: the kept
    // name must be cut to fit 255 bytes, and every message must be whole.
    std::string deep = dir;
    for (int i = 0; i < 12; i++) {
        deep += "/" + std::string(240, 'd' + i % 20);
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    struct Case {
        std::string name, kept;
    } cases[] = {
        {"scene.obj", "scene.obj.save"},
        // Cut, with the hash of the whole name, so two long names never share one.
        {std::string(250, 'n'), std::string(218, 'n') + "-" + fnv1a_hex(std::string(250, 'n')) + ".save"},
    };
    for (const Case& c : cases) {
        std::string path = deep + "/" + c.name;
        RunResult r = save_read_only_as_nobody(path, plane(1) + plane(2));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(said_after(r), "\nCannot save file: " + path + ": Permission denied\nEdits kept in " + deep + "/" + c.kept + "\n");
        EXPECT_EQ(read_file(deep + "/" + c.kept), plane(2));
        EXPECT_EQ(read_file(path), plane(1) + plane(2));
        unlink((deep + "/" + c.kept).c_str());
        unlink(path.c_str());
    }
}

