// The hidden host form of the run and its placeholder control: loaded by the entry point
// for the whole run, never shown. Headless, it only keeps whether it and its control live.
#pragma once
#include <optional>
#include <string>

namespace ctb {

// The placeholder control: one text box and the (empty) collections of the form state.
class UsrFittizio {
 public:
  std::string TxtBase0 = "Text1";
  bool Active = true;  // the text box is the active control of message display
  // Releases the collections and hands the active control back.
  void Termina() { Active = false; }
};

class FrmRidotto {
 public:
  std::string Caption = "FrmRidotto";
  // Makes this the global form and adds `MyForm`.
  void Load();
  // `Termina` on `MyForm`, removes it, gives the global form back.
  void Unload();
  bool Loaded() const { return loaded_; }
  bool Visible() const { return false; }

  std::optional<UsrFittizio> MyForm;

 private:
  bool loaded_ = false;
};

}  // namespace ctb
