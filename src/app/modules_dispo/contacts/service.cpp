// Lecture du formulaire d'un contact et annonce de son enregistrement aux autres modules.
#include "app/application.hpp"
#include "app/modules_dispo/contacts/contacts.hpp"
#include "app/texte.hpp"

namespace suite::contacts {

namespace {

// Read in this order into valeurs. The screen's insert and update write these same nine names as
// columns.
constexpr const char* CHAMPS[] = {"nom", "nature", "nif", "stat", "telephone", "email", "adresse", "ville", "notes"};

}  // namespace

FormulaireContact lire_formulaire(const Champs& formulaire) {
  FormulaireContact lu{nlohmann::json::object(), {}};
  for (auto champ : CHAMPS) lu.valeurs[champ] = nettoyer(formulaire.get(champ));
  // Anything other than "particulier", an empty value included, becomes "societe".
  lu.valeurs["nature"] = lu.valeurs["nature"] == "particulier" ? "particulier" : "societe";
  // Only the name is required; every other field may stay empty.
  if (lu.valeurs["nom"] == "") lu.erreurs.push_back("Indiquez le nom du contact.");
  return lu;
}

// The text passed is the prefix of the message shown when a listener cannot handle the event.
void prevenir(Requete& rq, const std::string& contact_id) {
  annoncer(rq, "contacts.contact_enregistre", {{"contact_id", contact_id}},
           "Contact enregistré, mais un module n'a pas pu le prendre en compte : ");
}

}  // namespace suite::contacts
