/*
 * Calls keepHeapForLongJobs before anything else, then answers with runProgram's exit code.
 */
#include "app/program.h"
#include "output/heaptuning.h"

int main(int argc, char** argv)
{
    keepHeapForLongJobs();
    return runProgram(argc, argv);
}
