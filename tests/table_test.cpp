// The object file: load and save byte for byte, and saves that cannot happen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "examples/scene.h"
#include "tests/helpers.h"

// ASSERT_GE returns from this helper only, so after a failed open the test is marked failed but
// its remaining lines still run.
static void open_table(const std::string& path, int flags = O_RDWR) { ASSERT_GE(open_table_file(path, flags), 0); }

TEST(ObjectFile, LoadAndSaveBackByteExact)
{
    std::string dir = temp_dir();
    // What a load should leave for a file of this size. Records take 68 bytes and at most 90 are
    // loaded, 6120 bytes in all. A part of a record at the end counts in bytes but not in records:
    // 100 gives 1 record and 100 bytes. Bytes past 6120 are only counted as the tail: 7000 leaves
    // 880.
    struct Case {
        size_t size;
        int records, bytes;
        long long tail;
    } cases[] = {
        {0, 0, 0, 0},        {68, 1, 68, 0},        {100, 1, 100, 0},       {136, 2, 136, 0},
        {6120, 90, 6120, 0}, {6188, 90, 6120, 68}, {7000, 90, 6120, 880},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/f" + std::to_string(c.size);
        std::string bytes = noise(c.size, (unsigned)c.size);
        write_file(path, bytes);
        open_table(path);
        EXPECT_EQ(load_table(ts().file, ts().table), 0);
        EXPECT_EQ(ts().table.record_count, c.records) << c.size;
        EXPECT_EQ(ts().table.byte_count, c.bytes) << c.size;
        EXPECT_EQ(ts().file.tail_bytes, c.tail) << c.size;
        EXPECT_EQ(save_table(ts().file, ts().table, ts().kept).error, 0);
        close(ts().file.handle);
        EXPECT_EQ(read_file(path), bytes) << c.size;
    }
}

TEST(ObjectFile, OtherKindsKeepTheirPlace)
{
    std::string dir = temp_dir(), path = dir + "/kinds";
    // Kind 5 is neither plane (2) nor sphere (1); it sits between the two so that sorting or
    // dropping it would show.
    std::string odd = record_bytes({5, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
    std::string bytes = plane_bytes(0, 1, 0, 0, -10, 0, 50, 50, 0) + odd + sphere_bytes(0, 0, 20, 5, 80, 20, 255);
    write_file(path, bytes);
    open_table(path);
    load_table(ts().file, ts().table);
    EXPECT_EQ(ts().table.record_count, 3);
    EXPECT_EQ(record_kind(ts().table, 0), 2);
    EXPECT_EQ(record_kind(ts().table, 1), 5);
    EXPECT_EQ(record_kind(ts().table, 2), 1);
    save_table(ts().file, ts().table, ts().kept);
    close(ts().file.handle);
    EXPECT_EQ(read_file(path), bytes);
}

TEST(ObjectFile, ShorterTableMovesTheBytesBeyondTheLoadDown)
{
    std::string dir = temp_dir(), path = dir + "/long";
    std::string bytes = noise(7000, 7);
    write_file(path, bytes);
    open_table(path);
    load_table(ts().file, ts().table);
    // Two records deleted, as Del does it.
    memmove(table_bytes(ts().table), table_bytes(ts().table) + 136, 6120 - 136);
    // Both counts must drop along with the bytes: 5984 bytes and 88 records remain.
    ts().table.byte_count -= 136;
    ts().table.record_count -= 2;
    EXPECT_EQ(save_table(ts().file, ts().table, ts().kept).error, 0);
    close(ts().file.handle);
    // The 880 bytes beyond the load now follow at offset 5984 instead of 6120, so the file must
    // also end 136 bytes earlier, at 6864.
    EXPECT_EQ(read_file(path), bytes.substr(136, 6120 - 136) + bytes.substr(6120));
}

TEST(ObjectFile, SaveIntoAFileOpenForReadingOnly)
{
    std::string dir = temp_dir(), path = dir + "/ro";
    std::string bytes = noise(136, 3);
    write_file(path, bytes);
    open_table(path, O_RDONLY);
    load_table(ts().file, ts().table);
    // Set by hand, as the open itself succeeded. Writing to a read-only descriptor gives EBADF, so
    // EACCES from the save can only be the reason recorded here.
    ts().file.read_only = true;
    ts().file.open_errno = EACCES;
    // One record fewer, so that a save that went through would change the file.
    ts().table.byte_count -= 68;
    ts().table.record_count--;
    EXPECT_EQ(save_table(ts().file, ts().table, ts().kept).error, EACCES);
    close(ts().file.handle);
    EXPECT_EQ(read_file(path), bytes);
}

TEST(ObjectFile, SaveThatRunsOutOfRoomLeavesTheFile)
{
    std::string dir = temp_dir(), path = dir + "/full";
    std::string bytes = noise(204, 5);
    write_file(path, bytes);
    // The limit is set in a child because it holds for the whole process and would hinder later
    // tests.
    pid_t pid = fork();
    if (pid == 0) {
        // A file size limit of 250 bytes stands in for a disk with no room for one more record.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {250, 250};
        setrlimit(RLIMIT_FSIZE, &rl);
        open_table_file(path);
        load_table(ts().file, ts().table);
        // With all three loaded records changed, even a partial write shows in the final
        // comparison. Four records need 272 bytes, 22 over the limit.
        memset(table_bytes(ts().table), 0x55, 68 * 3);  // edits everywhere
        ts().table.byte_count += 68;
        ts().table.record_count++;
        // The exit status carries the result, since a failed expectation in the child would not
        // reach the parent; _exit also skips the exit handlers inherited from it.
        _exit(save_table(ts().file, ts().table, ts().kept).error == EFBIG ? 0 : 1);
    }
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(path), bytes);
}

TEST(ObjectFile, BundledSampleIsWhatTheGeneratorWrites)
{
    EXPECT_EQ(read_file(std::string(KELMO_SOURCE_DIR) + "/examples/scene.obj"), sample_scene());
}
