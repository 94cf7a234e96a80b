#include "ui/help_page.h"

const char* const help_lines[] = {
    "\tCOMMANDS:\n",
    "\t   Use  cursor keys for  positioning to  record\n",
    "\t   Enter numeric value<CR> to change parameters\n",
    "\t   ESC aborts num. entry,  recovers prev. value\n",
    "\t   INS inserts a blank record at current cursor\n",
    "\t   DEL deletes the record at the current cursor\n",
    "\t   ESC exits the editor with the option to save\n",
    "\t   U undoes the last change, R redoes it\n",
    "\t   P shows the scene, its arrows turn the eye\n",
    "\t   Ctrl-S or F2 saves and goes on editing\n",
    "\t   W writes to another file, F1 or ? shows this\n",
    "\n\tNOTE:\n",
    "\t   Plane normals are relative: Enter values <10\n\n",
};
const int help_line_count = sizeof help_lines / sizeof help_lines[0];
