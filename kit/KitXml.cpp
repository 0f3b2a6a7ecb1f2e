/*
 * Starts pugixml documents with a version 1.0, UTF-8 declaration and turns them into UTF-8 text
 * indented by two blanks.
 */
#include "kit/KitXml.h"

#include <sstream>

namespace ctb::kit {

void StartDocument(pugi::xml_document& doc) {
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
}

std::string DocumentText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

}  // namespace ctb::kit
