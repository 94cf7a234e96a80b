// What a terminal sends besides keys, and Alt, on a pseudo-terminal: a
// terminal's version strings after an edit lose nothing, Alt-N and Alt-Y
// answer no question, and the keys typed after the help page's key are the
// editor's, however long the terminal takes to answer.
#include <gtest/gtest.h>

#include "tests/editor_helpers.h"
#include "tests/pty_program.h"

namespace {

const std::string DOWN_KEY = "\x1b[B";

// The table up, the first plane's Point x set to 4, and Esc typed.
void edit_and_leave(PtyProgram& t, const std::string& answer, const std::string& esc)
{
    start(t, answer);
    t.send(DOWN_KEY + "4\r" + esc);
    ASSERT_TRUE(t.wait_for("Save file before exit"));
}

}  // namespace

// Konsole and kitty answer a version query with a DCS string; one that
// arrives during the editing, whole or in pieces, is no key: the Esc and
// the Y after it save the edit.
TEST(TerminalAnswers, VersionStringsAfterAnEditLoseNothing)
{
    std::string dir = temp_dir(), file = dir + "/s.obj";
    const std::vector<std::string> konsole = {"\x1bP>|Konsole 23.08\x1b\\"};
    const std::vector<std::string> kitty = {"\x1bP>|ki", "tty(0.2", "6.5)\x1b", "\\"};
    for (const auto& pieces : {konsole, kitty}) {
        write_file(file, plane(1) + plane(2));
        PtyProgram t(file);
        start(t, DOES_NOT);
        t.send(DOWN_KEY + "4\r");
        for (const std::string& piece : pieces) {
            t.send(piece);
            usleep(10000);  // separate reads, each well inside the wait for a string's end
        }
        t.send("\x1b");
        ASSERT_TRUE(t.wait_for("Save file before exit")) << pieces[0];
        t.send("y");
        EXPECT_EQ(t.status(), 0);
        EXPECT_NE(t.seen.find("Changes have been saved"), std::string::npos) << pieces[0];
        EXPECT_EQ(real_of(read_file(file), 0, 3), 4) << pieces[0];
        EXPECT_EQ(read_file(file).size(), 2u * 68);
    }
    remove_tree(dir);
}

// Alt-N and Alt-Y, as ESC and the letter at once and in the keyboard
// protocol's form: nothing happens, no tone, the dialog still waits, and the
// file is as it was until a plain y.
TEST(TerminalAnswers, AltKeysAnswerNoQuestion)
{
    std::string dir = temp_dir(), file = dir + "/s.obj";
    struct {
        const char* name;
        std::string answer, esc, alt_keys;
    } cases[] = {
        {"ESC and the letter", DOES_NOT, "\x1b", "\x1bn\x1by\x1bN\x1bY"},
        {"the protocol's form", TAKES, "\x1b[27u", "\x1b[110;3u\x1b[121;3u\x1b[110;4u"},
    };
    for (const auto& c : cases) {
        write_file(file, plane(1));
        std::string before = read_file(file);
        PtyProgram t(file);
        edit_and_leave(t, c.answer, c.esc);
        size_t dialog = t.seen.size();
        // A refused key after them: its tone and its words say the Alt keys
        // have been read, and did nothing.
        t.send(c.alt_keys + "x");
        ASSERT_TRUE(t.wait_for("Only Y, N or Esc answer the question", dialog)) << c.name;
        EXPECT_EQ(occurrences(t.seen, "\a", dialog), 1) << c.name << ": the Alt keys were refused, not ignored";
        EXPECT_EQ(read_file(file), before) << c.name;
        EXPECT_EQ(t.seen.find("Abandoning edits"), std::string::npos) << c.name;
        t.send("y");
        EXPECT_EQ(t.status(), 0) << c.name;
        EXPECT_EQ(real_of(read_file(file), 0, 3), 4) << c.name;
    }
    remove_tree(dir);
}

// On a terminal that answers nothing, the help page's key waits for the
// answer; the keys typed after it are kept for the editor, in order. What
// was typed before the help page was shown (here, with the answer to the
// creation prompt) is thrown away.
TEST(TerminalAnswers, KeysAfterTheHelpPagesKeyAreKept)
{
    std::string dir = temp_dir(), file = dir + "/s.obj";
    write_file(file, plane(1));
    {
        PtyProgram t(file);
        ASSERT_TRUE(t.wait_for(QUERY));
        t.send(" " + DOWN_KEY + "7\r\x1b");  // no answer at all
        ASSERT_TRUE(t.wait_for("Save file before exit"));
        t.send("y");
        EXPECT_EQ(t.status(), 0);
        EXPECT_EQ(real_of(read_file(file), 0, 3), 7);
    }
    std::string created = dir + "/new.obj";
    PtyProgram t(created);
    ASSERT_TRUE(t.wait_for("Create it?"));
    // A space, Ins and a lone Esc typed ahead of the help page: kept, they
    // would insert a record, and the Esc would leave the help page by itself.
    t.send("y \x1b[2~\x1b");
    ASSERT_TRUE(t.wait_for("Press any key"));
    t.send(DOES_NOT);
    t.send("\x1b[2~");  // Ins: the help page's key, which does nothing more
    ASSERT_TRUE(t.wait_for("PLANE Point Location"));
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for("File not modified"));
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(read_file(created), "");
    remove_tree(dir);
}
