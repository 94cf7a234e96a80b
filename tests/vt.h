// A small terminal emulator for the sequences the renderer sends, so tests
// can see what a real terminal would show from the bytes alone.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "console/render.h"

struct Vt {
    int cols, rows;
    uint8_t ch[CON_ROWS_MAX][CON_COLS_MAX];
    int attr[CON_ROWS_MAX][CON_COLS_MAX];
    int x = 1, y = 1, cur_attr = 0x07, bells = 0;
    int region_top = 1, region_bottom;
    bool pending_wrap = false;
    int scrolled = 0;  // lines that left the top by a line end on the last row
    std::map<std::string, uint8_t> glyphs;

    explicit Vt(int cols_ = SCREEN_COLS, int rows_ = SCREEN_ROWS) : cols(cols_), rows(rows_), region_bottom(rows_)
    {
        clear();
        for (int b = 0; b < 256; b++) {
            char u[3];
            int n = cp437_utf8((uint8_t)b, u);
            if (b != 0 && !glyphs.count(std::string(u, (size_t)n))) glyphs[std::string(u, (size_t)n)] = (uint8_t)b;
        }
    }

    void clear()
    {
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                ch[r][c] = ' ';
                attr[r][c] = -1;
            }
    }

    std::string text(int row) const { return std::string((const char*)ch[row - 1], (size_t)cols); }

    static int pc_colour(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

    void sgr(const std::string& params)
    {
        size_t i = 0;
        do {
            int n = atoi(params.c_str() + i);
            if (n == 0) cur_attr = 0x07;
            else if (n == 5) cur_attr |= 0x80;
            else if (n >= 30 && n <= 37) cur_attr = (cur_attr & 0xF0) | pc_colour(n - 30);
            else if (n >= 90 && n <= 97) cur_attr = (cur_attr & 0xF0) | 8 | pc_colour(n - 90);
            else if (n >= 40 && n <= 47) cur_attr = (cur_attr & 0x8F) | pc_colour(n - 40) << 4;
            i = params.find(';', i);
            if (i != std::string::npos) i++;
        } while (i != std::string::npos && i < params.size());
    }

    void csi(const std::string& params, char final_byte)
    {
        int a = atoi(params.c_str());
        size_t semi = params.find(';');
        int b = semi == std::string::npos ? 1 : atoi(params.c_str() + semi + 1);
        pending_wrap = false;
        switch (final_byte) {
        case 'H': y = a ? a : 1; x = b ? b : 1; break;
        case 'C': x += a ? a : 1; break;
        case 'J': if (a == 2) clear(); break;
        case 'K':  // erase to the end of the line in the current colours
            for (int c = x; c <= cols; c++) ch[y - 1][c - 1] = ' ', attr[y - 1][c - 1] = cur_attr;
            break;
        case 'X':  // erase characters from the cursor, which stays
            for (int c = x; c < x + (a ? a : 1) && c <= cols; c++) ch[y - 1][c - 1] = ' ', attr[y - 1][c - 1] = cur_attr;
            break;
        case 'r':
            region_top = a ? a : 1;
            region_bottom = semi == std::string::npos ? rows : b;
            x = y = 1;
            break;
        case 'L': shift_lines(a ? a : 1); break;
        case 'M': shift_lines(a ? -a : -1); break;
        case 'm': sgr(params); break;
        default: break;  // ?25l, ?25h
        }
    }

    // Insert (by > 0) or delete (by < 0) |by| lines at the cursor's row, inside
    // the scrolling region; outside it a terminal does nothing. The lines
    // that come in take the current colours, and the cursor goes to column 1.
    void shift_lines(int by)
    {
        if (y < region_top || y > region_bottom) return;
        int n = abs(by) < region_bottom - y + 1 ? abs(by) : region_bottom - y + 1;
        if (by > 0)
            for (int r = region_bottom; r >= y + n; r--) copy_row(r, r - n);
        else
            for (int r = y; r <= region_bottom - n; r++) copy_row(r, r + n);
        int first_blank = by > 0 ? y : region_bottom - n + 1;
        for (int r = first_blank; r < first_blank + n; r++)
            for (int c = 0; c < cols; c++) ch[r - 1][c] = ' ', attr[r - 1][c] = cur_attr;
        x = 1;
    }

    // A line end on the region's last row scrolls the region; elsewhere it
    // goes down a row. The column stays.
    void line_feed()
    {
        if (y != region_bottom) {
            if (y < rows) y++;
            return;
        }
        int keep_x = x, keep_y = y;
        y = region_top;
        shift_lines(-1);
        if (region_top == 1) scrolled++;
        x = keep_x;
        y = keep_y;
    }

    void copy_row(int to, int from)
    {
        memcpy(ch[to - 1], ch[from - 1], sizeof ch[0]);
        memcpy(attr[to - 1], attr[from - 1], sizeof attr[0]);
    }

    void put(uint8_t c)
    {
        if (pending_wrap) {
            x = 1;
            y++;
            pending_wrap = false;
        }
        if (y >= 1 && y <= rows && x >= 1 && x <= cols) {
            ch[y - 1][x - 1] = c;
            attr[y - 1][x - 1] = cur_attr;
        }
        if (x == cols)
            pending_wrap = true;
        else
            x++;
    }

    void feed(const std::string& bytes)
    {
        for (size_t i = 0; i < bytes.size();) {
            unsigned char b = (unsigned char)bytes[i];
            if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                size_t j = i + 2;
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) j++;
                csi(bytes.substr(i + 2, j - i - 2), j < bytes.size() ? bytes[j] : 0);
                i = j + 1;
            } else if (b == '\r') {
                x = 1, pending_wrap = false, i++;
            } else if (b == '\n') {
                line_feed(), pending_wrap = false, i++;
            } else if (b == '\a') {
                bells++, i++;
            } else {
                size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
                auto g = glyphs.find(bytes.substr(i, n));
                put(g == glyphs.end() ? '?' : g->second);
                i += n;
            }
        }
    }
};
