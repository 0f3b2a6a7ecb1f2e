/*
 * Turns the table layouts into the four XML descriptor files of one set, FIL_, IND_, TAB_ and CMB_
 * followed by the set name. Each file is a pugixml document built by its own text function, one
 * element per table, key segment or combo field. WriteDescriptorSet narrows the layouts to the
 * set, builds all four texts, then writes them in that order, stopping at the first write error.
 * Identifiers shown at a fixed width are zero-padded by Digits.
 */
#include <cstdio>

#include "kit/KitWriters.h"
#include "kit/KitXml.h"

namespace ctb::kit {

namespace {

// Pads with leading zeros to `width`: Digits(7, 3) gives "007", while a longer value stays whole,
// so Digits(1234, 3) gives "1234".
std::string Digits(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

// Record-manager flags of a key segment.
int SegmentAttr(const KeyDef& key, const KeySeg& seg, bool last) {
  // For a two-segment key with duplicates whose first segment is upper-case, the first segment
  // gets 0x02|0x01|0x10|0x20 = 0x33 and the last gets 0x02|0x01 = 0x03.
  int attr = 0x02;                       // modifiable
  if (key.duplicates) attr |= 0x01;
  if (!last) attr |= 0x10;               // more segments follow in this key
  if (seg.upper) attr |= 0x20;           // upper-case collating sequence
  if (seg.binary) attr |= 0x100;         // extended key type
  return attr;
}

std::string FilText(const std::vector<TableDef>& tables) {
  pugi::xml_document doc;
  StartDocument(doc);
  pugi::xml_node root = doc.append_child("FILES");
  for (const TableDef& t : tables) {
    pugi::xml_node f = root.append_child("FILE");
    f.append_attribute("ID") = Digits(t.file, 3).c_str();
    // DB is "1" only for path code ARC; every other code gives "0".
    f.append_attribute("DB") = t.pathCode == "ARC" ? "1" : "0";
    f.append_attribute("NAME") = t.fileName.c_str();
    f.append_attribute("COMP") = "N";
    f.append_attribute("VAR") = "N";
    f.append_attribute("KEY") = std::to_string(t.keys.size()).c_str();
    f.append_attribute("PAGE") = "4096";
    // RECLEN and FIXLEN both carry the table length, and the other attributes here are the same
    // for every file.
    f.append_attribute("RECLEN") = std::to_string(t.length).c_str();
    f.append_attribute("FIXLEN") = std::to_string(t.length).c_str();
    f.append_attribute("PATH") = t.pathCode.c_str();
    f.append_attribute("OPEN") = "0";
    f.append_attribute("MINV") = "0";
    f.append_attribute("ACTV") = "0";
    f.append_attribute("CHKV") = "N";
    f.append_attribute("YEAR_DB") = "2024";
    f.append_attribute("PREFIX_TAB") = "";
  }
  return DocumentText(doc);
}

std::string IndText(const std::vector<TableDef>& tables) {
  pugi::xml_document doc;
  StartDocument(doc);
  pugi::xml_node root = doc.append_child("INDICI");
  for (const TableDef& t : tables) {
    pugi::xml_node f = root.append_child("FILE");
    f.append_attribute("ID") = Digits(t.file, 3).c_str();
    // Key and segment IDs count from 1 in two digits: "01", "02", and so on.
    for (size_t k = 0; k < t.keys.size(); ++k) {
      pugi::xml_node key = f.append_child("KEY");
      key.append_attribute("ID") = Digits(static_cast<int>(k + 1), 2).c_str();
      const KeyDef& kd = t.keys[k];
      for (size_t s = 0; s < kd.segs.size(); ++s) {
        const KeySeg& seg = kd.segs[s];
        pugi::xml_node sg = key.append_child("SEG");
        sg.append_attribute("ID") = Digits(static_cast<int>(s + 1), 2).c_str();
        // POS counts bytes from 1, so a segment at byte offset 0 gets POS 1.
        sg.append_attribute("POS") = seg.byteOffset + 1;
        sg.append_attribute("LEN") = seg.len;
        // Only the final segment of a key is passed `last`, so only it lacks the 0x10 flag.
        sg.append_attribute("ATTR") = SegmentAttr(kd, seg, s + 1 == kd.segs.size());
        sg.append_attribute("TYPE") = seg.binary ? 1 : 0;
      }
    }
  }
  return DocumentText(doc);
}

std::string TabText(const std::vector<TableDef>& tables) {
  pugi::xml_document doc;
  StartDocument(doc);
  pugi::xml_node root = doc.append_child("TABELLE");
  for (const TableDef& t : tables) {
    pugi::xml_node e = root.append_child("TAB");
    e.append_attribute("ID") = t.number;
    e.append_attribute("FILE") = t.file;
    e.append_attribute("DB") = t.pathCode == "ARC" ? 1 : 0;
    e.append_attribute("PADRE") = t.parent;
    e.append_attribute("LEN") = t.length;
    e.append_attribute("DEF") = std::to_string(t.def).c_str();
    e.append_attribute("MAXMOV") = "0";
    e.append_attribute("TXT") = "N";
    e.append_attribute("T_MEMO") = "0";
    // SKIPCMBVALUE is "Y" only for tables of the TCO set.
    e.append_attribute("SKIPCMBVALUE") = t.set == "TCO" ? "Y" : "N";
    e.append_attribute("DESCR") = t.description.c_str();
  }
  return DocumentText(doc);
}

std::string CmbText(const std::vector<TableDef>& tables) {
  pugi::xml_document doc;
  StartDocument(doc);
  pugi::xml_node root = doc.append_child("COMBOS");
  for (const TableDef& t : tables) {
    for (const FieldDef& f : t.fields) {
      // Only fields with a type from kTypeComboFlag up to 199 get a Combo entry; FieldType stores
      // the type minus that flag.
      if (f.type < kTypeComboFlag || f.type >= 200) continue;
      pugi::xml_node c = root.append_child("Combo");
      c.append_attribute("Ilin") = Digits(t.number, 3).c_str();
      c.append_attribute("Ip") = Digits(f.number, 3).c_str();
      // Table 5, field 12 gives FieldName "C005_012".
      c.append_attribute("FieldName") = ("C" + Digits(t.number, 3) + "_" + Digits(f.number, 3)).c_str();
      c.append_attribute("DescrField") = ("Campo " + std::to_string(f.number)).c_str();
      c.append_attribute("DescrTable") = t.description.c_str();
      c.append_attribute("FieldType") = f.type - kTypeComboFlag;
      c.append_attribute("DisableCheck") = f.checkValues ? "0" : "1";
      std::string values;
      // Values are joined with "|": {"A", "B"} gives "A|B", and a field with no values gives "".
      for (size_t i = 0; i < f.values.size(); ++i) values += (i ? "|" : "") + f.values[i];
      c.append_attribute("Values") = values.c_str();
    }
  }
  return DocumentText(doc);
}

}  // namespace

std::string WriteDescriptorSet(const std::filesystem::path& dir, const std::string& set,
                               const std::vector<TableDef>& tables) {
  // Keeps copies of the tables whose set matches, so each set's files describe only its own
  // tables.
  std::vector<TableDef> mine;
  for (const TableDef& t : tables)
    if (t.set == set) mine.push_back(t);
  const std::pair<const char*, std::string> files[] = {
      {"FIL_", FilText(mine)}, {"IND_", IndText(mine)}, {"TAB_", TabText(mine)},
      {"CMB_", CmbText(mine)}};
  // Written as FIL_, IND_, TAB_ and CMB_, for example "FIL_IMP.XML"; a failed write returns its
  // error, and the files already written stay.
  for (const auto& [prefix, text] : files) {
    std::string err = WriteBytes(dir / (std::string(prefix) + set + ".XML"), text);
    if (!err.empty()) return err;
  }
  return "";
}

}  // namespace ctb::kit
