#include <cstdio>

#include "kit/KitWriters.h"
#include "kit/KitXml.h"

namespace ctb::kit {

// One Tabella element per export table, one Campo per field, named as the database component
// names fields ("T" + table + "." + field), with the field-information members.
std::string WriteTabTrak(const std::filesystem::path& dir, const std::vector<TableDef>& tables) {
  pugi::xml_document doc;
  StartDocument(doc);
  pugi::xml_node root = doc.append_child("TABTRAK");
  for (const TableDef& t : tables) {
    if (t.set != "TCO") continue;
    pugi::xml_node tab = root.append_child("Tabella");
    tab.append_attribute("Id") = t.number;
    tab.append_attribute("Lunghezza") = t.length;
    tab.append_attribute("Descr") = t.description.c_str();
    for (const FieldDef& f : t.fields) {
      char id[16];
      std::snprintf(id, sizeof id, "T%03d.%03d", t.number, f.number);
      pugi::xml_node c = tab.append_child("Campo");
      c.append_attribute("Id") = id;
      c.append_attribute("Tabella") = t.number;
      c.append_attribute("NomeCampo") = id;
      c.append_attribute("Progress") = f.number;
      c.append_attribute("Tipo") = f.type;
      c.append_attribute("Lunghezza") = f.len;
      c.append_attribute("Decimali") = f.dec;
      c.append_attribute("OffSet") = f.ByteOffset();
      c.append_attribute("Descr") = f.description.c_str();
    }
  }
  return WriteBytes(dir / "TABTRAK.XML", DocumentText(doc));
}

}  // namespace ctb::kit
