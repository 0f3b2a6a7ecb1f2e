// The modules of the transfer driver over a record engine: the engine's modules with the
// run, the messages, the path map, the report, the forced-value register and the transfer
// state that go with them. The callbacks and the company folder are the caller's to fill in.
#pragma once
#include "driver/TransferDriver.h"
#include "records/RecordModules.h"
#include "startup/QUORVA_.h"

namespace ctb {

TransferModules DriverModules(RecordModules& engine, QUORVA_& run, Lib_UTIWIN2& messages, const PathMap& paths,
                              TransferReport& report, ForcedRegister& reg, TransferState& state);

}  // namespace ctb
