// ClsRs: the record area of one table. Typed access by position to the fields of a
// fixed-length record image kept in a store that the area set-up allocates, with the change
// flags, record position and key parts of up to 8 buffer slots.
//
// Positions: iPrg is twice the zero-based character offset of the field (record column
// iPrg / 2 + 1); iLen counts characters. Every field writer compares before it writes: a field
// is stored, and AreaUpd and AreaIns set, only when its value changes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "records/ClsRsCombo.h"

namespace ctb {

class Lib_UTIWIN2;

// A field value handed to LetDato: a text or a number.
using Dato = std::variant<std::string, int16_t, int32_t, float, double>;

class ClsRs {
 public:
  static constexpr int16_t kBuffers = 8;
  // The record position of a slot that holds no record of the record manager.
  static const std::string kEmptyPos;  // four NUL characters

  // msg shows the combo-check messages; combos and debug may be set later (SetComboSource,
  // SetDebugSwitch). Without a combo source every combo value passes.
  explicit ClsRs(Lib_UTIWIN2& msg, const ComboSource* combos = nullptr, DebugSwitch debug = {});

  void SetComboSource(const ComboSource* combos) { combos_ = combos; }
  void SetDebugSwitch(DebugSwitch debug) { debug_ = std::move(debug); }

  // 1. Binds the area to its image store (the store of slot n starts (n - 1) * L characters
  // in). The store is not cleared; it is only extended with NULs when shorter than one record.
  void Init(std::string* lPointerInitArray, int16_t intLenTable, int16_t intNumTabella,
            int16_t intNumCampi, int16_t intPrgLenDoc);

  // 2., 3. Change flags of the current slot.
  bool AreaUpd() const;
  void AreaUpd(bool bNewValue);
  bool AreaIns() const;
  void AreaIns(bool bNewValue);

  // 4.-6. Key parts of the current slot.
  const std::string& KeyMov() const;
  void KeyMov(const std::string& sData);
  const std::string& KeyCustom() const;
  void KeyCustom(const std::string& sData);
  const std::string& KeyPadre() const;
  void KeyPadre(const std::string& sData);

  // 7. Record position of the current slot (4 characters; kEmptyPos when none). The writer
  // keeps the first 4 characters of sData, blank-padded.
  const std::string& BtrRecIdx() const;
  void BtrRecIdx(const std::string& sData);

  // 8., 9. Options: read text in upper case; write a zero ASCII number as blanks.
  void UcaseString(bool bNewValue) { ucaseString_ = bNewValue; }
  bool UcaseString() const { return ucaseString_; }
  void NoWriteZero(bool bNewValue) { noWriteZero_ = bNewValue; }
  bool NoWriteZero() const { return noWriteZero_; }

  // 10. Text field: iLen characters, NUL read as blank, upper case with UcaseString. Written
  // left-justified and blank-padded; bNumAscii marks an ASCII number (for NoWriteZero).
  std::string CampoString(int iPrg, int iLen, bool bNumAscii) const;
  void CampoString(int iPrg, int iLen, bool bNumAscii, const std::string& sValue);

  // 11. 16-bit integer (2 bytes, MKI).
  int16_t CampoInteger(int iPrg) const;
  void CampoInteger(int iPrg, int16_t iValue);

  // 12. Single (4 bytes, MKS), read through the rounding rule with iDec.
  float CampoSingle(int iPrg, int iDec) const;
  void CampoSingle(int iPrg, int iDec, float fValue);

  // 13. Double (8 bytes, MKD), read through the rounding rule with iDec unless bAllDecimali.
  // Written unrounded when it differs from the current value at 8 decimals.
  double CampoDouble(int iPrg, int iDec, bool bAllDecimali) const;
  void CampoDouble(int iPrg, int iDec, bool bAllDecimali, double dValue);

  // 14. 32-bit integer (4 bytes, MKL).
  int32_t CampoLong(int iPrg) const;
  void CampoLong(int iPrg, int32_t lValue);

  // 15. Date: stored year first (YYYYMMDD, YYMMDD, YYMM), read and written day first
  // (DDMMYYYY, DDMMYY, MMYY). Other lengths unchanged.
  std::string CampoDate(int iPrg, int iLen) const;
  void CampoDate(int iPrg, int iLen, const std::string& sValue);

  // 16. Memo: iLen characters stored and read unchanged.
  std::string CampoMemo(int iPrg, int iLen) const;
  void CampoMemo(int iPrg, int iLen, const std::string& sValue);

  // 17., 18. Combo fields: as CampoString / CampoInteger, but a written value is first checked
  // against the combo list of field iIp of this table and may be replaced by the list's first
  // value. CampoComboInteger gives the value actually stored back in iValue.
  std::string CampoComboString(int iIp, int iPrg, int iLen, bool bNumAscii) const;
  void CampoComboString(int iIp, int iPrg, int iLen, bool bNumAscii, const std::string& sValue);
  int16_t CampoComboInteger(int iIp, int iPrg) const;
  void CampoComboInteger(int iIp, int iPrg, int16_t& iValue);

  // The combo check alone, for callers that write stored forms themselves: the value to store
  // for field iField of table iTab (sValue fitted to the field length beforehand).
  std::string ComboCheck(int16_t iTab, int iField, const std::string& sValue) const;

  // 19. A field read by type code: text with NUL as blank (1, 2, 4, 10), the raw image of a
  // binary field (6, 7, 8, 9, 28), the date day first (11), raw characters (12). Other codes
  // give an empty text.
  std::string GetDato(int iPrg, int iTipo, int iLen) const;

  // 20. Current length of the slot (0 = empty), plus VarField when the table has a length field.
  int16_t LenBuffer() const;

  // 21. A field written by type code: text (1, 2, 4, 10), integer (6), single with iDec (7),
  // double with all decimals (8), double rounded on reading (28), long (9), date (11), memo
  // (12). Numbers given as text are read by their leading number; texts given as numbers take
  // their plain decimal text. Other codes, and integers out of range, write nothing.
  void LetDato(int iPrg, const Dato& vDato, int iTipo, int iLen, int iDec);

  // 22. Selects the buffer slot (1 to 8) that every other member acts on; other numbers are
  // ignored. A slot whose image lies beyond the store extends the store with NULs.
  void NumBuffer(int16_t iNewValue);
  int16_t NumBuffer() const { return slot_ + 1; }

  // 23., 24.
  int16_t Numcampi() const { return numCampi_; }
  int16_t NumTabella() const { return numTabella_; }

  // 25. Variable-length tail of the current slot (empty when the table has no length field).
  const std::string& VarField() const;
  void VarField(const std::string& sNewValue);

  // 26. The long field at intPrgLenDoc; 0 (and not written) when the table has none.
  int32_t LenDoc() const;
  void LenDoc(int32_t lValue);

  // 27. The whole record of the current slot: empty while the slot is empty. Writing an empty
  // text zero-fills the image and empties the slot; a shorter text is padded with NULs. Never
  // touches flags, position or key parts.
  std::string Value() const;
  void Value(const std::string& sNewValue);

  int16_t RecordLength() const { return lenTable_; }

 private:
  struct Slot {
    bool areaUpd = false;
    bool areaIns = false;
    std::string btrRecIdx = std::string(4, '\0');
    std::string keyPadre, keyCustom, keyMov;
    int16_t curLen = 0;
    std::string varField;
  };

  Slot& Cur() { return slots_[slot_]; }
  const Slot& Cur() const { return slots_[slot_]; }
  // Whether the field iPrg / iLen lies inside the record of the current slot and the store.
  bool Inside(int iPrg, int iLen) const;
  // The iLen characters at iPrg (NULs where the field lies outside the store).
  std::string Raw(int iPrg, int iLen) const;
  // Stores sText (iLen characters) at iPrg and marks the slot changed.
  void Store(int iPrg, const std::string& sText);
  // CampoString's writer after NoWriteZero: fit, compare, store.
  void StoreText(int iPrg, int iLen, const std::string& sFitted);
  char* Image();
  const char* Image() const;

  Lib_UTIWIN2& msg_;
  const ComboSource* combos_;
  DebugSwitch debug_;

  std::string* store_ = nullptr;
  int16_t lenTable_ = 0;
  int16_t numTabella_ = 0;
  int16_t numCampi_ = 0;
  int16_t prgLenDoc_ = 0;
  int slot_ = 0;  // 0-based
  bool ucaseString_ = false;
  bool noWriteZero_ = false;
  std::array<Slot, kBuffers> slots_{};
};

}  // namespace ctb
