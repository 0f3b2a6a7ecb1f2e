// The declaration header (export file IMP-ANA): creation of a new declaration (tables 1, 55,
// 88) or refresh of an existing one, the completion of a new control record, and the region
// of the taxpayer's province looked up in the table database.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "sections/SectionTransfer.h"
#include "sections/SpareArea.h"

namespace ctb {

class ClsFrm;
class ClsRs;
class Lib_AREA;
class Lib_GETBUF;
class Lib_UTITAB;
class Lib_UTIWIN2;
class TransferState;

// One value of the table database: `column` of the first row of `table` whose `keyColumn`
// equals `value` (passed as a query parameter); "" when there is none.
using TableLookupFn = std::function<std::string(const std::string& table, const std::string& keyColumn,
                                                const std::string& value, const std::string& column)>;

class FRONTE_ {
 public:
  FRONTE_(Lib_UTIWIN2& messages, Lib_AREA& area, ClsFrm& frm, Lib_GETBUF& getbuf, Lib_UTITAB& utitab,
          SectionTransfer& engine, TransferState& state);

  TableLookupFn TableLookup;                 // the table database
  std::function<std::string()> UserAlias;    // the current user's alias
  std::function<std::tm()> Now;              // local time (tests replace it)

  // A new declaration (BufState 1, number reserved, register loaded).
  void CreaTestata();
  // An existing declaration (BufState 2); conUtente is "1" when the run has a user number.
  void AggiornaTestata(const std::string& conUtente);
  void ImpostaControlloNuova();
  void ImpostaQuadriNuova();
  // Region number of a province code (right-justified in 2 characters); "" when not found.
  std::string ProvinciaRegione(const std::string& province);
  void SegnaTrasferito();

 private:
  ClsRs& Rs(int16_t iTab);
  void FillRegionFrom(int16_t provincePos);
  void ClearRegion();
  bool Blank(int16_t iPrg, int16_t iLen);
  void StampControl();  // date, time and user of the change in table 88
  std::string Lookup(const std::string& table, const std::string& keyColumn, const std::string& value,
                     const std::string& column);

  Lib_AREA& area_;
  ClsFrm& frm_;
  Lib_GETBUF& getbuf_;
  Lib_UTITAB& utitab_;
  SectionTransfer& engine_;
  TransferState& state_;
  SpareArea spare_;
};

}  // namespace ctb
