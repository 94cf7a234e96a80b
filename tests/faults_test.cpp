// Every failure a save can meet, injected call by call: it is reported,
// never taken for a save, and the edits are kept beside the file.
#include <gtest/gtest.h>

#include "tests/editor_helpers.h"
#include "tests/vt.h"

static bool screen_has(const Vt& vt, const std::string& text)
{
    for (int row = 1; row <= SCREEN_ROWS; row++)
        if (vt.text(row).find(text) != std::string::npos) return true;
    return false;
}

TEST(SaveFaults, EveryCallOfEverySaveStep)
{
    std::string dir = temp_dir(), path = dir + "/scene.obj", fired = dir + "/fired";
    const std::string before = plane(1) + plane(2);
    const std::string keys = " " DOWN "5\r" INS ESC "y";
    std::string saved = plane(0).substr(0, 0) + record_bytes({2, {0, 0, 0, 0, 0, 0}, {}}) + plane(1) + plane(2);
    memcpy(&saved[68 + 26], "\0\0\0\0\0\0\x14@", 8);  // reals[3] of the edited plane is 5.0
    int injected = 0;
    for (const char* call : {"posix_fallocate", "write", "ftruncate", "fsync", "close"})
        for (const char* err : {"ENOSPC", "EIO", "EFBIG", "EINTR"}) {
            int errno_value = !strcmp(err, "ENOSPC") ? ENOSPC : !strcmp(err, "EIO") ? EIO : !strcmp(err, "EFBIG") ? EFBIG : EINTR;
            int n = 1;
            for (;; n++) {
                write_file(path, before);
                unlink(fired.c_str());
                unlink((path + ".save").c_str());
                RunOptions o;
                o.on_terminal = true;
                o.env = {std::string("KELMO_FAULT=") + call + ":" + std::to_string(n) + ":" + err,
                         "KELMO_FAULT_FIRED=" + fired, std::string("LD_PRELOAD=") + KELMO_FAULTS,
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
                RunResult r = run_kelmo({path}, keys, o);
                if (!file_exists(fired)) break;
                injected++;
                Vt vt;
                vt.feed(r.out);
                std::string where = std::string(call) + " #" + std::to_string(n) + " " + err;
                // The object file's own close comes after its data was synced: it cannot undo the save.
                bool after_the_save = !strcmp(call, "close") && r.status == 0;
                if (errno_value == EINTR || after_the_save) {  // interrupted: tried again, and saved
                    EXPECT_EQ(r.status, 0) << where;
                    EXPECT_EQ(read_file(path), saved) << where;
                    EXPECT_TRUE(screen_has(vt, "Changes have been saved")) << where;
                    continue;
                }
                EXPECT_EQ(r.status, 1) << where;
                EXPECT_FALSE(screen_has(vt, "Changes have been saved")) << where;
                EXPECT_TRUE(screen_has(vt, "Cannot save file: " + path + ": " + strerror(errno_value))) << where;
                EXPECT_TRUE(screen_has(vt, "Edits kept in " + path + ".save")) << where;
                EXPECT_EQ(read_file(path + ".save"), saved) << where;
                if (!strcmp(call, "posix_fallocate")) {
                    EXPECT_EQ(read_file(path), before) << where;  // a full disk changes nothing
                }
            }
            EXPECT_GT(n, 1) << call << " was never called by a save";
        }
    std::cout << "faults injected: " << injected << "\n";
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
}
