// Key decoding: terminal byte streams in, whole PC keys out.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/keys.h"
#include "tests/editor_helpers.h"

// An extended key, by its PC scan code.
static constexpr int X(int scan) { return extended_key(scan); }

// Feeds the bytes; '|' in the script is a pause that outlasts the time-out
// (unless pauses is false: a terminal's strings hold '|').
static std::vector<int> decode(const std::string& script, KeySource source = KEYS_FROM_SCRIPT, bool pauses = true)
{
    KeyDecoder keys;
    key_reset(keys, source);
    std::vector<int> codes;
    auto drain = [&] {
        while (key_queued(keys)) codes.push_back(key_take(keys));
    };
    for (char c : script) {
        if (c == '|' && pauses)
            key_timeout(keys);
        else
            key_feed(keys, (uint8_t)c);
        drain();
    }
    key_timeout(keys);  // the input ends
    drain();
    return codes;
}

struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<int> codes;
};

static const KeyCase key_cases[] = {
    {"xterm Up", "\x1b[A", {X(72)}},
    {"application Up", "\x1bOA", {X(72)}},
    {"arrows", "\x1b[B\x1b[C\x1b[D", {X(80), X(77), X(75)}},
    {"Ctrl-Up", "\x1b[1;5A", {X(72)}},
    {"rxvt Shift-Up", "\x1b[a", {X(72)}},
    {"rxvt Ctrl-Left", "\x1bOd", {X(75)}},
    {"Ins Del", "\x1b[2~\x1b[3~", {X(82), X(83)}},
    {"Ctrl-Del", "\x1b[3;5~", {X(83)}},
    {"rxvt Ctrl-Ins", "\x1b[2^", {X(82)}},
    {"rxvt Shift-Home", "\x1b[7$", {X(71)}},
    {"rxvt Ctrl-Shift-Del", "\x1b[3@", {X(83)}},
    {"Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", {X(71), X(79), X(71), X(79)}},
    {"VT220 Home End", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {X(71), X(79), X(71), X(79)}},
    {"PgUp PgDn", "\x1b[5~\x1b[6~", {X(73), X(81)}},
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {X(59), X(60), X(61), X(62)}},
    {"F1-F4 old xterm", "\x1b[11~\x1b[14~\x1bO2P", {X(59), X(62), X(59)}},
    {"Shift-F1", "\x1b[1;2P", {X(59)}},
    {"Linux F1 F5", "\x1b[[A\x1b[[E", {X(59), X(63)}},
    {"F5-F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~\x1b[24;5~", {X(63), X(64), X(68), X(133), X(134), X(134)}},
    {"keypad in application mode", "\x1bOM\x1bOp\x1bOy\x1bOn\x1bOm", {13, '0', '9', '.', '-'}},
    {"unknown tilde key", "\x1b[99~x", {'x'}},
    {"private sequence", "\x1b[?25hx", {'x'}},
    {"SGR mouse report", "\x1b[<0;10;5Mx", {'x'}},
    {"X10 mouse report", "\x1b[M \xff!x", {'x'}},
    {"paste markers", "\x1b[200~5\x1b[201~", {'5'}},
    {"focus reports", "\x1b[I\x1b[O", {}},
    {"long sequence", "\x1b[" + std::string(200, '1') + "~x", {'x'}},
    {"long SS3 sequence", "\x1bO" + std::string(200, '1') + "Px", {'x'}},
    {"SS3 with an intermediate byte", "\x1bO Px", {'x'}},
    {"Linux sequence with a parameter", "\x1b[[1xy", {'y'}},
    {"Linux sequence cut by a control byte", "\x1b[[\r", {13}},
    {"Linux sequence cut by ESC", "\x1b[[\x1b[A", {X(72)}},
    {"sequence cut by ESC", "\x1b[1;\x1b[B", {X(80)}},
    {"sequence cut by a control byte", "\x1b[1\r", {13}},
    {"lone Esc then a letter", "\x1bx", {27, 'x'}},
    {"Esc Esc sequence", "\x1b\x1b[A", {27, X(72)}},
    {"Esc Esc", "\x1b\x1b", {27, 27}},
    {"Esc at the end", "5\x1b", {'5', 27}},
    {"Esc then a pause then [A", "\x1b|[A", {27, '[', 'A'}},
    {"split within the time-out", "\x1b[1;5A", {X(72)}},
    {"half a sequence then a pause", "\x1b[1|A", {'A'}},
    {"half a sequence at the end", "\x1b[1;5", {}},
    {"DEL is Backspace", "\x7f\x08", {8, 8}},
    {"LF is Enter", "\n\r", {13, 13}},
    {"0 and a scan code", std::string("\0H", 2), {X(72)}},
    {"0 and any byte", std::string("\0S\0\x1b" "5", 5), {X(83), X(27), '5'}},
    {"0 then a pause is Ctrl-@", std::string("\0|S", 3), {X(3), 'S'}},
    {"0 at the end is Ctrl-@", std::string("\0", 1), {X(3)}},
    {"Esc then a lone 0", std::string("\x1b\0|", 3), {27, X(3)}},
    {"bytes above 127 pass", "\xc3\xa9\x80", {0xc3, 0xa9, 0x80}},
    {"control bytes pass", "\x01\x09\x1a", {1, 9, 26}},
};

TEST(KeyDecoder, Table)
{
    for (const KeyCase& c : key_cases) EXPECT_EQ(decode(c.bytes), c.codes) << c.name;
}

TEST(KeyDecoder, SplitAnywhereGivesTheSameKeys)
{
    // Bytes that arrive one read at a time decode as when they came together.
    std::string all;
    std::vector<int> expected;
    for (const KeyCase& c : key_cases) {
        if (c.bytes.find('|') != std::string::npos || c.codes.empty()) continue;
        if (c.bytes.back() == '\0') continue;  // the next byte would be its scan code
        all += c.bytes;
        for (int k : c.codes) expected.push_back(k);
        all += "\r";
        expected.push_back(13);
    }
    EXPECT_EQ(decode(all), expected);
}

TEST(KeyDecoder, WaitsLongerOnceASequenceIsCommitted)
{
    KeyDecoder keys;
    key_reset(keys, KEYS_FROM_TERMINAL);
    EXPECT_EQ(key_wait_ms(keys), 0);
    key_feed(keys, 0x1b);
    EXPECT_EQ(key_wait_ms(keys), ESC_TIMEOUT_MS);
    key_feed(keys, '[');
    EXPECT_EQ(key_wait_ms(keys), SEQ_TIMEOUT_MS);
    key_feed(keys, 'A');
    EXPECT_EQ(key_wait_ms(keys), 0);
}

TEST(KeyReader, KeysFromAPipeComeWholeAndNoneIsPending)
{
    open_console_with_keys("\x1b[Axy\x1bz" + std::string("\0S\0", 3));
    EXPECT_EQ(con_getkey(), X(72));
    EXPECT_FALSE(con_key_pending());  // "xy" is the next reader's
    EXPECT_EQ(con_getkey(), 'x');
    EXPECT_EQ(con_getkey(), 'y');
    EXPECT_EQ(con_getkey(), 27);
    EXPECT_FALSE(con_key_pending());  // 'z' is a key of its own
    EXPECT_EQ(con_getkey(), 'z');
    EXPECT_EQ(con_getkey(), X(83));  // a 0 and the byte after it
    EXPECT_EQ(con_getkey(), X(3));   // a 0 that the input's end cut off
}

// A console reading keys from a pseudo-terminal, whose other end the test
// writes; with a screen, its output goes to the same terminal.
struct TerminalKeys {
    int master = -1, slave = -1, devnull = -1;
    explicit TerminalKeys(bool screen = false)
    {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) abort();
        devnull = open("/dev/null", O_WRONLY);
        con_open(slave, screen ? slave : devnull);
    }
    ~TerminalKeys()
    {
        con_restore();
        close(master);
        close(slave);
        close(devnull);
    }
};

TEST(KeyReader, TerminalSequenceSplitAcrossReads)
{
    TerminalKeys t;
    int master = t.master, slave = t.slave;
    ASSERT_EQ(write(master, "\x1b[", 2), 2);
    // The rest comes later, well inside the time-out of a committed sequence.
    std::thread later([&] {
        usleep(20000);
        if (write(master, "1;5B", 4) != 4) abort();
        usleep(20000);
        if (write(master, "q", 1) != 1) abort();
    });
    EXPECT_EQ(con_getkey(), X(80));
    EXPECT_EQ(con_getkey(), 'q');
    later.join();
    struct termios modes;
    tcgetattr(slave, &modes);
    EXPECT_FALSE(modes.c_lflag & ICANON);  // raw from the first key read
    EXPECT_TRUE(modes.c_oflag & OPOST);    // output processing stays on
    con_restore();
    tcgetattr(slave, &modes);
    EXPECT_TRUE(modes.c_lflag & ICANON);
}

TEST(KeyReader, TerminalLoneEscAfterTheTimeOut)
{
    TerminalKeys t;
    ASSERT_EQ(write(t.master, "\x1b", 1), 1);
    EXPECT_EQ(con_getkey(), 27);  // nothing followed: a lone Esc
    ASSERT_EQ(write(t.master, "[", 1), 1);
    EXPECT_EQ(con_getkey(), '[');
}

TEST(KeyReader, TerminalLoneNulIsCtrlAtAndJoinsNoLaterKey)
{
    TerminalKeys t;
    const char nul = 0;
    ASSERT_EQ(write(t.master, &nul, 1), 1);
    EXPECT_EQ(con_getkey(), X(3));  // returned only once nothing followed for the time-out
    ASSERT_EQ(write(t.master, "S", 1), 1);
    EXPECT_EQ(con_getkey(), 'S');
}

// Polls until done() holds, for at most a generous deadline.
template <class Done>
static bool wait_until(Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(1000);
    }
    return true;
}

static std::atomic<int> keys_asked;

TEST(TerminalEditor, LoneNulThenALetterDeletesNothing)
{
    TerminalKeys t;
    set_table(plane(1) + plane(2));
    keys_asked = 0;
    con_key_hook = [] { keys_asked++; };
    std::string down_and_nul = DOWN + std::string(1, '\0');
    ASSERT_EQ(write(t.master, down_and_nul.data(), down_and_nul.size()), (ssize_t)down_and_nul.size());
    // 'S' comes only once the editor has had the 0 as a key (it asks for a
    // third): were the two one key, 0 and 83, that would be Del.
    bool asked = false;
    std::thread typist([&] {
        asked = wait_until([] { return keys_asked >= 3; });
        if (write(t.master, "S" ESC, 2) != 2) abort();
    });
    edit_table(ts());
    typist.join();
    con_key_hook = nullptr;
    EXPECT_TRUE(asked);
    EXPECT_EQ(table_contents(), plane(1) + plane(2));
    EXPECT_EQ(ts().editor.cur_row, 3);
}

static long delay_ms(int ms)
{
    auto start = std::chrono::steady_clock::now();
    con_delay(ms);
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(TerminalDelay, EndsAtOnceWhenAKeyIsWaiting)
{
    struct Case {
        const char* name;
        std::string typed;  // before the first key is taken
        std::string later;  // after it, before the delay
        int next;
    } cases[] = {
        {"in the input", "a", "x", 'x'},
        {"read, not yet decoded", "ax", "", 'x'},
        {"queued in the decoder", "\x1b\r", "", 13},
        {"half read", "\x1b\x1b", "", 27},
    };
    for (const Case& c : cases) {
        TerminalKeys t(true);
        ASSERT_EQ(write(t.master, c.typed.data(), c.typed.size()), (ssize_t)c.typed.size());
        con_getkey();
        ASSERT_EQ(write(t.master, c.later.data(), c.later.size()), (ssize_t)c.later.size());
        EXPECT_LT(delay_ms(10000), 5000) << c.name;
        EXPECT_EQ(con_getkey(), c.next) << c.name;  // and the key is still there
    }
}

TEST(TerminalDelay, EndsWhenAKeyIsTypedDuringIt)
{
    TerminalKeys t(true);
    ASSERT_EQ(write(t.master, "a", 1), 1);
    con_getkey();
    std::thread typist([&] {
        usleep(50000);
        if (write(t.master, "x", 1) != 1) abort();
    });
    EXPECT_LT(delay_ms(10000), 5000);
    typist.join();
    EXPECT_EQ(con_getkey(), 'x');
}

TEST(TerminalDelay, LastsItsTimeWithoutInput)
{
    TerminalKeys t(true);
    EXPECT_GE(delay_ms(200), 190);
}

// The keyboard protocol's forms decode to the keys their legacy bytes are,
// and the terminal's answers are no keys at all.
TEST(KeyDecoder, TheKeyboardProtocolsForms)
{
    struct {
        const char* bytes;
        std::vector<int> keys;
    } cases[] = {
        {"\x1b[27u", {27}},                 // Esc, at once
        {"\x1b[27;1u", {27}},
        {"\x1b[122;5u", {0x1A}},            // Ctrl-Z
        {"\x1b[99;5u", {0x03}},             // Ctrl-C
        {"\x1b[92;5u", {0x1C}},             // Ctrl-backslash
        {"\x1b[97;5u", {0x01}},             // Ctrl-A
        {"\x1b[120;3u", {alt_key('x')}},    // Alt-x: a key of its own, never Esc
        {"\x1b[110;3u", {alt_key('n')}},
        {"\x1b[99;7u", {alt_key(0x03)}},    // Ctrl-Alt-C
        {"\x1b[27;3u", {alt_key(27)}},
        {"\x1b[32;5u", {X(SCAN_CTRL_AT)}},  // Ctrl-Space
        {"\x1b[13u", {13}}, {"\x1b[9u", {9}}, {"\x1b[127u", {8}},
        {"\x1b[117u", {'u'}},
        {"\x1b[117:85u", {'u'}},            // alternates after ':' are passed by
        {"\x1b[57399u\x1b[57414u\x1b[57426u", {'0', 13, X(SCAN_DEL)}},  // the keypad's keys
        {"\x1b[57428u", {}},                // a key of the protocol's own past the keypad: none of ours
        {"\x1b[121;9u\x1b[110;17u", {alt_key('y'), alt_key('n')}},  // super, hyper: no command takes them
        {"\x1b[121;65u\x1b[57400;129u", {'y', '1'}},                // Caps Lock, Num Lock change nothing
        {"\x1b[?1u", {}},                   // the answer to the question
        {"\x1b[?62;22c", {}},               // the device's attributes
        {"\x1b[?0u\x1b[?62;22cx", {'x'}},
        {"\x1b[B\x1b[27u\x1b[3~", {X(SCAN_DOWN), 27, X(SCAN_DEL)}},  // the legacy forms stay
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes + 1;
    KeyDecoder keys;
    key_reset(keys, KEYS_FROM_TERMINAL);
    for (const char* p = "\x1b[?u\x1b[c"; *p; p++) key_feed(keys, (uint8_t)*p);
    EXPECT_FALSE(keys.answered_protocol) << "the question echoed back is no answer";
    for (const char* p = "\x1b[?1u"; *p; p++) key_feed(keys, (uint8_t)*p);
    EXPECT_TRUE(keys.answered_protocol);
    EXPECT_FALSE(keys.answered_attributes);
    for (const char* p = "\x1b[?62c"; *p; p++) key_feed(keys, (uint8_t)*p);
    EXPECT_TRUE(keys.answered_attributes);
}

// A terminal's strings: every kind, opened by ESC or by its 8-bit control,
// ended by each of its terminators, short and 100 KB long. None is a key,
// and the keys after one come out as typed, from a terminal or a script.
TEST(KeyDecoder, TerminalStringsAreNoKeys)
{
    struct Kind {
        const char* name;
        std::string intro;
        bool bel_ends;
    } kinds[] = {
        {"DCS", "\x1bP", false}, {"OSC", "\x1b]", true}, {"APC", "\x1b_", false},
        {"PM", "\x1b^", false},  {"SOS", "\x1bX", false}, {"8-bit DCS", "\x90", false},
        {"8-bit OSC", "\x9d", true}, {"8-bit APC", "\x9f", false}, {"8-bit PM", "\x9e", false},
        {"8-bit SOS", "\x98", false},
    };
    // What a string may hold: a version answer with the letters of the
    // dialog's answers, a key's bytes, ESC that no backslash follows, BEL
    // where only ST ends it, a UTF-8 character whose second byte is 0x9C.
    std::string contents[] = {
        ">|Konsole 23.08", ">|kitty(0.26.5) y n", "\x1b[A\x1b[3~\r5", "a\x1bnb\x1b\x1b",
        "\xc3\x9c-\xc3\x9cy", std::string(100000, 'y'),
    };
    const std::string after = "x\x1b[A";
    const std::vector<int> after_keys = {'x', X(SCAN_UP)};
    for (const Kind& k : kinds)
        for (const std::string& content : contents) {
            std::vector<std::string> ends = {"\x1b\\", "\x9c"};
            if (k.bel_ends) ends.push_back("\a");
            for (const std::string& end : ends) {
                if (!k.bel_ends && content.find('\a') != std::string::npos) continue;
                std::string bytes = k.intro + content + end + after;
                for (KeySource source : {KEYS_FROM_SCRIPT, KEYS_FROM_TERMINAL})
                    EXPECT_EQ(decode(bytes, source, false), after_keys) << k.name << " " << content.substr(0, 20);
            }
        }
}

TEST(KeyDecoder, TerminalStringsEndOnlyAtTheirTerminator)
{
    const std::vector<int> x = {'x'};
    EXPECT_EQ(decode("\x1bPa\ab\x1b\\x"), x) << "BEL ends no DCS";
    EXPECT_EQ(decode("\x1b_a\ab\x9cx"), x) << "BEL ends no APC";
    EXPECT_EQ(decode("\x1b]0;\xc3\x9c\ax"), x) << "a UTF-8 character's 0x9C is no ST";
    EXPECT_EQ(decode("\x1bPy|x"), x) << "one whose end never comes is dropped after the wait";
    EXPECT_EQ(decode("\x1b]0;n|\x1b[B"), std::vector<int>{X(SCAN_DOWN)});
    EXPECT_EQ(decode("\x9cx"), x) << "a stray ST";
    // The wait for a string's end is a committed sequence's, not a lone Esc's.
    KeyDecoder keys;
    key_reset(keys, KEYS_FROM_TERMINAL);
    for (const char* p = "\x1bPabc"; *p; p++) key_feed(keys, (uint8_t)*p);
    EXPECT_EQ(key_wait_ms(keys), SEQ_TIMEOUT_MS);
}

// 8-bit controls act as their ESC forms, unless they are part of a UTF-8
// character; a terminal's reports are no keys, with or without '?'.
TEST(KeyDecoder, EightBitControlsAndReports)
{
    struct {
        const char* name;
        std::string bytes;
        std::vector<int> keys;
    } cases[] = {
        {"8-bit device attributes", "6\x9b?62;22c2", {'6', '2'}},
        {"8-bit CSI key", "\x9b" "A\x9b" "3~", {X(SCAN_UP), X(SCAN_DEL)}},
        {"8-bit SS3 key", "\x8fP", {X(SCAN_F1)}},
        {"a UTF-8 character holding 0x9B", "\xc3\x9b" "A", {0xc3, 0x9b, 'A'}},
        {"a character of three bytes", "\xe2\x82\xac", {0xe2, 0x82, 0xac}},
        {"0x9B after a lead byte that cannot take it", "\xe0\x9b" "A", {0xe0, X(SCAN_UP)}},
        {"0x9B after a whole character", "\xc3\xa9\x9b" "B", {0xc3, 0xa9, X(SCAN_DOWN)}},
        {"device attributes without ?", "\x1b[c\x1b[0c\x1b[1;2c\x1b[62;1c", {}},
        {"cursor reports", "\x1b[1;1R\x1b[12;40R", {}},
        {"mode reports", "\x1b[1;2$y\x1b[?2004;2$y\x1b[?u", {}},
        {"status and window reports", "\x1b[0n\x1b[8;25;80t", {}},
        {"modifiers of 1", "\x1b[1;1A", {}},
        {"keys stay keys", "\x1bOc\x1b[1;2R\x1b[7$", {X(SCAN_RIGHT), X(SCAN_F3), X(SCAN_HOME)}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

// On a terminal ESC and a printable byte at once are Alt with that key: a
// key of its own. From a script they stay two keys.
TEST(KeyDecoder, AltFromATerminalTwoKeysFromAScript)
{
    struct {
        std::string bytes;
        std::vector<int> terminal, script;
    } cases[] = {
        {"\x1bn", {alt_key('n')}, {27, 'n'}},
        {"\x1bY", {alt_key('Y')}, {27, 'Y'}},
        {"\x1b|n", {27, 'n'}, {27, 'n'}},  // a pause after Esc: Esc, then the key
        {"\x1b\x1by", {27, alt_key('y')}, {27, 27, 'y'}},
        {"\x1b\r", {27, 13}, {27, 13}},  // only a printable byte joins Esc
        {"\x1b[110;3u", {alt_key('n')}, {alt_key('n')}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.bytes, KEYS_FROM_TERMINAL), c.terminal) << c.bytes.substr(1);
        EXPECT_EQ(decode(c.bytes, KEYS_FROM_SCRIPT), c.script) << c.bytes.substr(1);
    }
}

// Split anywhere, a string's bytes keep the reader waiting for its end
// (never for a lone Esc, whose time-out would type its letters), and a
// pause shorter than that wait changes nothing.
TEST(KeyDecoder, TerminalStringSplitAtEveryByte)
{
    const std::string answer = "\x1bP>|kitty(0.26.5)\x1b\\", bytes = answer + "n";
    for (size_t split = 1; split < answer.size(); split++) {
        KeyDecoder keys;
        key_reset(keys, KEYS_FROM_TERMINAL);
        for (size_t i = 0; i < split; i++) key_feed(keys, (uint8_t)bytes[i]);
        EXPECT_EQ(key_queued(keys), 0) << split;
        EXPECT_EQ(key_wait_ms(keys), split == 1 ? ESC_TIMEOUT_MS : SEQ_TIMEOUT_MS) << split;
        for (size_t i = split; i < bytes.size(); i++) key_feed(keys, (uint8_t)bytes[i]);
        EXPECT_EQ(key_take(keys), 'n') << split;
        EXPECT_EQ(key_queued(keys), 0) << split;
    }
}

// An Alt key the console drops leaves no key waiting: the frame the key
// loop held back for it is drawn then, not at the next key.
TEST(KeyReader, ADroppedAltKeyDrawsTheFrame)
{
    TerminalKeys t(true);
    ASSERT_EQ(write(t.master, "a", 1), 1);
    EXPECT_EQ(con_getkey(), 'a');
    char drain[4096];
    for (struct pollfd p = {t.master, POLLIN, 0}; poll(&p, 1, 0) > 0 && read(t.master, drain, sizeof drain) > 0;) {
    }  // what came before
    ASSERT_EQ(write(t.master, "\x1bx", 2), 2);
    ASSERT_TRUE(wait_until([] { return con_input_waiting(); }));
    con_goto(1, 1);
    con_putc('Q');  // a change, held back as a key loop does while a key waits
    std::atomic<bool> drawn{false};
    std::thread typist([&] {
        std::string seen;
        for (int i = 0; i < 2000 && seen.find('Q') == std::string::npos; i++) {
            struct pollfd p = {t.master, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            ssize_t n = read(t.master, drain, sizeof drain);
            if (n > 0) seen.append(drain, (size_t)n);
        }
        drawn = seen.find('Q') != std::string::npos;
        if (write(t.master, "q", 1) != 1) abort();
    });
    EXPECT_EQ(con_getkey(), 'q');
    typist.join();
    EXPECT_TRUE(drawn) << "the frame waited for the next key";
}
