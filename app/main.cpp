/*
 * Hands kelmo_main's exit status to con_exit.
 */
#include "app/session.h"
#include "console/terminal.h"

// Option runs exit inside kelmo_main, before con_exit.
int main(int argc, char** argv) { con_exit(kelmo_main(argc, argv)); }
