// Le groupe de routes du noyau (à la racine) et les variables que reçoit toute page.
#pragma once
#include <nlohmann/json.hpp>

#include "app/web/requete.hpp"

namespace suite {

class Application;

void enregistrer_noyau(Application& app);
nlohmann::json variables_noyau(Requete& rq);
// Le menu des paramètres, sous la forme d'un manifeste de module.
nlohmann::json app_parametres(Requete& rq);

}  // namespace suite
