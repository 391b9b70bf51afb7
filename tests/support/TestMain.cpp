/*
 * Runs the tests with an X error hook installed before JUCE starts.
 */
#include "support/TestProgram.h"

void installLenientXErrorHandler();

int main (int argc, char** argv)
{
    return plovix::test::runTestProgram (argc, argv, installLenientXErrorHandler);
}
