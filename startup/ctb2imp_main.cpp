#include "startup/Main.h"
#include "startup/TransferRun.h"

int main(int argc, char** argv) { return ctb::Main(argc, argv, ctb::MakeTransferRun); }
