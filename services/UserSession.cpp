/*
 * Runs the user-management side of a program start against the catalogue component made by
 * ComponentFactory. LoginProgram serves a stand-alone start through a temporary user, and
 * AttachUser serves a start for the user number already in UserEnv. Both fill UserEnv, cache the
 * user's programs for GetProgram and call CreateDatabaseComponent at the end. Messages come from a
 * fixed table whose %1 and %2 are filled in, and a critical message ends the program even when
 * boxes are suppressed. Host paths are mapped back to Windows paths through the PathMap drive
 * table.
 */
#include "services/UserSession.h"

#include <unistd.h>

#include <filesystem>

#include "services/IniText.h"

namespace ctb {
namespace {

// Joins the lines of the box shown when drvArc.ini is missing.
constexpr const char* kCrLf = "\r\n";

// One table message: its number, the box icon style and a text with optional %1 and %2 fill-ins.
struct UserMessageEntry {
  int32_t number;
  int32_t style;
  const char* text;  // Windows-1252
};

// The user-management messages.
const UserMessageEntry kUserMessages[] = {
    {90012, kIconExclamation, "Funzione non attivabile. Ci sono altri utenti!"},
    {95052, kIconExclamation, "E' in corso un'operazione esclusiva sugli archivi dall'utente: %1"},
    {95158, kIconCritical, "Errore chiamata %1\r\n(%2)"},
    {95179, kIconCritical,
     "Il valore della propriet\xE0 App.Title <%1> \xE8 diverso dal valore <%2> presente nella Gestione Utenti."},
    {95180, kIconCritical, "Errore di scrittura nella Gestione Utenti del campo %1 , Valore [%2]"},
    {95183, kIconExclamation,
     "l 'utente %1 non \xE8 abilitato ad utilizzare il programma %2.\r\n(Gestione Utenti - Sezione Programmi)"},
    {95184, kIconCritical, "Il programma %1 non \xE8 presente nella Gestione Utenti."},
    {95185, kIconCritical, "Numero utenti superiore a 99."},
    {95187, kIconExclamation, "L'utente %1 non ha l'accesso %2 nella Gestione Utenti."},
    {95223, kIconExclamation, "L'utente %1 non ha l'autorizzazione a %2 nella Gestione Utenti."},
    {95226, kIconExclamation,
     "l'utente %1 non ha l'autorizzazione a %2 nella Gestione Utenti\r\n(i dati trasferiti da/verso altre "
     "procedure non sono inseriti/aggiornati)."},
    {95255, kIconExclamation, "%1 \xE8 in uso dall'utente %2"},
};

// Linear search of the table; nullptr for a number it does not hold.
const UserMessageEntry* FindUserMessage(int32_t number) {
  for (const auto& m : kUserMessages)
    if (m.number == number) return &m;
  return nullptr;
}

// The search resumes after the inserted text, so a fill-in that itself contains the marker is not
// expanded again.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
    text.replace(pos, what.size(), with);
}

// Current directory up to the first backslash after its third character, with that backslash.
std::string FirstLevelFolder(const std::string& current) {
  // The search starts at index 3 to skip the backslash of the drive root: "C:\ZEFIR-STD\BIN" gives
  // "C:\ZEFIR-STD\", "C:\ZEFIR-STD" gives "C:\ZEFIR-STD\", and "C:\" stays "C:\".
  size_t slash = current.size() > 3 ? current.find('\\', 3) : std::string::npos;
  if (slash == std::string::npos) return current.empty() || current.back() == '\\' ? current : current + "\\";
  return current.substr(0, slash + 1);
}

}  // namespace

// The longest matching drive root wins. With C: at "/srv/c", "/srv/c/ZEFIR-STD/BIN" becomes
// "C:\ZEFIR-STD\BIN", and "/srv/c" itself becomes "C:\".
std::string WindowsPathOfHost(const PathMap& paths, const std::string& hostPath) {
  std::string best;
  size_t bestLen = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!paths.HasDrive(letter)) continue;
    std::string root = paths.DriveFolder(letter);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    bool inside = hostPath == root || (hostPath.rfind(root + "/", 0) == 0) || root == "/";
    // Only shorter roots are skipped, so on equal lengths the later letter wins.
    if (!inside || root.size() < bestLen) continue;
    std::string rest = root == "/" ? hostPath : hostPath.substr(root.size());
    for (char& c : rest)
      if (c == '/') c = '\\';
    best = std::string(1, letter) + ":" + (rest.empty() ? "\\" : rest);
    bestLen = root.size();
  }
  return best;
}

// The default RootPathOf knows no root, so InstallRoot warns until the start-up replaces it.
UserSession::UserSession(Lib_UTIWIN2& messages, MessageBoxSink& box, const PathMap& paths)
    : ProcessId(getpid()), messages_(messages), box_(box), paths_(paths) {
  RootPathOf = [](const std::string&) { return std::string(); };
  ComponentFactory = [this] { return std::make_unique<UserCatalogue>(paths_); };
}

// Tries the set CurrentFolder, then the process directory mapped through the drive table, then the
// archive drive's installation folder.
std::string UserSession::CurrentWindowsFolder() {
  if (!CurrentFolder.empty()) return CurrentFolder;
  std::error_code ec;
  std::string mapped = WindowsPathOfHost(paths_, std::filesystem::current_path(ec).string());
  if (!mapped.empty()) return mapped;
  // Started from a folder outside every drive: the installation folder of the archive drive
  // holds the same INI files.
  std::string root = RootPathOf ? RootPathOf(UserEnv.ArchiveDrive) : std::string();
  // With ArchiveDrive "C:" and root "ZEFIR-STD" this gives "C:\ZEFIR-STD\".
  return root.empty() ? std::string() : UserEnv.ArchiveDrive + "\\" + root + "\\";
}

void UserSession::Warning(const std::string& text) {
  if (!messages_.Suppressed) box_.Show(messages_.Title, text, kIconExclamation);
}

// An unknown number gives an empty text. For 95255 with "VAR2024" and "USER1" the text is "VAR2024
// è in uso dall'utente USER1".
std::string UserSession::UserMessageText(int32_t number, const std::string& text1, const std::string& text2) {
  const UserMessageEntry* m = FindUserMessage(number);
  if (!m) return {};
  std::string text = m->text;
  ReplaceAll(text, "%1", text1);
  ReplaceAll(text, "%2", text2);
  return text;
}

int32_t UserSession::UserMessageStyle(int32_t number) {
  const UserMessageEntry* m = FindUserMessage(number);
  // Numbers missing from the table count as critical, so showing one ends the program.
  return m ? m->style : kIconCritical;
}

// Returns the box result, or 0 when boxes are suppressed. The exit for critical styles happens in
// both cases.
int UserSession::UserMessage(int32_t number, const std::string& text1, const std::string& text2) {
  int32_t style = UserMessageStyle(number);
  int result = 0;
  if (!messages_.Suppressed) result = box_.Show(messages_.Title, UserMessageText(number, text1, text2), style);
  if (style == kIconCritical) messages_.ProgramExit();
  return result;
}

std::string UserSession::InstallRoot(const std::string& drive) {
  std::string root = RootPathOf ? RootPathOf(drive) : std::string();
  if (root.empty())
    Warning("Nel drive " + drive + " non \xE8 stata eseguita nessuna installazione del programma");
  return root;
}

// Replaces any previous component. folder_ changes only once Initialize succeeds.
bool UserSession::InitComponent(const std::string& folder) {
  component_ = ComponentFactory ? ComponentFactory() : nullptr;
  if (!component_) {
    UserMessage(95158, "Creazione oggetto RodevuzeVudido.Interface", "componente non disponibile 0");
    return false;
  }
  if (!component_->Initialize(folder)) {
    UserMessage(95158, "RodevuzeVudido.Initialize", component_->LastError());
    return false;
  }
  folder_ = folder;
  return true;
}

void UserSession::Refuse() { UserEnv.Number = 0; }

// Needs component_ to be set. Either brightness sentinel becomes 0 after a warning, and
// ResizeWindow stores the negation of the user's flag.
void UserSession::FillUserEnv(const CatalogueUser& user) {
  UserEnv.Number = user.Number;
  UserEnv.Name = user.name;
  UserEnv.Password.clear();
  UserEnv.Ipovedente = user.Ipovedente;
  UserEnv.MaximizeWindow = user.MaximizeWindow;
  int32_t brightness = component_->GetUserBrightness(user.name);
  if (brightness == -10000 || brightness == -9999) {
    Warning("Errore chiamata RodevuzeVudido.UserBrightness (Get) " + component_->LastError());
    brightness = 0;
  }
  UserEnv.UserBrightness = brightness;
  UserEnv.ResizeWindow = !user.ResizeWindow;
  UserEnv.ResizeGrid = component_->GetUserResizeGrid(user.name);
}

bool UserSession::LoginProgram(int16_t procedure, int16_t yearIndex, const std::string& /*programCode*/) {
  if (ResetPositionBlocks) ResetPositionBlocks();
  if (!component_) {
    Refuse();
    return false;
  }
  const std::string title = ProgramTitle(procedure, yearIndex);
  std::optional<int32_t> programId;
  // Matches on the title among all programs, not on the user's rights. An empty title from unknown
  // codes never matches.
  if (auto all = component_->GetAllPrograms()) {
    for (const auto& p : *all)
      if (p.Title() == title && !title.empty()) programId = p.Id;
  }
  if (!programId) {
    UserMessage(95184, "ID ProgramKey = " + std::to_string(procedure) + "  ID ProcAnno = " + std::to_string(yearIndex));
    Refuse();
    return false;
  }
  std::string tempUser = component_->NewUserTemp(*programId);
  if (tempUser.empty()) {
    UserMessage(95185);
    Refuse();
    return false;
  }
  // The temporary user's password is its own name.
  if (!component_->Login(tempUser, tempUser)) {
    Refuse();
    return false;
  }
  currentUser_ = component_->CurrentUser();
  title_ = title;
  // Clears the cache so that GetProgram loads the programs of the new current user.
  userPrograms_.reset();
  program_ = GetProgram(procedure, yearIndex);
  // GetProgram falls back to GetUnknownProgram. A key and year that still differ from the title
  // stop the start with a critical message.
  if (program_.Key + program_.Year != title_) {
    UserMessage(95184, program_.name);
    Refuse();
    return false;
  }
  cataloguesInUse_ = program_.CatLenght > 0;
  FillUserEnv(*currentUser_);
  // A CheckExclusive that is not set counts as a refusal, just as a true result does.
  if (!CheckExclusive || CheckExclusive()) {
    if (!CheckExclusive) UserMessage(95158, "CheckExclusive", "controllo dei blocchi non collegato");
    Refuse();
    return false;
  }
  bool showAsError = false;
  // showAsError picks a critical message, which ends the program, over a plain warning.
  if (!component_->StartProgram(*currentUser_, title_, ProcessId, showAsError)) {
    if (showAsError) UserMessage(95158, "RodevuzeVudido.StartProgram", component_->LastError());
    else Warning(component_->LastError());
    Refuse();
    return false;
  }
  ReadProgramDrives();
  // Only this path sets started_, so EndSession without force ends only programs registered here.
  started_ = true;
  UserEnv.DatiDrive = program_.DatiDrive;
  if (CreateDatabaseComponent) CreateDatabaseComponent();
  return true;
}

std::string UserSession::UserManagementFolder() {
  const std::string current = CurrentWindowsFolder();
  if (current.empty()) {
    Warning("Cartella della Gestione Utenti non determinabile: la cartella corrente non \xE8 su nessun drive.");
    return {};
  }
  // Example: "C:\ZEFIR-STD\BIN" reads "C:\ZEFIR-STD\DrvUte.ini".
  const std::string firstLevel = FirstLevelFolder(current);
  std::string value;
  if (auto text = ReadWholeFile(paths_.Host(firstLevel + "DrvUte.ini")))
    value = IniValue(*text, "Drive", "DbUtenti").value_or("");
  // An empty DbUtenti also falls through to drvArc.ini, even when DrvUte.ini exists.
  if (value.empty()) {
    const std::string arcIni = firstLevel + "drvArc.ini";
    auto text = ReadWholeFile(paths_.Host(arcIni));
    if (!text) {
      if (!messages_.Suppressed)
        box_.Show(messages_.Title,
                  "File " + arcIni + " non trovato." + kCrLf +
                      "E' necessario disinstallare dal pannello di controllo il programma" + kCrLf +
                      "Gestione Utenti e reinstallare una qualsiasi procedura.",
                  kIconCritical);
      messages_.ProgramExit();
      return {};
    }
    value = IniValue(*text, "Drive", "ArchiviUNC").value_or("");
  }
  // The drive letter of the first-level folder is replaced by the INI value. DbUtenti "D:" with
  // "C:\ZEFIR-STD\" gives "D:\ZEFIR-STD\".
  return value + (firstLevel.size() >= 2 && firstLevel[1] == ':' ? firstLevel.substr(2) : firstLevel);
}

// The user number must already be in UserEnv.Number, and an unknown or unentitled user leaves it 0
// through Refuse.
bool UserSession::AttachUser(int16_t procedure, int16_t yearIndex, bool readDrives) {
  if (ResetPositionBlocks) ResetPositionBlocks();
  std::string folder = UserManagementFolder();
  if (folder.empty() || !InitComponent(folder)) {
    Refuse();
    return false;
  }
  const int16_t number = UserEnv.Number;
  currentUser_ = component_->GetUserByNumber(number);
  title_ = ProgramTitle(procedure, yearIndex);
  if (!currentUser_) {
    // Nothing else checks the user of the command line: an unknown number stops here.
    Warning("L'utente numero " + std::to_string(number) + " non \xE8 presente nella Gestione Utenti.");
    Refuse();
    return false;
  }
  if (!component_->HasRight(*currentUser_, title_)) {
    UserMessage(95183, currentUser_->name, title_);
    currentUser_.reset();
    Refuse();
    return false;
  }
  UserEnv.Alias = component_->GetAlias(number);
  // Set before GetProgram so that the program cache is loaded for UserEnv.Number.
  attached_ = true;
  userPrograms_.reset();
  program_ = GetProgram(procedure, yearIndex);
  UserEnv.DatiDrive = program_.DatiDrive;
  std::string alias = UserEnv.Alias;
  FillUserEnv(*currentUser_);
  UserEnv.Alias = alias;
  if (readDrives) ReadProgramDrives();
  if (CreateDatabaseComponent) CreateDatabaseComponent();
  return true;
}

// A forced end also unregisters a program this session did not start, provided a component and a
// user exist.
void UserSession::EndSession(bool forced) {
  if (!forced && !started_) return;
  if (!component_ || !currentUser_) return;
  if (!component_->EndProgram(*currentUser_, title_))
    Warning("RodevuzeVudido.EndProgram " + component_->LastError());
  started_ = false;
}

// Without a component, the blank object carries only the Key and Year of the codes. Otherwise the
// user's programs are loaded once, and titles outside them go to GetUnknownProgram.
CatalogueProgram UserSession::GetProgram(int16_t procedure, int16_t yearIndex) {
  const std::string title = ProgramTitle(procedure, yearIndex);
  if (!component_) {
    CatalogueProgram blank;
    blank.Key = ProgramKey(procedure);
    blank.Year = YearOfIndex(yearIndex);
    return blank;
  }
  if (!userPrograms_) {
    if (attached_ && !messages_.Suppressed) userPrograms_ = component_->GetUserPrograms(UserEnv.Number);
    else if (currentUser_) userPrograms_ = component_->GetUserPrograms(currentUser_->Number);
    else userPrograms_ = std::vector<CatalogueProgram>{};
  }
  for (const auto& p : *userPrograms_)
    if (p.Title() == title) return p;
  return component_->GetUnknownProgram(title);
}

std::string UserSession::GetProgramAttribute(int16_t procedure, int16_t yearIndex, const std::string& name) {
  return GetProgram(procedure, yearIndex).getAttribute(name);
}

bool UserSession::ArchiveEnabled(const std::string& folder, int16_t procedure, int16_t yearIndex, bool showMessage) {
  CatalogueProgram program = GetProgram(procedure, yearIndex);
  // A program without archive catalogues allows every folder.
  if (program.CatLenght <= 0) return true;
  std::optional<CatalogueUser> user = currentUser_;
  // An attached session re-reads its user from the catalogue by number.
  if (attached_ && component_) user = component_->GetUserByNumber(UserEnv.Number);
  if (user && component_ && component_->IsEnabledCatalogue(*user, folder, ProcedureCode(procedure))) return true;
  // 95187 is an exclamation message, so a refusal does not end the program.
  if (showMessage) UserMessage(95187, user ? user->name : UserEnv.Name, "all'archivio di lavoro");
  return false;
}

void UserSession::ReadProgramDrives() {
  // Always procedure 14, year index 1. substr keeps "C:" of a value such as "C:\ARCHIVI".
  std::string drive = GetProgram(14, 1).ArchiveDrive;
  // An archive drive the catalogue leaves empty keeps the drive of the command line.
  if (!drive.empty()) UserEnv.ArchiveDrive = drive.substr(0, 2);
}

}  // namespace ctb
