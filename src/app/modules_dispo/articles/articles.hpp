// Ce que le catalogue offre aux modules qui en dépendent : la règle de prix hors taxe.
#pragma once
#include <cstdint>
#include <string>

#include "app/db.hpp"
#include "app/modules.hpp"

namespace suite::articles {

Module module();

// Prix HT d'un prix TTC : prix × 100 / (100 + taux), arrondi à l'entier le plus proche, une
// moitié exacte allant au voisin pair ; la TVA est la différence. Calcul en entiers.
int64_t prix_ht(int64_t prix_ttc, int64_t taux_tva);
// « A » suivi du plus grand numéro des codes A<chiffre>… plus un, sur au moins 4 chiffres.
std::string prochain_code(Connexion& db);

}  // namespace suite::articles
