/*
 * Loads one descriptor set into memory and answers look-ups from it: files, keys with their
 * segments, tables, and the optional value lists of fields. LoadDescriptors clears the per-load
 * caches, resets the row vectors only on the first load, then runs LoadDescriptorSet and
 * LoadComboFile in that order. Any missing attribute or bad value goes through Fatal, which shows
 * the text unless messages are suppressed and asks the program to exit. Index-checked accessors
 * show message 90042 on a bad index; the row getters then answer the last row they read. Key rows
 * and segment lists are looked up through maps built lazily and dropped on the next load.
 */
#include "recordengine/Lib_CONFIND.h"

#include "platform/TextTrim.h"
#include "recordengine/KeySegments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <pugixml.hpp>

#include "platform/Cp1252.h"
#include "platform/Qpro.h"

namespace ctb {
namespace {

// Left-aligned, blank-padded or cut to n characters.
std::string Fixed(const std::string& s, size_t n) {
  // Example: Fixed("AB", 3) gives "AB " and Fixed("ABCD", 3) gives "ABC".
  std::string r = s.substr(0, n);
  r.resize(n, ' ');
  return r;
}

// Zero-padded to at least width digits: Digits(7, 3) gives "007". A number wider than width is
// kept whole, and Fixed later cuts the combined key.
std::string Digits(long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, v);
  return buf;
}

// Leading numeric part of a text (blanks skipped, optional sign, digits); empty text is 0.
// Fails only when the number does not fit in 32 bits.
std::optional<long long> LeadingInteger(const std::string& s) {
  // Text with no digits also gives 0: "abc" and "" both answer 0. "  -12x" gives -12.
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // The limit is one above the int32 maximum so that -2147483648 can still be read.
    if (v > std::numeric_limits<int32_t>::max() + 1LL) return std::nullopt;
  }
  return negative ? -v : v;
}

// Leading decimal number of a list item; a comma is taken as the decimal point as well.
double LeadingReal(std::string s) {
  // "2,5" becomes "2.5", read as 2.5.
  std::replace(s.begin(), s.end(), ',', '.');
  const char* p = s.c_str();
  while (*p == ' ') ++p;
  char* end = nullptr;
  double v = std::strtod(p, &end);
  // No number at all, an infinity or a NaN all give 0.
  return end == p || !std::isfinite(v) ? 0.0 : v;
}

// At most eight decimals, as the pattern "###############0.0#######" keeps them.
double EightDecimals(double v) {
  char buf[64];
  // The value goes through text with eight decimals and back, so 0.123456789 becomes 0.12345679.
  std::snprintf(buf, sizeof buf, "%.8f", v);
  return std::strtod(buf, nullptr);
}

// Whole number rounded half to even, as the integer conversions of the system round.
std::optional<long long> RoundedInteger(double v, long long lo, long long hi) {
  // Under the default rounding mode nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
  double r = std::nearbyint(v);
  // The negated test also rejects NaN, whose comparisons are all false.
  if (!(r >= static_cast<double>(lo) && r <= static_cast<double>(hi))) return std::nullopt;
  return static_cast<long long>(r);
}

// Reads the attributes of one element, failing with a message that names the file, the
// element and the attribute.
class AttrReader {
 public:
  // Each getter stores a message in error_ when it fails. The loaders read every attribute first
  // and then report Error(), which holds the message of the last attribute that failed.
  AttrReader(const pugi::xml_node& node, const std::string& path) : node_(node), path_(path) {}

  bool Has(const char* name) const { return static_cast<bool>(node_.attribute(name)); }

  std::optional<std::string> Text(const char* name) {
    pugi::xml_attribute a = node_.attribute(name);
    if (!a) {
      error_ = "File " + path_ + ": manca l'attributo " + name + " nell'elemento " + Describe() + ".";
      return std::nullopt;
    }
    // Attribute text is converted from the document's UTF-8 to CP1252 before any trimming or
    // parsing.
    return Utf8ToCp1252(a.value());
  }

  // Reads the leading integer and requires the 16-bit range: "12abc" gives 12, and "40000" fails
  // with a message quoting the text.
  std::optional<int16_t> Number(const char* name) {
    auto t = Text(name);
    if (!t) return std::nullopt;
    auto v = LeadingInteger(*t);
    if (!v || *v < std::numeric_limits<int16_t>::min() || *v > std::numeric_limits<int16_t>::max()) {
      error_ = "File " + path_ + ": valore non valido \"" + *t + "\" dell'attributo " + name +
               " nell'elemento " + Describe() + ".";
      return std::nullopt;
    }
    return static_cast<int16_t>(*v);
  }

  // The one character whose code is the attribute's number.
  std::optional<std::string> Character(const char* name) {
    // Example: 65 gives a one-character string with code 65. Values outside 0..255 fail.
    auto v = Number(name);
    if (!v) return std::nullopt;
    if (*v < 0 || *v > 255) {
      error_ = "File " + path_ + ": valore non valido " + std::to_string(*v) + " dell'attributo " + name +
               " nell'elemento " + Describe() + ".";
      return std::nullopt;
    }
    return std::string(1, static_cast<char>(static_cast<unsigned char>(*v)));
  }

  const std::string& Error() const { return error_; }
  void Fail(const std::string& text) { error_ = text; }

 private:
  // Used in messages as the element name, followed by its ID attribute when the element has one.
  std::string Describe() const {
    std::string d = node_.name();
    if (pugi::xml_attribute id = node_.attribute("ID")) d += " con ID \"" + Utf8ToCp1252(id.value()) + "\"";
    return d;
  }

  pugi::xml_node node_;
  std::string path_;
  std::string error_;
};

bool FileExists(const std::string& host) {
  std::error_code ec;
  // An empty host path counts as missing. The error_code overload keeps a filesystem error from
  // throwing.
  return !host.empty() && std::filesystem::is_regular_file(host, ec);
}

// parse_ws_pcdata keeps text nodes that hold only whitespace.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

}  // namespace

Lib_CONFIND::Lib_CONFIND(Lib_UTIWIN2& utiwin, MessageBoxSink& box, const PathMap& paths)
    : utiwin_(utiwin), box_(box), paths_(paths), g_aDesFile(1), g_aPosBlk(1), g_aDesKey(1), g_aDesSeg(1), g_aTree(1) {}

bool Lib_CONFIND::Fatal(const std::string& text) {
  // Exit is requested even when the box is suppressed. The false result lets callers write "return
  // Fatal(...)".
  if (!utiwin_.Suppressed) box_.Show(utiwin_.Title, text, kIconCritical);
  utiwin_.ProgramExit();
  return false;
}

std::string Lib_CONFIND::DescriptorFolder(const std::string& Drive, const std::string& BasePath) const {
  // An empty Drive becomes the current drive letter followed by ":". Drive "C:" and BasePath
  // "\DATI" give "C:\DATI\".
  std::string drive = Drive.empty() ? std::string(1, paths_.CurrentDrive()) + ":" : Drive;
  return drive + BasePath + "\\";
}

bool Lib_CONFIND::LoadDescriptors(const std::string& SetCode, const std::string& Drive,
                                  const std::string& BasePath) {
  const std::string folder = DescriptorFolder(Drive, BasePath);
  // Both caches hold data taken from the previous rows, so they are rebuilt lazily after every
  // load.
  segmentsByPrefix_.clear();
  keyRowById_.clear();
  // Only the first load empties the vectors. Later loads write over rows that are indexed by
  // number and append key and segment rows.
  if (!initialised_) {
    g_aPosBlk.assign(1, std::string());
    g_aDesFile.assign(1, DesFileRec());
    g_aDesKey.assign(1, DesKeyRec());
    g_aDesSeg.assign(1, DesSegRec());
    g_aTree.assign(1, TreeRec());
    g_aCombo.clear();
  }
  if (!LoadDescriptorSet(folder, SetCode)) return false;
  if (!LoadComboFile(folder, SetCode)) return false;
  // The message catalogue is loaded only after both descriptor loads have succeeded.
  utiwin_.LoadMessages(folder + "MESSAGGI.XML");
  initialised_ = true;
  return true;
}

bool Lib_CONFIND::LoadDescriptorSet(const std::string& sFolder, const std::string& S) {
  pugi::xml_document fil, ind, tab;
  pugi::xml_document* docs[3] = {&fil, &ind, &tab};
  const char* prefixes[3] = {"FIL_", "IND_", "TAB_"};
  std::string paths[3];
  // All three documents are found and parsed before any row is touched, so a missing or invalid
  // document ends the load with the vectors unchanged.
  for (int i = 0; i < 3; ++i) {
    paths[i] = sFolder + prefixes[i] + S + ".XML";
    const std::string host = paths_.Host(paths[i]);
    if (!FileExists(host)) return Fatal("File " + paths[i] + " non trovato.");
    if (!docs[i]->load_file(host.c_str(), kParseOptions)) return Fatal("File " + paths[i] + " non valido.");
  }

  // Files.
  for (const pugi::xpath_node& xn : fil.select_nodes("//FILE")) {
    AttrReader a(xn.node(), paths[0]);
    DesFileRec row;
    auto id = a.Text("ID");
    if (!id) return Fatal(a.Error());
    const std::string idTrim = TrimBlanks(*id);
    // The file number becomes the vector index, so it must lie in 0..32767.
    auto number = LeadingInteger(idTrim);
    if (!number || *number < 0 || *number > std::numeric_limits<int16_t>::max())
      return Fatal("File " + paths[0] + ": numero di file non valido \"" + idTrim + "\".");
    // ID keeps the trimmed text cut to three characters: "1" is stored as "1  ", not as "001".
    row.ID = Fixed(idTrim, 3);
    auto db = a.Number("DB");
    auto name = a.Text("NAME");
    auto comp = a.Text("COMP");
    auto var = a.Text("VAR");
    auto key = a.Number("KEY");
    auto page = a.Number("PAGE");
    auto reclen = a.Number("RECLEN");
    auto fixlen = a.Number("FIXLEN");
    auto path = a.Text("PATH");
    auto open = a.Number("OPEN");
    auto minv = a.Character("MINV");
    auto actv = a.Character("ACTV");
    auto chkv = a.Text("CHKV");
    auto year = a.Text("YEAR_DB");
    auto prefix = a.Text("PREFIX_TAB");
    // All attributes are read before the check, so the message names the last missing or invalid
    // one.
    if (!db || !name || !comp || !var || !key || !page || !reclen || !fixlen || !path || !open || !minv ||
        !actv || !chkv || !year || !prefix)
      return Fatal(a.Error());
    row.DB = *db;
    row.NAME = Fixed(TrimBlanks(*name), 12);
    row.COMP = Fixed(UpperCp1252(*comp), 1);
    row.VAR = Fixed(UpperCp1252(*var), 1);
    row.KEY = *key;
    row.PAGE = *page;
    row.RECLEN = *reclen;
    row.FIXLEN = *fixlen;
    row.PATH = Fixed(TrimBlanks(*path), 3);
    row.OPEN = *open;
    row.MINV = *minv;
    row.ACTV = *actv;
    // CHKV is true only for "S" in either case, after trimming.
    row.CHKV = UpperCp1252(TrimBlanks(*chkv)) == "S";
    row.YEAR_DB = Fixed(TrimBlanks(*year), 4);
    row.PREFIX_TAB = Fixed(TrimBlanks(*prefix), 3);

    pugi::xpath_variable_set vars;
    // The ID goes in as an XPath variable, so quotes in it need no escaping. It must equal the
    // IND_ element's ID text exactly, and "1" does not match "001".
    vars.set("id", Cp1252ToUtf8(idTrim).c_str());
    pugi::xpath_query query("//FILE[@ID=$id]", &vars);
    pugi::xml_node indFile = ind.select_node(query).node();
    if (!indFile)
      return Fatal("File " + paths[1] + ": manca l'elemento FILE con ID \"" + idTrim + "\" descritto in " +
                   paths[0] + ".");
    // Counts every SEG below the file element, across all its keys, capped at 32767.
    row.NSeg = static_cast<int16_t>(std::min<size_t>(indFile.select_nodes(".//SEG").size(), 32767));

    const size_t n = static_cast<size_t>(*number);
    // The position blocks grow together with the file rows, so every file number keeps its own
    // block slot. Skipped numbers keep default rows, and a repeated number overwrites the earlier
    // row.
    if (n >= g_aDesFile.size()) {
      g_aDesFile.resize(n + 1);
      g_aPosBlk.resize(n + 1);
    }
    g_aDesFile[n] = row;
  }

  // Keys and their segments, in document order.
  for (const pugi::xpath_node& xf : ind.select_nodes("//FILE")) {
    AttrReader fa(xf.node(), paths[1]);
    auto fileId = fa.Text("ID");
    if (!fileId) return Fatal(fa.Error());
    for (pugi::xml_node keyNode : xf.node().children("KEY")) {
      AttrReader ka(keyNode, paths[1]);
      auto keyId = ka.Text("ID");
      if (!keyId) return Fatal(ka.Error());
      // Example: file "001", key "02" and segment "01" give key row "0010200" and segment row
      // "0010201". Nothing is zero-padded here, so look-ups built with KeyIdText match only when
      // the document writes the IDs with leading zeros.
      const std::string prefix = TrimBlanks(*fileId) + TrimBlanks(*keyId);
      const size_t keyRow = g_aDesKey.size();
      // The key row is pushed before its segments so that its index is known; NSeg and Len are
      // filled in once the segments have been summed.
      g_aDesKey.push_back(DesKeyRec{Fixed(prefix + "00", 7), 0, 0});
      int nSeg = 0;
      int len = 0;
      for (pugi::xml_node segNode : keyNode.children("SEG")) {
        AttrReader sa(segNode, paths[1]);
        auto segId = sa.Text("ID");
        auto pos = sa.Number("POS");
        auto segLen = sa.Number("LEN");
        auto attr = sa.Number("ATTR");
        auto type = sa.Number("TYPE");
        if (!segId || !pos || !segLen || !attr || !type) return Fatal(sa.Error());
        g_aDesSeg.push_back(DesSegRec{Fixed(prefix + TrimBlanks(*segId), 7), *pos, *segLen, *attr, *type});
        ++nSeg;
        // The sum is kept in an int so that a total past the 16-bit range is caught below rather
        // than wrapping.
        len += *segLen;
      }
      if (len > std::numeric_limits<int16_t>::max() || len < std::numeric_limits<int16_t>::min())
        return Fatal("File " + paths[1] + ": lunghezza della chiave " + prefix + " non valida.");
      g_aDesKey[keyRow].NSeg = static_cast<int16_t>(nSeg);
      g_aDesKey[keyRow].Len = static_cast<int16_t>(len);
    }
  }

  // Tables.
  for (const pugi::xpath_node& xt : tab.select_nodes("//TAB")) {
    AttrReader a(xt.node(), paths[2]);
    auto id = a.Number("ID");
    if (!id) return Fatal(a.Error());
    // A negative table number would wrap around as an index, so it ends the load.
    if (*id < 0) return Fatal("File " + paths[2] + ": numero di tabella non valido " + std::to_string(*id) + ".");
    const size_t n = static_cast<size_t>(*id);
    if (n >= g_aTree.size()) g_aTree.resize(n + 1);
    // A table number whose row already has a nonzero FILE ends the load.
    if (g_aTree[n].FILE != 0)
      return Fatal("Errore nel caricamento elemento Num " + std::to_string(*id) + " del file " + sFolder + "TAB_" + S +
                   ".XML");
    auto file = a.Number("FILE");
    auto db = a.Number("DB");
    auto padre = a.Number("PADRE");
    auto len = a.Number("LEN");
    auto def = a.Text("DEF");
    auto maxmov = a.Number("MAXMOV");
    auto txt = a.Text("TXT");
    auto memo = a.Number("T_MEMO");
    auto skip = a.Text("SKIPCMBVALUE");
    if (!file || !db || !padre || !len || !def || !maxmov || !txt || !memo || !skip) return Fatal(a.Error());
    TreeRec row;
    row.ID = *id;
    row.FILE = *file;
    row.DB = *db;
    row.PADRE = *padre;
    row.LEN = *len;
    // DEF is not trimmed. GETFLAGKEY and TABMOV read its leading number, which skips leading
    // blanks.
    row.DEF = Fixed(*def, 2);
    row.MAXMOV = *maxmov;
    row.TXT = Fixed(TrimBlanks(*txt), 1);
    row.T_MEMO = *memo;
    row.SKIPCMBVALUE = Fixed(TrimBlanks(*skip), 1);
    // ID_RACC is optional. Has() is checked first, so the dereference of Text() always finds the
    // attribute.
    if (a.Has("ID_RACC")) row.ID_RACC = TrimBlanks(*a.Text("ID_RACC"));
    g_aTree[n] = row;
  }
  return true;
}

bool Lib_CONFIND::LoadComboFile(const std::string& sFolder, const std::string& S) {
  const std::string path = sFolder + "CMB_" + S + ".XML";
  const std::string host = paths_.Host(path);
  // A set without a value-list document is not an error; g_aCombo stays as it is.
  if (!FileExists(host)) return true;
  pugi::xml_document doc;
  if (!doc.load_file(host.c_str(), kParseOptions)) return Fatal("File " + path + " non valido.");

  for (const pugi::xpath_node& xc : doc.select_nodes("//Combo")) {
    AttrReader a(xc.node(), path);
    auto ilin = a.Number("Ilin");
    auto ip = a.Number("Ip");
    auto fieldName = a.Text("FieldName");
    auto descrField = a.Text("DescrField");
    auto descrTable = a.Text("DescrTable");
    auto fieldType = a.Number("FieldType");
    auto disable = a.Text("DisableCheck");
    auto values = a.Text("Values");
    if (!ilin || !ip || !fieldName || !descrField || !descrTable || !fieldType || !disable || !values)
      return Fatal(a.Error());
    ComboRec row;
    // Example: Ilin 12 and Ip 5 give Key "012005".
    row.Key = Fixed(Digits(*ilin, 3) + Digits(*ip, 3), 6);
    row.FieldName = Fixed(*fieldName, 20);
    row.DescrField = Fixed(*descrField, 40);
    row.DescrTable = Fixed(*descrTable, 40);
    row.FieldType = *fieldType;
    row.DisableCheck = Fixed(*disable, 1);

    // Values is split on '|': "1|2,5|" gives the items "1", "2,5" and "". An empty item reads as 0
    // for numeric types and stays empty text for the others.
    size_t start = 0;
    while (true) {
      size_t bar = values->find('|', start);
      const std::string item = values->substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      std::optional<long long> whole;
      switch (row.FieldType) {
        case 6:
          // Example: "2,5" reads as 2.5, rounds to 2 and is stored as a 2-byte MKI image. A value
          // outside the 16-bit range ends the load.
          whole = RoundedInteger(LeadingReal(item), std::numeric_limits<int16_t>::min(),
                                 std::numeric_limits<int16_t>::max());
          if (!whole)
            return Fatal("File " + path + ": valore \"" + item + "\" non valido nella lista " + row.Key + ".");
          row.Values.push_back(MKI(static_cast<int16_t>(*whole)));
          break;
        case 7:
          // Type 7 has no range check; the double is narrowed to float.
          row.Values.push_back(MKS(static_cast<float>(LeadingReal(item))));
          break;
        case 8:
        case 28:
          row.Values.push_back(MKD(EightDecimals(LeadingReal(item))));
          break;
        case 9:
          whole = RoundedInteger(LeadingReal(item), std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max());
          if (!whole)
            return Fatal("File " + path + ": valore \"" + item + "\" non valido nella lista " + row.Key + ".");
          row.Values.push_back(MKL(static_cast<int32_t>(*whole)));
          break;
        default:
          row.Values.push_back(item);
      }
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    g_aCombo.push_back(std::move(row));
  }
  // The stable sort keeps document order among equal keys, and the look-ups by Key depend on this
  // order.
  std::stable_sort(g_aCombo.begin(), g_aCombo.end(),
                   [](const ComboRec& x, const ComboRec& y) { return x.Key < y.Key; });
  return true;
}

// ---- table accessors ----

bool Lib_CONFIND::TreeIndexOk(int16_t iTab, const char* what, bool rejectBelowOne) {
  // With rejectBelowOne, table 0 is refused as well; the upper bound is TreeCount, which is size
  // minus 1.
  if (iTab < (rejectBelowOne ? 1 : 0) || iTab > TreeCount()) {
    utiwin_.ShowMessage(90042, what, std::to_string(iTab));
    return false;
  }
  return true;
}

int16_t Lib_CONFIND::NRTABIDX(int16_t iTab) {
  return TreeIndexOk(iTab, "g_aTree NRTABIDX", true) ? g_aTree[iTab].FILE : 0;
}
int16_t Lib_CONFIND::NRTABLEN(int16_t iTab) {
  return TreeIndexOk(iTab, "g_aTree NRTABLEN", false) ? g_aTree[iTab].LEN : 0;
}
int16_t Lib_CONFIND::NRTABMEMO(int16_t iTab) {
  return TreeIndexOk(iTab, "g_aTree NRTABMEMO", true) ? g_aTree[iTab].T_MEMO : 0;
}
int16_t Lib_CONFIND::GETPADRE(int16_t iTab) {
  return TreeIndexOk(iTab, "g_aTree GETPADRE", false) ? g_aTree[iTab].PADRE : 0;
}
int16_t Lib_CONFIND::GETFLAGKEY(int16_t iTab) {
  if (!TreeIndexOk(iTab, "g_aTree GETFLAGKEY", false)) return 0;
  // Example: DEF " 12" gives 12, and a blank DEF gives 0.
  auto v = LeadingInteger(g_aTree[iTab].DEF);
  return v ? static_cast<int16_t>(*v) : 0;  // two characters always fit
}
bool Lib_CONFIND::TABMOV(int16_t iTab) {
  if (!TreeIndexOk(iTab, "g_aTree TABMOV", false)) return false;
  auto v = LeadingInteger(g_aTree[iTab].DEF);
  // Example: DEF "4" or "12" gives true, and "3" gives false.
  return v && (*v & 12) != 0;
}
bool Lib_CONFIND::TABMOV8(int16_t iTab) {
  if (!TreeIndexOk(iTab, "g_aTree TABMOV", false)) return false;
  auto v = LeadingInteger(g_aTree[iTab].DEF);
  return v && (*v & 8) != 0;
}
bool Lib_CONFIND::TABTXT(int16_t iTab) {
  if (!TreeIndexOk(iTab, "g_aTree TABMOV", false)) return false;
  return UpperCp1252(g_aTree[iTab].TXT) == "Y";
}
std::string Lib_CONFIND::SKIPCMBVALUE(int16_t iTab) {
  return TreeIndexOk(iTab, "g_aTree SKIPCMBVALUE", true) ? g_aTree[iTab].SKIPCMBVALUE : std::string();
}

const TreeRec* Lib_CONFIND::TreeRow(int16_t iTab) const {
  // Unlike the accessors above, this shows no message.
  return iTab >= 0 && iTab <= TreeCount() ? &g_aTree[iTab] : nullptr;
}

bool Lib_CONFIND::HasTable(int16_t iTab) const {
  const TreeRec* row = TreeRow(iTab);
  // Table 0 and rows with FILE 0 count as missing.
  return iTab >= 1 && row != nullptr && row->FILE != 0;
}

// ---- file, key and segment accessors ----

bool Lib_CONFIND::FileIndexOk(int16_t iFile) {
  if (iFile < 0 || iFile > DesFileCount()) {
    utiwin_.ShowMessage(90042, "g_aDesFile", std::to_string(iFile));
    return false;
  }
  return true;
}

const DesFileRec& Lib_CONFIND::GetDesFile(int16_t iFile) {
  // A bad index leaves lastFile_ as it was, so the caller receives the previous row. The reference
  // stays valid but its content changes on the next call.
  if (FileIndexOk(iFile)) lastFile_ = g_aDesFile[iFile];
  return lastFile_;
}
const DesKeyRec& Lib_CONFIND::GetDesKey(int32_t i) {
  if (i < 0 || i > DesKeyCount())
    utiwin_.ShowMessage(90042, "g_aDesKey", std::to_string(i));
  else
    lastKey_ = g_aDesKey[i];
  return lastKey_;
}
const DesSegRec& Lib_CONFIND::GetDesSeg(int32_t i) {
  if (i < 0 || i > DesSegCount())
    utiwin_.ShowMessage(90042, "g_aDesSeg", std::to_string(i));
  else
    lastSeg_ = g_aDesSeg[i];
  return lastSeg_;
}

std::string Lib_CONFIND::FileNameOf(int16_t iFile) {
  return FileIndexOk(iFile) ? g_aDesFile[iFile].NAME : std::string();
}
int16_t Lib_CONFIND::FileRecLen(int16_t iFile) { return FileIndexOk(iFile) ? g_aDesFile[iFile].RECLEN : 0; }
int16_t Lib_CONFIND::FileKeyCount(int16_t iFile) { return FileIndexOk(iFile) ? g_aDesFile[iFile].KEY : 0; }
std::string Lib_CONFIND::FilePathCode(int16_t iFile) {
  return FileIndexOk(iFile) ? g_aDesFile[iFile].PATH : std::string();
}
int16_t Lib_CONFIND::FileOpenMode(int16_t iFile) { return FileIndexOk(iFile) ? g_aDesFile[iFile].OPEN : 0; }
int16_t Lib_CONFIND::FileDbKind(int16_t iFile) { return FileIndexOk(iFile) ? g_aDesFile[iFile].DB : 0; }

// Row 0 always exists, so each count is size minus 1 and valid indexes run from 0 to the count.
int32_t Lib_CONFIND::DesFileCount() const { return static_cast<int32_t>(g_aDesFile.size()) - 1; }
int32_t Lib_CONFIND::DesKeyCount() const { return static_cast<int32_t>(g_aDesKey.size()) - 1; }
int32_t Lib_CONFIND::DesSegCount() const { return static_cast<int32_t>(g_aDesSeg.size()) - 1; }
int32_t Lib_CONFIND::TreeCount() const { return static_cast<int32_t>(g_aTree.size()) - 1; }

int32_t Lib_CONFIND::FindDesKey(const std::string& sId) const {
  // The map is built on the first look-up after a load; try_emplace keeps the first row when an Id
  // occurs twice. It is mutable so that this const method can fill it.
  if (keyRowById_.empty())
    for (size_t i = 1; i < g_aDesKey.size(); ++i) keyRowById_.try_emplace(g_aDesKey[i].Id, static_cast<int32_t>(i));
  auto it = keyRowById_.find(sId);
  return it == keyRowById_.end() ? 0 : it->second;
}

const std::vector<DesSegRec>& Lib_CONFIND::SegmentsWithPrefix(const std::string& prefix) {
  // Every prefix asked for is cached, even one with no rows, which then answers an empty vector.
  // Map nodes do not move on insertion, so returned references stay valid until the next load
  // clears the map.
  auto [it, added] = segmentsByPrefix_.try_emplace(prefix);
  if (!added) return it->second;
  std::vector<DesSegRec>& found = it->second;
  for (size_t i = 1; i < g_aDesSeg.size(); ++i) {
    // The scan stops at the first row that does not match after a match, so only the first run of
    // matching rows is collected. An empty prefix matches every row.
    if (g_aDesSeg[i].Id.compare(0, prefix.size(), prefix) == 0) found.push_back(g_aDesSeg[i]);
    else if (!found.empty()) break;
  }
  return found;
}
int32_t Lib_CONFIND::FindDesSeg(const std::string& sId) const {
  // A linear scan with no cache, returning the first row with that Id.
  for (size_t i = 1; i < g_aDesSeg.size(); ++i)
    if (g_aDesSeg[i].Id == sId) return static_cast<int32_t>(i);
  return 0;
}

int16_t Lib_CONFIND::KeyLength(int16_t iFile, int16_t iKey) const {
  int32_t row = FindDesKey(KeyIdText(iFile, iKey) + "00");
  // Row 0 is the empty row, which also means that no such key exists.
  return row == 0 ? 0 : g_aDesKey[row].Len;
}

const ComboRec* Lib_CONFIND::FindCombo(const std::string& sKey) const { return FindComboList(g_aCombo, sKey); }

std::string Lib_CONFIND::SkipComboValue(int16_t iTab) const {
  const TreeRec* row = TreeRow(iTab);
  // Same rule as HasTable for the index, but FILE is not checked here.
  return iTab >= 1 && row != nullptr ? row->SKIPCMBVALUE : std::string();
}

}  // namespace ctb
