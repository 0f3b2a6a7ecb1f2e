/*
 * Implements what the derived stores share. Each record call goes through Record, which hands it
 * to the derived store's StoreCall, copies the store's error text into textErrorSql_ and passes
 * the result to Trace when it is set. Opening and creating by file number run under Guarded, so an
 * exception thrown beneath them becomes a fixed failure status and its text is kept. Alternative
 * field maps are read from an XML file into alternative_, keyed by upper-case name and identifier.
 * Application field information instead comes from the catalogue's Field callback, with table and
 * column names built from the numbers.
 */
#include "recordengine/StoreComponent.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdio>

#include "recordengine/ComponentText.h"
#include "recordengine/FieldColumns.h"

namespace ctb {
namespace {

// Attribute of an element by name without regard to case; empty when absent.
std::string Attribute(const pugi::xml_node& node, const char* name) {
  for (const auto& a : node.attributes()) {
    // Only the attribute's name is upper-cased before the comparison, so callers must pass name
    // already in upper case; the first match wins.
    if (UpperAscii(a.name()) == name) return a.value();
  }
  return {};
}

// Empty text or text with no leading number gives 0. std::stol skips leading blanks and stops at
// the first non-digit, so "12abc" gives 12. Out-of-range text throws and is caught to 0, and a
// value that fits long but not int32_t is narrowed by the cast.
int32_t Number(const std::string& text) {
  try {
    return text.empty() ? 0 : static_cast<int32_t>(std::stol(text));
  } catch (...) {
    return 0;
  }
}

// "T001.005" -> table 1, field 5.
bool ParseFieldId(const std::string& id, int& table, int& field) {
  // Exactly eight characters: T in either case, three digits, a dot, three digits. "t012.034"
  // gives table 12, field 34, while "T1.5" fails on length. The digit check runs first, so the
  // stoi calls below cannot throw.
  if (id.size() != 8 || (id[0] != 'T' && id[0] != 't') || id[4] != '.') return false;
  for (int i : {1, 2, 3, 5, 6, 7}) {
    if (!std::isdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  table = std::stoi(id.substr(1, 3));
  field = std::stoi(id.substr(5, 3));
  return true;
}

std::string TableName(int16_t iTab) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "T%03d", static_cast<int>(iTab));
  return buf;
}

}  // namespace

// Only std::exception and its subclasses are caught; any other thrown type passes through to the
// caller.
template <class Fn>
int16_t StoreComponent::Guarded(int16_t failure, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    textErrorSql_ = e.what();
    return failure;
  }
}

int16_t StoreComponent::Record(int operation, int16_t Op, std::string& PosBlk, std::string& DataBuf,
                            int32_t& DataLen, std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {
  // textErrorSql_ is overwritten with StoreError after every call, whether it succeeded or failed.
  const int16_t status = StoreCall(BtrRequest::For(operation, Op), PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);
  textErrorSql_ = StoreError();
  // The trace sees ILIN as it stands at the call and the buffers as the store left them.
  if (Trace) Trace({operation, ILIN(), status, PosBlk, DataBuf, KeyBuf, KeyNum});
  return status;
}

// Each forwarded operation becomes a one-line method that passes its btrop code to Record.
#define CTB_BTR_FORWARD(name, operation)                                                              \
  int16_t StoreComponent::name(int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,  \
                            std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {                   \
    return Record(operation, Op, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);                   \
  }
CTB_BTR_FORWARD(MyBtrCall_Close, btrop::kClose)
CTB_BTR_FORWARD(MyBtrCall_Insert, btrop::kInsert)
CTB_BTR_FORWARD(MyBtrCall_Update, btrop::kUpdate)
CTB_BTR_FORWARD(MyBtrCall_Delete, btrop::kDelete)
CTB_BTR_FORWARD(MyBtrCall_GetEqual, btrop::kGetEqual)
CTB_BTR_FORWARD(MyBtrCall_GetNext, btrop::kGetNext)
CTB_BTR_FORWARD(MyBtrCall_GetPrevious, btrop::kGetPrevious)
CTB_BTR_FORWARD(MyBtrCall_GetGreater, btrop::kGetGreater)
CTB_BTR_FORWARD(MyBtrCall_GetGreaterOrEqual, btrop::kGetGreaterOrEqual)
CTB_BTR_FORWARD(MyBtrCall_GetLessThan, btrop::kGetLessThan)
CTB_BTR_FORWARD(MyBtrCall_GetLessOrEqual, btrop::kGetLessOrEqual)
CTB_BTR_FORWARD(MyBtrCall_GetFirst, btrop::kGetFirst)
CTB_BTR_FORWARD(MyBtrCall_GetLast, btrop::kGetLast)
CTB_BTR_FORWARD(MyBtrCall_GetPosition, btrop::kGetPosition)
CTB_BTR_FORWARD(MyBtrCall_GetDirect, btrop::kGetDirect)
CTB_BTR_FORWARD(MyBtrCall_Unlock, btrop::kUnlock)
CTB_BTR_FORWARD(MyBtrCall_GetNextExt, btrop::kGetNextExtended)
CTB_BTR_FORWARD(MyBtrCall_InsertExt, btrop::kInsertExtended)
#undef CTB_BTR_FORWARD

int16_t StoreComponent::MyBtrCall_OpenExt(int16_t fileNo, int16_t Mode, std::string& PosBlk) {
  // kIoError comes only from an exception; statuses returned by OpenByNumber pass through
  // unchanged.
  return Guarded(btr::kIoError, [&] { return OpenByNumber(fileNo, Mode, PosBlk); });
}

int16_t StoreComponent::MyBtrCall_CreateExt(int16_t fileNo, bool OnlyIfMissing, std::string&) {
  // A throw during creation becomes kCreateIoError, with its text in textErrorSql_.
  return Guarded(btr::kCreateIoError, [&] { return CreateByNumber(fileNo, OnlyIfMissing); });
}

std::string StoreComponent::CreationBufferOf(int16_t fileNo) {
  // A catalogue without the CreationBuffer callback is treated like a file whose buffer is empty,
  // and both cases set the error text.
  const std::string buffer = Catalog().CreationBuffer ? Catalog().CreationBuffer(fileNo) : std::string();
  if (buffer.empty()) textErrorSql_ = "file " + std::to_string(fileNo) + " has no creation specification";
  return buffer;
}

bool StoreComponent::LoadCodCampiAlternativo(const std::string& strPath, const std::string& strName) {
  try {
    // Any std::exception, from the parser or a conversion, gives false. Because LoadFieldMap
    // assigns alternative_ only at its end, the stored map for that name stays as it was.
    return LoadFieldMap(strPath, strName);
  } catch (const std::exception&) {
    return false;
  }
}

bool StoreComponent::LoadFieldMap(const std::string& strPath, const std::string& strName) {
  // The path is mapped to a host path first; an empty mapping or a file that fails to load gives
  // false.
  const std::string host = paths_.Host(strPath);
  pugi::xml_document doc;
  if (host.empty() || !doc.load_file(host.c_str())) return false;
  std::map<std::string, rs255> fields;
  // Every element carrying at least one attribute is examined; those whose ID is not of the
  // T000.000 form are skipped.
  for (const pugi::xpath_node& x : doc.select_nodes("//*[@*]")) {
    const pugi::xml_node node = x.node();
    const std::string id = TrimBlanks(Attribute(node, "ID"));
    int table = 0, field = 0;
    if (!ParseFieldId(id, table, field)) continue;
    rs255 info;
    info.FLAG = Attribute(node, "FLAG");
    info.Tabella = Attribute(node, "TABELLA");
    // Without TABELLA, the name comes from the table number, so table 1 gives "T001".
    if (info.Tabella.empty()) info.Tabella = TableName(static_cast<int16_t>(table));
    info.NomeCampo = Attribute(node, "NOMECAMPO");
    // Without PROGRESS, the field number from the ID is used; a PROGRESS that is present but not
    // numeric gives 0.
    info.Progress = Attribute(node, "PROGRESS").empty() ? field : Number(Attribute(node, "PROGRESS"));
    info.Tipo = static_cast<int16_t>(Number(Attribute(node, "TIPO")));
    info.Lunghezza = Number(Attribute(node, "LUNGHEZZA"));
    info.Decimali = static_cast<int16_t>(Number(Attribute(node, "DECIMALI")));
    info.Check = Attribute(node, "CHECK");
    info.Descr = Attribute(node, "DESCR");
    info.OffSet = Number(Attribute(node, "OFFSET"));
    // IDs differing only in case share one entry, and the later element's values win.
    fields[UpperAscii(id)] = info;
  }
  // The whole map for the name is replaced, so reloading a name drops fields the new file no
  // longer has.
  alternative_[UpperAscii(strName)] = std::move(fields);
  return true;
}

bool StoreComponent::ReadInfoCampoApplicativo(const std::string& strField, rs255& objInfo) {
  int table = 0, field = 0;
  if (!ParseFieldId(TrimBlanks(strField), table, field)) return false;
  // Only the fields the vectors define; each is named as a column of its table.
  DbFieldShape shape;
  // A missing Field callback or a field the catalogue rejects gives false and leaves objInfo
  // untouched.
  if (!catalog_.Field || !catalog_.Field(static_cast<int16_t>(table), static_cast<int16_t>(field), shape)) return false;
  // The reset leaves FLAG, Check and Descr empty for application fields.
  objInfo = rs255{};
  objInfo.Tabella = GetTabCompleteName(static_cast<int16_t>(table));
  objInfo.NomeCampo = FieldColumnName(static_cast<int16_t>(table), static_cast<int16_t>(field));
  objInfo.Progress = field;
  objInfo.Tipo = shape.Tipo;
  objInfo.Lunghezza = shape.Lunghezza;
  objInfo.Decimali = shape.Decimali;
  objInfo.OffSet = shape.OffSet;
  return true;
}

bool StoreComponent::ReadInfoCampoAlternativo(const std::string& strAlternative, const std::string& strField,
                                           rs255& objInfo) {
  // Both the set name and the field identifier are trimmed and upper-cased, so lookups ignore case
  // and surrounding blanks.
  auto set = alternative_.find(UpperAscii(TrimBlanks(strAlternative)));
  if (set == alternative_.end()) return false;
  auto it = set->second.find(UpperAscii(TrimBlanks(strField)));
  if (it == set->second.end()) return false;
  objInfo = it->second;
  return true;
}

// Numbers above 999 print all their digits, as "T1234".
std::string StoreComponent::GetTabCompleteName(int16_t iTab) { return TableName(iTab); }

}  // namespace ctb
