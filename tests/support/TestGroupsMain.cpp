/*
 * Hands the command line to runGroup and exits with its status.
 */
#include "TestGroups.h"

int main(int argc, char **argv)
{
    return quimo::test::runGroup(argc, argv);
}
