// The spray emitter's fields; its owners move and tune it.
#include "C8SprayGenerator.h"

C8SprayGenerator::C8SprayGenerator() { SetName("C8SprayGenerator"); }
