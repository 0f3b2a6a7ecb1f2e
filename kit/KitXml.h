// Small helpers to write the kit's XML files with pugixml, UTF-8, deterministically.
#pragma once
#include <pugixml.hpp>
#include <string>

namespace ctb::kit {

// A document with the XML declaration (version 1.0, UTF-8).
void StartDocument(pugi::xml_document& doc);

// The document as UTF-8 text, indented with two blanks.
std::string DocumentText(const pugi::xml_document& doc);

}  // namespace ctb::kit
