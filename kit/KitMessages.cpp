/*
 * Holds the catalogue of message numbers the program shows, each with a message-box style and its
 * text, and writes it as MESSAGGI.XML. The file has a Messaggi root with one Messaggio element per
 * entry. Each element carries the number in Id and the style in Btns, and holds the text as
 * character data, in catalogue order.
 */
#include "kit/KitWriters.h"
#include "kit/KitXml.h"

namespace ctb::kit {

namespace {

// Message-box styles: buttons + icon.
constexpr int kWarning = 48;            // OK, exclamation
constexpr int kCritical = 16;           // OK, critical: the program ends after the box
// Buttons 4 plus icon 32, so Btns is written as 36.
constexpr int kQuestionYesNo = 4 + 32;  // Yes and No, question

}  // namespace

// The catalogue of every message number the program shows. Texts are UTF-8 here and in the
// file; %1..%5 are filled by the callers.
const std::vector<CatalogueMessage>& MessageCatalogue() {
  // A function-local static, built once on first call; the returned reference stays valid until
  // the program ends. Entries are listed in ascending number order, and the file keeps that order.
  static const std::vector<CatalogueMessage> kMessages = {
      {89, kWarning, "L'archivio dell'anno %1 non esiste: creare gli archivi dell'anno prima del trasferimento."},
      {162, kWarning,
       "La struttura del database non è aggiornata all'ultima versione: eseguire l'aggiornamento del database prima "
       "del trasferimento."},
      {90001, kWarning,
       "Tabella %1: il record alla posizione corrente non appartiene più al gruppo di chiavi dell'area. Scrittura non "
       "eseguita."},
      {90004, kWarning, "Tabella %1: lunghezza del record o numero del campo non valido."},
      {90005, kWarning, "Aggiornamento o cancellazione di un record senza posizione corrente."},
      {90008, kWarning, "Tabella %1, campo %2: valore numerico fuori dai limiti del campo."},
      {90010, kWarning, "Inserimento del record non riuscito."},
      {90012, kWarning, "Funzione non attivabile. Ci sono altri utenti!"},
      {90013, kWarning, "Impossibile determinare la tabella del record del file %1: %2"},
      {90016, kWarning, "Errore di accesso alla tabella %1: operazione %2, stato %3."},
      {90019, kWarning, "Errore di elaborazione: %1"},
      {90028, kWarning, "File %1 non trovato."},
      {90034, kQuestionYesNo,
       "Impossibile bloccare il record appena inserito. Riprovare?\n(No = chiusura del programma)"},
      {90042, kWarning, "Indice non valido in %1: %2"},
      {90043, kWarning, "Stato del buffer non previsto: %1"},
      {90044, kWarning, "Errore di lettura del file %1: %2"},
      {90045, kWarning, "Errore di scrittura del file %1: chiave %2, valore %3."},
      {90055, kWarning, "Tipo di campo non previsto nella descrizione dei campi."},
      {90063, kWarning, "Errore nella visualizzazione della stampa: %1"},
      {90067, kWarning, "Stile del messaggio non consentito per questo messaggio."},
      {90072, kWarning, "Tabella %1, campo %2: lista dei valori non presente."},
      {90073, kWarning,
       "%1\nCampo %2 (%3): il valore %4 non è previsto ed è stato sostituito con il primo valore della lista."},
      {95052, kWarning, "E' in corso un'operazione esclusiva sugli archivi dall'utente: %1"},
      {95101, kQuestionYesNo, "Interrompere il trasferimento dei dati?"},
      {95129, kWarning, "Errore nella lettura dei dati: %1"},
      {95147, kWarning, "Il file %1 ha una lunghezza non valida: trasferimento non eseguito."},
      {95148, kWarning, "Parametri di avvio incompleti: trasferimento non eseguito."},
      {95149, kWarning, "Cartella %1 non trovata in %2: trasferimento non eseguito."},
      {95158, kCritical, "Errore chiamata %1\n(%2)"},
      {95179, kCritical,
       "Il valore della proprietà App.Title <%1> è diverso dal valore <%2> presente nella Gestione Utenti."},
      {95180, kCritical, "Errore di scrittura nella Gestione Utenti del campo %1 , Valore [%2]"},
      {95183, kWarning,
       "l 'utente %1 non è abilitato ad utilizzare il programma %2.\n(Gestione Utenti - Sezione Programmi)"},
      {95184, kCritical, "Il programma %1 non è presente nella Gestione Utenti."},
      {95185, kCritical, "Numero utenti superiore a 99."},
      {95187, kWarning, "L'utente %1 non ha l'accesso %2 nella Gestione Utenti."},
      {95190, kWarning, "Errore di connessione al database: %1"},
      {95193, kWarning, "%1: errore in %2 (%3).\nConnessione: %4"},
      {95197, kWarning, "%1: errore in %2 (%3).\nConnessione: %4"},
      {95199, kWarning, "%1: configurazione del database non trovata in %2."},
      {95201, kWarning, "Istanza del database non configurata."},
      {95202, kWarning, "%1: nome del server non indicato in %2 per l'istanza %3."},
      {95205, kWarning, "Errore %1 nella creazione della cartella %2."},
      {95213, kWarning, "Gli archivi dell'anno precedente devono essere convertiti prima del trasferimento."},
      {95223, kWarning, "L'utente %1 non ha l'autorizzazione a %2 nella Gestione Utenti."},
      {95226, kWarning,
       "l'utente %1 non ha l'autorizzazione a %2 nella Gestione Utenti\n(i dati trasferiti da/verso altre procedure "
       "non sono inseriti/aggiornati)."},
      {95255, kWarning, "%1 è in uso dall'utente %2"},
      {95256, kWarning, "Chiave del record non disponibile: blocco non eseguito."},
  };
  return kMessages;
}

std::string WriteMessages(const std::filesystem::path& dir) {
  pugi::xml_document doc;
  // Called on the empty document before the root is appended, so anything it adds comes ahead of
  // Messaggi.
  StartDocument(doc);
  pugi::xml_node root = doc.append_child("Messaggi");
  for (const CatalogueMessage& m : MessageCatalogue()) {
    pugi::xml_node e = root.append_child("Messaggio");
    // The integer number and style are written by pugixml as decimal text.
    e.append_attribute("Id") = m.id;
    e.append_attribute("Btns") = m.style;
    // Stored as character data, so pugixml escapes markup characters on output. The %1 to %5
    // placeholders and the embedded line breaks stay unchanged.
    e.append_child(pugi::node_pcdata).set_value(m.text);
  }
  // The serialized document overwrites any earlier MESSAGGI.XML in the folder.
  return WriteBytes(dir / "MESSAGGI.XML", DocumentText(doc));
}

}  // namespace ctb::kit
