// The state of the transfer of one export record, read and written by the driver and the
// section transfers: who the record is for, how the declaration is routed, and the forced-data
// flags and snapshots that the area layer's merge reads (it is the merge's ForcedDataContext).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "records/Lib_AREA.h"

namespace ctb {

class ForcedRegister;
class Lib_GESBUF;

class TransferState : public ForcedDataContext {
 public:
  TransferState(ForcedRegister& reg, Lib_GESBUF& gesbuf) : reg_(reg), gesbuf_(gesbuf) {}

  // Header of the current export record.
  std::string CodFisc;   // 17 characters
  std::string InizioEs;  // ddmmyyyy
  std::string FineEs;
  std::string FlagS;     // "X" or " "
  std::string NumDich;   // six digits
  std::string SectionCode;  // of the export file being read

  // Route of the declaration.
  bool Flag378 = false;
  bool Flag548 = false;
  bool ModoSP = false;
  int16_t TipoContribuente = 0;
  int16_t TipoContabilita = 0;
  int16_t TaxFieldsDiffer = 0;

  // Forced-data state.
  bool Active = false;   // TransferActive
  bool Forza = false;    // ForzaDati
  bool Forzati = false;  // DatiForzati
  // Record images of the target tables as the section began, keyed by table number.
  std::map<int16_t, std::string> SectionSnapshots;

  // Back to the state of a run that has read no record.
  void Reset();

  // ForcedDataContext.
  bool TransferActive() const override { return Active; }
  bool ForzaDati() const override { return Forza; }
  void SetDatiForzati() override { Forzati = true; }
  bool SectionSnapshot(int16_t iTab, std::string& sRecord) const override;
  const pugi::xml_document* RegisterSnapshot() const override;
  void BufReadField(double& dValue, std::string& sText) override;
  void BufWriteField(int16_t iTab, int16_t iCampo, double dValue, const std::string& sText) override;
  void ForcedValueKept(int16_t iTab, int16_t iCampo, const std::string& transferImage,
                       const std::string& keptImage) override {
    if (OnForcedValueKept) OnForcedValueKept(iTab, iCampo, transferImage, keptImage);
  }
  // Told of every value a "Forza dati" mark kept (the change list).
  std::function<void(int16_t, int16_t, const std::string&, const std::string&)> OnForcedValueKept;

 private:
  ForcedRegister& reg_;
  Lib_GESBUF& gesbuf_;
};

}  // namespace ctb
