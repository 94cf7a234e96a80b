// Writes the sample scene: make_scene examples/scene.obj
#include <cstdio>

#include "examples/scene.h"

int main(int argc, char** argv)
{
    // An option (--help, say) is no file name: nothing is written under it.
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: make_scene FILE\n");
        return 2;
    }
    std::string bytes = sample_scene();
    FILE* f = fopen(argv[1], "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
