/*
 * Runs the application; main returns 0 once qv::run returns.
 */
#include "app/run.h"

int main(int argc, char** argv) {
    qv::run(argc, argv);
}
