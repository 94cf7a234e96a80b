// Which screen line shows what.
#include <gtest/gtest.h>

#include "tests/editor_helpers.h"

// Kinds of rows 1.. as letters: N none, H heading, P plane, S sphere.
static std::string map_shape()
{
    std::string s;
    // Kinds run from -1 to 2 and the + 1 turns them into an index: -1 gives H, 0 N, 1 S, 2 P.
    // Entry 0, the top border, is included, so the string has line_count + 1 letters.
    for (int i = 0; i <= ts().map.line_count; i++) s += "HNSP"[ts().map.row_kind[i] + 1];
    return s;
}

// The record numbers behind the plane and sphere rows, top to bottom; headings (-1) and empty rows
// (0) are skipped.
static std::vector<int> map_records()
{
    std::vector<int> r;
    for (int i = 0; i <= ts().map.line_count; i++)
        if (ts().map.row_kind[i] > 0) r.push_back(ts().map.row_record[i]);
    return r;
}

TEST(RowMap, Shapes)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::string shape;
        std::vector<int> records;
    };
    // Records are numbered from 0 by their place in the file, and undrawn kinds use up a number
    // too. Sphere, plane, sphere, plane therefore gives 1, 3 for the planes, then 0, 2 for the
    // spheres. Kind 258 is 0x102: its low byte, 2, makes it a plane.
    std::vector<Case> cases = {
        {"empty", "", "NHNHN", {}},
        {"planes only", plane(1) + plane(2) + plane(3), "NHPPPNHN", {0, 1, 2}},
        {"spheres only", sphere(1) + sphere(2), "NHNHSSN", {0, 1}},
        {"mixed order", sphere(1) + plane(2) + sphere(3) + plane(4), "NHPPNHSSN", {1, 3, 0, 2}},
        {"kinds 3 and 0 get no line", plane(1) + other(3, 2) + plane(3) + other(0, 4) + sphere(5), "NHPPNHSN",
         {0, 2, 4}},
        {"kind 258 is a plane", other(258, 1) + other(257, 2), "NHPNHSN", {0, 1}},
        {"a remainder is no record", plane(1) + std::string(30, '\x02'), "NHPNHN", {0}},
        {"20 lines", repeat(plane(1), 10) + repeat(sphere(2), 10), "NHPPPPPPPPPPNHSSSSSSSSSSN",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"more than 20: every one, planes first", repeat(sphere(2), 10) + repeat(plane(1), 15),
         "NHPPPPPPPPPPPPPPPNHSSSSSSSSSSN",
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"25 planes", repeat(plane(1), 25), "NHPPPPPPPPPPPPPPPPPPPPPPPPPNHN",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
    };
    // Planes sit at even places and spheres at odd ones: entries 0 to 44 are 0, 2 .. 88, entries
    // 45 to 89 are 1, 3 .. 89.
    std::vector<int> all(90);
    for (int i = 0; i < 90; i++) all[i] = i < 45 ? 2 * i : 2 * (i - 45) + 1;
    cases.push_back({"90 records", repeat(plane(1) + sphere(2), 45), "NH" + std::string(45, 'P') + "NH" + std::string(45, 'S') + "N", all});
    for (const Case& c : cases) {
        set_table(c.bytes);
        build_row_map(ts().map, ts().table);
        EXPECT_EQ(map_shape(), c.shape) << c.name;
        EXPECT_EQ(ts().map.line_count, (int)c.shape.size() - 1) << c.name;
        EXPECT_EQ(map_records(), c.records) << c.name;
        for (int i = ts().map.line_count + 1; i < MAP_ENTRIES; i++)
            EXPECT_TRUE(ts().map.row_kind[i] == 0 && ts().map.row_record[i] == 0) << c.name << " entry " << i;
    }
}

// The first build ends at entry 20, the second at entry 5, so entries 6 to 20 would still show old
// rows if the rebuild did not zero them.
TEST(RowMap, RebuildAfterAShorterTableClearsTheRest)
{
    set_table(repeat(plane(1), 8) + repeat(sphere(2), 8));
    build_row_map(ts().map, ts().table);
    set_table(sphere(7));
    build_row_map(ts().map, ts().table);
    EXPECT_EQ(map_shape(), "NHNHSN");
    for (int i = ts().map.line_count + 1; i < MAP_ENTRIES; i++) {
        EXPECT_EQ(ts().map.row_kind[i], 0);
        EXPECT_EQ(ts().map.row_record[i], 0);
    }
}
