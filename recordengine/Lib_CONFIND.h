// The table descriptors: files, keys, segments, tables and value lists of fields, loaded once
// from the descriptor files FIL_, IND_, TAB_ and CMB_ of each set and answered from memory.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "recordengine/ComboLists.h"

namespace ctb {

// One physical file (FIL_ file), indexed by its file number.
struct DesFileRec {
  std::string ID;          // 3 characters, "001"
  int16_t DB = 0;          // database kind
  std::string NAME;        // 12 characters, may hold "xx" / "xxx" placeholders
  std::string COMP;        // 1 character, upper-cased; "Y" = compressed records
  std::string VAR;         // 1 character, upper-cased; "Y" = variable-length records
  int16_t KEY = 0;         // number of keys
  int16_t PAGE = 0;        // page size
  int16_t RECLEN = 0;      // full record length
  int16_t FIXLEN = 0;      // fixed-length part
  int16_t NSeg = 0;        // SEG elements of the file in the IND_ file (all keys)
  std::string PATH;        // 3 characters: "TAB", "ARC", "TMP", "DB_", "OLD", "IMO", "IRA", "T60"
  int16_t OPEN = 0;        // open mode: 0 normal, -4 exclusive
  std::string MINV;        // 1 character: the character whose code is the attribute's number
  std::string ACTV;        // 1 character: the character whose code is the attribute's number
  bool CHKV = false;       // "S" in any case
  std::string YEAR_DB;     // 4 characters
  std::string PREFIX_TAB;  // 3 characters, "F24" = rows carry the history flag
};

// One key of a file: Id = file (3) + key (2) + "00".
struct DesKeyRec {
  std::string Id;  // 7 characters
  int16_t NSeg = 0;
  int16_t Len = 0;
};

// One segment of a key: Id = file (3) + key (2) + segment (2).
struct DesSegRec {
  std::string Id;  // 7 characters
  int16_t POS = 0;   // 1-based start in the record
  int16_t LEN = 0;
  int16_t ATTR = 0;  // 0x20 upper-case compare, 0x01 duplicates
  int16_t TYPE = 0;  // 0 = text
};

// One table (TAB_ file), indexed by its table number.
struct TreeRec {
  int16_t ID = 0;
  int16_t FILE = 0;    // file number holding the table (NRTABIDX)
  int16_t DB = 0;
  int16_t PADRE = 0;   // parent table, 0 = none
  int16_t LEN = 0;     // record length
  std::string DEF;     // 2 characters, not trimmed; its number is the key flag set
  int16_t MAXMOV = 0;
  std::string TXT;     // 1 character; "Y" any case = variable-length table
  int16_t T_MEMO = 0;  // memo table, 0 = none
  std::string SKIPCMBVALUE;  // 1 character; "Y" = no warning for a field without a list
  std::string ID_RACC;       // optional: table code the keys begin with
};

// Value list of one field (CMB_ file): the combo list of the record areas. Key = table "000"
// + field "000"; FieldName 20, DescrField 40, DescrTable 40 characters; DisableCheck 1
// character. Values are stored in the record encoding of FieldType: 6 as the 2-byte MKI image,
// 7 MKS, 8 and 28 MKD (at most 8 decimals), 9 MKL; other types text as written.
using ComboRec = ComboList;

class Lib_CONFIND : public ComboSource {
 public:
  // Fatal load failures are shown through `box` with the critical icon and end the program
  // through utiwin.ProgramExit; index errors show catalogue message 90042 through utiwin.
  Lib_CONFIND(Lib_UTIWIN2& utiwin, MessageBoxSink& box, const PathMap& paths);

  // Loads set SetCode ("IMP", "TCO") from Drive + BasePath + "\" (Drive empty: the current
  // drive). Then loads "MESSAGGI.XML" of that folder into the catalogue. Returns false after
  // a fatal failure (the program end has been requested).
  bool LoadDescriptors(const std::string& SetCode, const std::string& Drive, const std::string& BasePath);
  bool Initialised() const { return initialised_; }
  // The descriptor folder of a drive, as a Windows path ending in "\".
  std::string DescriptorFolder(const std::string& Drive, const std::string& BasePath) const;

  // Table accessors (out of range: message 90042, answer 0 / false / empty).
  int16_t NRTABIDX(int16_t iTab);
  int16_t NRTABLEN(int16_t iTab);
  int16_t NRTABMEMO(int16_t iTab);
  int16_t GETPADRE(int16_t iTab);
  int16_t GETFLAGKEY(int16_t iTab);
  bool TABMOV(int16_t iTab);   // DEF has bit 4 or 8
  bool TABMOV8(int16_t iTab);  // DEF has bit 8
  bool TABTXT(int16_t iTab);   // TXT is "Y" in any case
  std::string SKIPCMBVALUE(int16_t iTab);

  // Whole rows. Out of range: 90042 and the row last read is answered again unchanged.
  // Valid indexes are 0 .. Count (row 0 of the key and segment lists is an empty row).
  const DesFileRec& GetDesFile(int16_t iFile);
  const DesKeyRec& GetDesKey(int32_t i);
  const DesSegRec& GetDesSeg(int32_t i);
  std::string FileNameOf(int16_t iFile);
  int16_t FileRecLen(int16_t iFile);
  int16_t FileKeyCount(int16_t iFile);
  std::string FilePathCode(int16_t iFile);
  int16_t FileOpenMode(int16_t iFile);
  int16_t FileDbKind(int16_t iFile);

  // Upper bounds: highest file number, number of key rows, of segment rows, highest table.
  int32_t DesFileCount() const;
  int32_t DesKeyCount() const;
  int32_t DesSegCount() const;
  int32_t TreeCount() const;

  // Len of key Format(File,"000") & Format(Key,"00") & "00"; 0 when there is none.
  int16_t KeyLength(int16_t iFile, int16_t iKey) const;
  // Row index of the key / segment row with that 7-character Id, 0 when there is none.
  int32_t FindDesKey(const std::string& sId) const;
  int32_t FindDesSeg(const std::string& sId) const;
  // The segment rows whose identifier begins with `prefix` (they are consecutive), worked out
  // once per prefix and kept until descriptors are loaded again.
  const std::vector<DesSegRec>& SegmentsWithPrefix(const std::string& prefix);

  // Direct read of a table-tree row (ID_RACC, DEF ...); nullptr when iTab is out of range.
  const TreeRec* TreeRow(int16_t iTab) const;
  // The value lists, sorted by Key (without the unused row 0 of the original list).
  const std::vector<ComboRec>& ComboRows() const { return g_aCombo; }

  // Position blocks, one per file number 0 .. DesFileCount (grown with the file rows); the
  // record operations own their content.
  std::vector<std::string>& PosBlocks() { return g_aPosBlk; }

  // The list of key table "000" + field "000" (binary search), nullptr when there is none.
  const ComboRec* FindCombo(const std::string& sKey) const;
  bool HasCombos() const { return !g_aCombo.empty(); }

  // ComboSource of the record areas (no 90042 here: the check asks HasTable first).
  bool HasTable(int16_t iTab) const override;
  std::string SkipComboValue(int16_t iTab) const override;
  const std::vector<ComboList>& ComboLists() const override { return g_aCombo; }

 private:
  bool LoadDescriptorSet(const std::string& sFolder, const std::string& S);
  bool LoadComboFile(const std::string& sFolder, const std::string& S);
  bool Fatal(const std::string& text);
  bool TreeIndexOk(int16_t iTab, const char* what, bool rejectBelowOne);
  bool FileIndexOk(int16_t iFile);

  Lib_UTIWIN2& utiwin_;
  MessageBoxSink& box_;
  const PathMap& paths_;
  bool initialised_ = false;

  std::vector<DesFileRec> g_aDesFile;   // index = file number
  std::vector<std::string> g_aPosBlk;   // index = file number
  std::vector<DesKeyRec> g_aDesKey;     // row 0 empty
  std::vector<DesSegRec> g_aDesSeg;     // row 0 empty
  std::vector<TreeRec> g_aTree;         // index = table number
  std::vector<ComboRec> g_aCombo;       // sorted by Key
  DesFileRec lastFile_;
  DesKeyRec lastKey_;
  DesSegRec lastSeg_;
  // Look-ups worked out once per descriptor load.
  std::unordered_map<std::string, std::vector<DesSegRec>> segmentsByPrefix_;
  mutable std::unordered_map<std::string, int32_t> keyRowById_;
};

}  // namespace ctb
