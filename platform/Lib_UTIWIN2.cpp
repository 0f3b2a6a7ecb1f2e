/*
 * Loads the numbered message catalogue from an XML file into a map keyed by Id and shows entries
 * through the message-box sink, filling %1 to %5 with the caller's texts. LoadMessages must run
 * first: with an empty catalogue ShowMessage shows only a fixed notice. A message whose style is
 * the critical icon ends the program through ProgramExit, which runs the shutdown steps once and
 * then the exit handler.
 */
#include "platform/Lib_UTIWIN2.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>

#include "platform/Cp1252.h"

namespace ctb {
namespace {

// Numeric value of an attribute text: leading blanks, an optional sign and the digits that
// follow; 0 when there are none or the value does not fit 32 bits.
int32_t NumericValue(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Stopping just past INT32_MAX+1 keeps the 64-bit sum from overflowing and still lets
    // INT32_MIN through after negation; parsing ends at the first non-digit, so 12ab gives 12.
    if (value > INT32_MAX + int64_t{1}) return 0;
  }
  if (negative) value = -value;
  return value < INT32_MIN || value > INT32_MAX ? 0 : static_cast<int32_t>(value);
}

// All the text inside an element, its descendants' included, in document order.
std::string InnerText(const pugi::xml_node& element) {
  std::string text;
  for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
      text += node.value();
    else if (node.type() == pugi::node_element)
      text += InnerText(node);
  }
  return text;
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  // The search resumes after the inserted text, so a fill that contains the placeholder is not
  // expanded again: %1 filled with a%1 gives a%1.
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
    text.replace(pos, what.size(), with);
  return text;
}

}  // namespace

void ClsMsg::ReadMessage(const pugi::xml_node& element) {
  Id = NumericValue(element.attribute("Id").value());
  Buttons = NumericValue(element.attribute("Btns").value());
  Msg = Utf8ToCp1252(InnerText(element));
}

Lib_UTIWIN2::Lib_UTIWIN2(MessageBoxSink& box, const PathMap& paths)
    : box_(box), paths_(paths), exit_([](int code) { std::exit(code); }) {}

void Lib_UTIWIN2::LoadMessages(const std::string& sPath) {
  catalogue_.clear();
  std::string host = paths_.Host(sPath);
  std::error_code ec;
  // The catalogue was just cleared, so message 90028 finds it empty and the fixed not-opened
  // notice is shown instead.
  if (host.empty() || !std::filesystem::is_regular_file(host, ec)) {
    ShowMessage(90028, sPath);
    return;
  }
  pugi::xml_document doc;
  // parse_ws_pcdata keeps text nodes made only of blanks, so spacing inside a message survives.
  if (!doc.load_file(host.c_str(), pugi::parse_default | pugi::parse_ws_pcdata)) {
    ShowMessage(90028, sPath);
    return;
  }
  for (const pugi::xpath_node& node : doc.select_nodes("//Messaggio")) {
    ClsMsg msg;
    msg.ReadMessage(node.node());
    catalogue_.insert({msg.Id, msg});  // a repeated number keeps its first entry
  }
}

int Lib_UTIWIN2::Box(const std::string& text, int32_t style) {
  // A suppressed box answers the style's default button without reaching the sink.
  if (Suppressed) return DefaultAnswer(style);
  return box_.Show(Title, text, style);
}

int16_t Lib_UTIWIN2::ShowText(const std::string& text, int32_t style) {
  return static_cast<int16_t>(Box(text, style));
}

int16_t Lib_UTIWIN2::ShowMessage(int32_t lId, const std::string& s1, const std::string& s2,
                                 const std::string& s3, const std::string& s4,
                                 const std::string& s5, int32_t lButtons) {
  const std::string notFound = "Id " + std::to_string(lId) + " del messaggio non trovato";
  if (catalogue_.empty()) {
    Box("File Messaggi non aperto", 0);
    return 0;
  }
  auto it = catalogue_.find(lId);
  if (it == catalogue_.end()) {
    Box(notFound, 0);
    return 0;
  }
  const ClsMsg& entry = it->second;
  if (entry.Msg.empty()) {
    Box("Si sono verificati dei problemi nella lettura del messaggio numero " + std::to_string(lId), 0);
    return 0;
  }
  int32_t style = entry.Buttons;
  // A caller-chosen style is accepted only for entries marked -2; any other entry shows message
  // 90067 instead and returns 0.
  if (lButtons > 0) {
    if (entry.Buttons != -2) {
      auto wrong = catalogue_.find(90067);
      if (wrong == catalogue_.end() || wrong->second.Msg.empty())
        Box(notFound, 0);
      else
        Box(wrong->second.Msg, wrong->second.Buttons);
      return 0;
    }
    style = lButtons;
  }
  std::string text = entry.Msg;
  const std::string fills[5] = {s1, s2, s3, s4, s5};
  for (int i = 0; i < 5; ++i) text = ReplaceAll(text, "%" + std::to_string(i + 1), fills[i]);
  int result = Box(text, style);
  // The style is compared whole, so a critical icon combined with button bits does not end the
  // program.
  if (style == kIconCritical) ProgramExit();
  return static_cast<int16_t>(result);
}

std::string Lib_UTIWIN2::MessageText(int32_t lId, const std::vector<std::string>& texts) const {
  auto it = catalogue_.find(lId);
  if (it == catalogue_.end()) return {};
  std::string text = it->second.Msg;
  // Missing texts fill as empty; unlike ShowMessage, nothing is shown and nothing ends.
  for (size_t i = 0; i < 5; ++i)
    text = ReplaceAll(text, "%" + std::to_string(i + 1), i < texts.size() ? texts[i] : "");
  return text;
}

void Lib_UTIWIN2::AddShutdownStep(std::function<void()> step) { shutdown_.push_back(std::move(step)); }

void Lib_UTIWIN2::SetExitHandler(std::function<void(int)> handler) { exit_ = std::move(handler); }

void Lib_UTIWIN2::ProgramExit() {
  // Stops a shutdown step that calls ProgramExit again from running the steps a second time.
  if (exiting_) return;
  exiting_ = true;
  for (auto& step : shutdown_) {
    try {
      step();
    } catch (...) {
    }
  }
  // Set before exit_ runs, so a replaced handler that returns still leaves Exited true.
  exited_ = true;
  exit_(3);
}

}  // namespace ctb
