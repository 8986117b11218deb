// L'écran des modules : activer avec les dépendances, désactiver, revenir à l'accueil au besoin.
#include <algorithm>

#include "app/application.hpp"
#include "app/core/administration.hpp"
#include "app/core/securite.hpp"
#include "app/texte.hpp"

namespace suite {

using json = nlohmann::json;

namespace {

std::vector<std::string> titres(const Application& app, const std::vector<std::string>& noms) {
  std::vector<std::string> t;
  // app.module throws out_of_range if a name is not installed.
  for (const auto& n : noms) t.push_back(app.module(n).manifeste.titre);
  return t;
}

json element(Requete& rq, const Module& m) {
  // The reverse dependencies are the installed modules whose depend list names m, whether active
  // or not.
  std::vector<std::string> dependants;
  for (const auto& autre : rq.app.modules()) {
    const auto& d = autre.manifeste.depend;
    if (std::find(d.begin(), d.end(), m.manifeste.nom) != d.end()) dependants.push_back(autre.manifeste.titre);
  }
  auto e = en_json(m.manifeste);
  e["actif"] = est_actif(rq.db(), m.manifeste.nom);
  e["depend_titres"] = joindre(titres(rq.app, m.manifeste.depend), ", ");
  e["requis_par"] = joindre(dependants, ", ");
  return e;
}

void activer_depuis_ecran(Requete& rq, const Module& m) {
  auto avec = activer(rq.app, rq.db(), m.manifeste.nom);
  // activer returns the extra modules it had to activate. Activating crm along with contacts
  // records "crm (+ contacts)".
  auto detail = m.manifeste.nom + (avec.empty() ? "" : " (+ " + joindre(avec, ", ") + ")");
  audit(rq, "activation_module", detail);
  rq.flash("ok", "Module « " + m.manifeste.titre + " » activé" +
                     (avec.empty() ? "." : ", avec " + joindre(avec, ", ") + " dont il a besoin."));
}

void desactiver_depuis_ecran(Requete& rq, const Module& m) {
  desactiver(rq.app, rq.db(), m.manifeste.nom);
  audit(rq, "desactivation_module", m.manifeste.nom);
  rq.flash("ok", "Module « " + m.manifeste.titre + " » désactivé. Ses données sont conservées.");
}

}  // namespace

Reponse modules(Requete& rq) {
  if (rq.methode == "GET") {
    std::vector<json> liste;
    for (const auto& m : rq.app.modules()) liste.push_back(element(rq, m));
    return rq.rendre("core/modules.html", {{"titre", "Modules"}, {"liste", trier_par_titre(std::move(liste))}});
  }
  const auto nom = rq.form.get("nom");
  // An unknown name is ignored and the request still redirects.
  if (rq.app.a_module(nom)) {
    const auto& m = rq.app.module(nom);
    try {
      // Any action other than "activer" deactivates the module.
      if (rq.form.get("action") == "activer") activer_depuis_ecran(rq, m);
      else desactiver_depuis_ecran(rq, m);
    } catch (const ErreurMetier& e) {
      // The rollback undoes a partial activation before the errors are flashed.
      rq.db().rollback();
      for (const auto& message : e.erreurs) rq.flash("erreur", message);
    } catch (const ErreurMigration& e) {
      rq.db().rollback();
      rq.flash("erreur", e.what());
    }
  }
  // retour=accueil sends the user back to the home page the form was posted from.
  return redirection(rq.url_for(rq.form.get("retour") == "accueil" ? "core.accueil" : "core.modules"));
}

}  // namespace suite
