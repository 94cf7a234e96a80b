#include <fcntl.h>

#include "app/session.h"
#include "console/terminal.h"

int main(int argc, char** argv)
{
    // A standard descriptor closed by the caller would be taken by the first
    // file opened, and keys or frames would go astray: give it /dev/null.
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    con_exit(kelmo_main(argc, argv));
}
