// What the record operations need of the record areas, the key builder and the field
// vectors, which lie above them: the current table and the image of its area (a read fills
// it, a write takes it), key 1 cut out of the current record, and the text fields of a table
// (whose NUL bytes are blanked before a write). The records layer provides them.
#pragma once
#include <cstdint>
#include <string>

namespace ctb {

// One field descriptor as unpacked from the VET file.
struct FieldDesc {
  uint8_t Mask = 0;    // taxpayer kinds 0..3 as bit values 1, 2, 4, 8
  int16_t Campo = 0;   // field number within its table (1-based)
  uint8_t Tipo = 0;    // type code with its flag value (TypeBase removes it)
  uint8_t Len = 0;     // iLen
  uint8_t Dec = 0;     // iDec (decimals + 1, 0 for none)
  int16_t Prg = 0;     // iPrg
};

class AreaImages {
 public:
  // The current table of the record engine, key and field-number routines.
  int16_t g_iTab = 0;

  virtual std::string AreaGetValue(int16_t iTab) = 0;
  virtual void AreaSetValue(int16_t iTab, const std::string& sValue) = 0;
  virtual void AreaSetValueLen(int16_t iTab, const std::string& sValue, int16_t iLen) = 0;
  virtual std::string AreaGetMid(int16_t iTab, int16_t iStart, int16_t iLen) = 0;
  virtual void AreaSetMid(int16_t iTab, int16_t iStart, int16_t iLen, const std::string& sText) = 0;
  virtual int16_t AreaGetLen(int16_t iTab) = 0;
  virtual std::string AreaGetKeyPadre(int16_t iTab) = 0;

 protected:
  ~AreaImages() = default;
};

class RecordKeyBuilder {
 public:
  // Key iKey of g_iTab cut out of the area's record image.
  virtual std::string KeyFromRecord(int16_t iKey) = 0;

 protected:
  ~RecordKeyBuilder() = default;
};

class FieldVectors {
 public:
  // Makes descriptor iCampo of table iTab the current descriptor; false when there is none.
  virtual bool GetFieldDesc(int16_t iTab, int16_t iCampo) = 0;
  virtual const FieldDesc& Current() const = 0;
  // Number of fields of iTab (0 outside 1..999 or when nothing is loaded).
  virtual int32_t VetNumFields(int16_t iTab) const = 0;

  // The type code without its flag value: 51-99 lose 50, 101-199 lose 100, over 200 lose 200;
  // 50, 100 and 200 give 0.
  static int16_t TypeBase(int16_t iTipo);

 protected:
  ~FieldVectors() = default;
};

}  // namespace ctb
