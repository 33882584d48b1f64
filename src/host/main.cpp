/*
 * Hands the command line to runZelv and returns its result.
 */
#include "app/zelv_app.h"

int main(int argc, char** argv) {
    return zelv::runZelv(argc, argv);
}
