// Ce que le module des contacts offre aux modules qui en dépendent : la lecture du formulaire
// d'un contact et l'annonce d'un contact enregistré.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/modules.hpp"
#include "app/web/formulaire.hpp"
#include "app/web/requete.hpp"

namespace suite::contacts {

Module module();

struct FormulaireContact {
  nlohmann::json valeurs;  // les neuf champs, nettoyés ; `nature` vaut societe ou particulier
  std::vector<std::string> erreurs;
};
FormulaireContact lire_formulaire(const Champs& formulaire);

// Émet contacts.contact_enregistre, après le commit de l'appelant. L'erreur d'un écouteur est
// annulée, journalisée et affichée ; elle ne va pas plus loin, le contact reste enregistré.
void prevenir(Requete& rq, const std::string& contact_id);

}  // namespace suite::contacts
