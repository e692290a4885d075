// ambc: the controller daemon.
#include "controller/ambc/ambc_startup.h"

int main(int argc, char** argv) { return AmbcMain(argc, argv); }
