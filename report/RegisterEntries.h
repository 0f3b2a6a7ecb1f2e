// The working forced-data register held as plain entries (ROOT, its table elements, their
// field elements with attributes and text) instead of an XML tree: read and written with the
// exact bytes the XML library reads and writes (two-blank indent), for registers whose names,
// attributes and texts need no escaping. Anything else is left to the XML library.
#pragma once
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

namespace ctb {

class SavedReader;

class RegisterEntries {
 public:
  // Reads bytes laid out as a save writes them; false (and empty) for anything else.
  bool ParseSaved(std::string_view bytes);
  // Takes a parsed document of ROOT / tables / fields with plain texts; false (and empty) for
  // any other document.
  bool FromDocument(const pugi::xml_document& doc);
  // The same document as an XML tree (a field set with an empty text keeps an empty text node).
  void ToDocument(pugi::xml_document& doc) const;

  void Clear();
  bool HasRoot() const { return hasRoot_; }

  // Field f of the first table named t gets this text and attribute `from`, after every
  // earlier copy of it there is removed; ROOT and the table are made when missing. The text
  // and `from` must be plain (IsPlain).
  void Set(const std::string& t, const std::string& f, const std::string& text, const std::string& from);

  // Attribute `name` of ROOT gets `value` (both plain), after the others when it is new.
  void SetRootAttribute(const std::string& name, const std::string& value);

  // The document as the XML library saves it with a two-blank indent.
  void Serialise(std::string& out) const;

  // Written unchanged by the XML library: no character below 32 and none of & < > " '.
  static bool IsPlain(std::string_view text);

 private:
  // Names, attributes and texts are views of the bytes read (bytes_) or of texts kept for
  // entries set since (kept_).
  struct Field {
    std::string_view name;
    std::string_view attrs;  // as written: ` name="value"` for each attribute
    std::string_view text;
    bool hasText = false;
    bool removed = false;
  };
  struct Table {
    std::string_view name;
    std::string_view attrs;
    // A table read from the bytes has its fields read only when needed (fieldsRead); until
    // then its bytes (saved, indent to the last line end) are what a save writes.
    std::string_view saved;
    bool fieldsRead = true;
    bool writtenOtherwise = false;
    std::vector<Field> fields;
    bool indexed = false;
    std::unordered_map<std::string_view, std::vector<size_t>> copies;  // field name -> positions
  };

  static bool ReadField(SavedReader& in, Field& field, bool& emptyPair);
  static void ReadFields(std::string_view saved, std::vector<Field>& fields);
  void ReadTable(Table& table);
  Table& TableNamed(const std::string& t);
  // A table after the last, reusing the room of an earlier load's tables.
  Table& NewTable();
  std::string_view Keep(std::string text);

  std::string bytes_;
  std::deque<std::string> kept_;
  std::set<std::string> sourceAttributes_;  // ` from="..."` of the entries set, kept for the run
  bool hasRoot_ = false;
  std::string_view rootAttrs_;
  // The document's tables are the first tableCount_; the rest keep their room for the next load.
  std::vector<Table> tables_;
  size_t tableCount_ = 0;
  std::unordered_map<std::string_view, size_t> firstTable_;
  size_t textBytes_ = 0;  // a size hint for Serialise
};

}  // namespace ctb
