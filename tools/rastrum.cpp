// rastrum: the command-line face of the components until the painter window lands.
// Prints the build and what the foundation knows of this machine.
#include <cstdio>

#include "rsdefs.h"

int main() {
    std::printf("Rastrum components\n");
    return 0;
}
