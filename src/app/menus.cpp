// Ce que l'utilisateur voit des modules : la garde de leurs routes et leurs menus.
#include "app/application.hpp"
#include "app/core/securite.hpp"
#include "app/modules.hpp"

namespace suite {

void garde_module(Requete& rq, const std::string& nom) {
  // Activation is checked first, so an inactive module answers 404 even to users who lack its
  // access permission.
  if (!est_actif(rq.db(), nom)) throw ErreurHttp(404);
  // Without a logged-in user only the activation check applies here.
  if (rq.utilisateur && !a_permission(rq, {acces(rq.app.module(nom).manifeste)})) throw ErreurHttp(403);
}

std::vector<EntreeMenu> menu_visible(const Requete& rq, const Manifeste& manifeste) {
  std::vector<EntreeMenu> visibles;
  for (const auto& e : manifeste.menu)
    if (e.permission.empty() || a_permission(rq, {e.permission})) visibles.push_back(e);
  return visibles;
}

nlohmann::json modules_menu(Requete& rq) {
  std::vector<nlohmann::json> visibles;
  // An anonymous visitor gets an empty array, so the a_modules page variable is false.
  if (!rq.utilisateur) return nlohmann::json::array();
  for (const auto& m : rq.app.modules()) {
    const auto& man = m.manifeste;
    if (!est_actif(rq.db(), man.nom) || !a_permission(rq, {acces(man)})) continue;
    auto entrees = nlohmann::json::array();
    for (const auto& e : menu_visible(rq, man))
      entrees.push_back({{"libelle", e.libelle}, {"url", rq.url_for(e.endpoint)}, {"endpoint", e.endpoint}});
    // A module whose menu entries are all hidden by permissions is left out, even when the user
    // may open it.
    if (entrees.empty()) continue;
    auto copie = en_json(man);
    copie["menu"] = std::move(entrees);
    visibles.push_back(std::move(copie));
  }
  return trier_par_titre(std::move(visibles));
}

std::optional<std::string> entete_module(Requete& rq, const nlohmann::json& variables) {
  // The module name is the endpoint prefix before the first dot: "stock.liste" gives "stock",
  // while an endpoint without a dot gives itself and is rejected.
  const auto nom = rq.endpoint.substr(0, rq.endpoint.find('.'));
  if (nom == rq.endpoint || !rq.app.a_module(nom)) return std::nullopt;
  const auto& fragment = rq.app.module(nom).manifeste.entete;
  if (fragment.empty()) return std::nullopt;
  return rq.app.vues().rendre(fragment, variables);
}

}  // namespace suite
