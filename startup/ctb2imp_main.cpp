#include "startup/Main.h"

int main(int argc, char** argv) { return ctb::Main(argc, argv, ctb::MakeNeutralStartupSteps); }
