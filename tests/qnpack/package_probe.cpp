// Prints "packaged R" (R: the archive's offset behind the built size) or "not packaged", the
// decision the run time takes at start-up about its own executable.
#include <cstdio>

#include "app/executable_resources.h"

int main(int, char** argv) {
    qn::ExecutableResources resources = qn::executableResources();
    qn::PackageHeader header = qn::readPackageHeader(argv[0], resources.builtSize);
    if (header.packaged)
        std::printf("packaged %u\n", header.archiveValue);
    else
        std::printf("not packaged\n");
    return 0;
}
