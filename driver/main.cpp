/*
 * Passes the status returned by kelmo_main to con_exit, which ends the run.
 */
#include "console/terminal.h"
#include "driver/driver.h"

int main(int argc, char** argv) { con_exit(kelmo_main(argc, argv)); }
