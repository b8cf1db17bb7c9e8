// SPDX-License-Identifier: MIT
// quorvel: compares the files named on the command line byte by byte and lists every offset
// at which they differ, in a window.

#include "entry.h"

int main(int argc, char** argv)
{
    return QuorvelMain(argc, argv);
}
