#include "support/TestProgram.h"

// The lower layers' test program: it opens no window, so it needs no display.
int main (int argc, char** argv)
{
    return plovix::test::runTestProgram (argc, argv, nullptr);
}
