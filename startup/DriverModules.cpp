/*
 * Fills one TransferModules from a record engine's modules (Confind, Area, Newind, Keys and the
 * others) and the run-level objects passed in. Every callback is null and the company folder empty
 * on return. The designated initializers must follow the declaration order of TransferModules'
 * members.
 */
#include "startup/DriverModules.h"

namespace ctb {

TransferModules DriverModules(RecordModules& engine, QUORVA_& run, Lib_UTIWIN2& messages, const PathMap& paths,
                              TransferReport& report, ForcedRegister& reg, TransferState& state) {
  return TransferModules{.Run = run, .Messages = messages, .Paths = paths, .Confind = engine.Confind,
                         .Area = engine.Area, .Newind = engine.Newind, .Keys = engine.Keys,
                         .GetKey = engine.GetKey, .Getvet = engine.Getvet, .Gesbuf = engine.Gesbuf,
                         .Getbuf = engine.Getbuf, .Utitab = engine.Utitab, .Frm = engine.Frm,
                         .Getasec = engine.Getasec, .Report = report, .Register = reg, .State = state,
                         .ReadLockOrCreate = nullptr, .CompanyFolder = "", .ConversionNeeded = nullptr,
                         .FieldDescription = nullptr, .TableLookup = nullptr, .UserAlias = nullptr,
                         .Progress = nullptr};
}

}  // namespace ctb
