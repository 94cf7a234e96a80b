// The save dialog, driven directly.
#include <gtest/gtest.h>

#include "ui/dialog.h"
#include "tests/editor_helpers.h"

TEST(Dialog, FrameCellByCellWithoutScrolling)
{
    con_reset();
    con_goto(1, 15);
    con_printf("below");
    con_window(20, 10, 60, 14);
    con_bg(4);
    con_fg(14);
    con_clear();
    draw_dialog_box();
    EXPECT_EQ(screen_text(10).substr(19, 41), cp437_line("╔═══════════════════════════════════════╗").substr(0, 41));
    for (int row = 11; row <= 13; row++)
        EXPECT_EQ(screen_text(row).substr(19, 41), cp437_line("║                                       ║").substr(0, 41)) << row;
    EXPECT_EQ(screen_text(14).substr(19, 41), cp437_line("╚═══════════════════════════════════════╝").substr(0, 41));
    for (int row = 10; row <= 14; row++) EXPECT_EQ(screen_attrs(row).substr(19, 41), std::string(41, '\x4e')) << row;
    EXPECT_EQ(screen_attrs(9), std::string(80, '\x07'));  // nothing scrolled, nothing outside written
    EXPECT_EQ(screen_text(15).substr(0, 5), "below");
    EXPECT_EQ(screen_attrs(15).substr(19, 41), std::string(41, '\x07'));
}

TEST(Dialog, AsksAndLeavesTheTableAsItWas)
{
    std::string dir = temp_dir(), path = dir + "/f";
    // Shift-F6 is the PC's 0 and 89 ('Y'), as a script's 0 and 'y' are: each
    // one extended key, refused whole.
    for (const std::string& answer :
         std::vector<std::string>{"n", "y", "xQ\x1b[B" "N", "\x1b[29~n", std::string("\0yn", 3), std::string("\0Yn", 3), "x\x1b"}) {
        write_file(path, plane(1) + sphere(2));
        open_console_with_keys(answer);
        show_table(plane(1) + sphere(2));
        std::string before[26];
        for (int y = 1; y <= 24; y++) before[y] = screen_text(y) + screen_attrs(y);
        StatusLine status;
        status_line_reset(status, "f", false);
        int got = save_dialog(ts().editor, status);
        // Esc answers nothing: back to the table.
        EXPECT_EQ(got, answer.back() == '\x1b' ? (int)KEY_ESC : answer[0] == 'y' ? 'Y' : 'N') << answer;
        EXPECT_EQ(read_file(path), plane(1) + sphere(2)) << answer;  // the answer saves nothing by itself
        for (int y = 1; y <= 24; y++) EXPECT_EQ(screen_text(y) + screen_attrs(y), before[y]) << answer << " row " << y;
        // The status line says what the keys do, or, after a key that is not one, so.
        std::string said = answer.size() == 1 ? " Y saves, N leaves unsaved, Esc returns to the table"
                                              : " Only Y, N or Esc answer the question";
        EXPECT_EQ(screen_text(25).substr(0, said.size()), said) << answer;
        EXPECT_EQ(screen_attrs(25), std::string(80, '\x70')) << answer;
        EXPECT_EQ(con.left, 1);
        EXPECT_EQ(con.right, 80);
        EXPECT_EQ(con.bottom, 25);
    }
}
