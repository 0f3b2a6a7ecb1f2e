/*
 * Resets the transfer state and serves its forced-data hooks. Section snapshots are answered from
 * its own map, while register snapshots and buffer reads and writes go to the ForcedRegister and
 * Lib_GESBUF it was built with.
 */
#include "transfer/TransferState.h"

#include "records/Lib_GESBUF.h"
#include "report/ForcedRegister.h"

namespace ctb {

void TransferState::Reset() {
  CodFisc.clear();
  InizioEs.clear();
  FineEs.clear();
  FlagS.clear();
  NumDich.clear();
  SectionCode.clear();
  Flag378 = Flag548 = ModoSP = false;
  TipoContribuente = TipoContabilita = TaxFieldsDiffer = 0;
  Active = Forza = Forzati = false;
  SectionSnapshots.clear();
}

// Returns false and leaves sRecord untouched when no snapshot was stored for iTab.
bool TransferState::SectionSnapshot(int16_t iTab, std::string& sRecord) const {
  const auto it = SectionSnapshots.find(iTab);
  if (it == SectionSnapshots.end()) return false;
  sRecord = it->second;
  return true;
}

const pugi::xml_document* TransferState::RegisterSnapshot() const { return reg_.Snapshot(); }

void TransferState::BufReadField(double& dValue, std::string& sText) { gesbuf_.BufReadField(dValue, sText); }

void TransferState::BufWriteField(int16_t iTab, int16_t iCampo, double dValue, const std::string& sText) {
  gesbuf_.BufWriteField(iTab, iCampo, dValue, sText);
}

}  // namespace ctb
