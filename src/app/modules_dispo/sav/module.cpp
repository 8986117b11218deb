// Manifeste et route du service après-vente.
#include "app/modules_dispo/sav/module.hpp"

#include "app/application.hpp"
#include "app/core/securite.hpp"

namespace suite::sav {

namespace {

// L'origine seule (schéma et hôte) : c'est ce que la politique de contenu autorise à encadrer.
std::string origine(std::string_view url) {
  auto debut = url.find("://");
  auto fin = url.find('/', debut + 3);
  return std::string(url.substr(0, fin));
}

// Open to any logged-in user; the template only receives the hosted application's URL to show.
Reponse accueil(Requete& rq) { return rq.rendre("sav/accueil.html", {{"titre", "Service après-vente"}, {"url", URL_QUORVEL}}); }

void charger(Application& app, Groupe& routes) {
  // The origin is allowed for framing when the module loads, before its single route is added, so
  // the page can embed the hosted application.
  app.autoriser_cadre(origine(URL_QUORVEL));
  routes.route("GET", "/", "accueil", accueil, login_requis());
}

}  // namespace

// One permission and one menu entry. charger adds nothing but the framing rule and the route.
Module module() {
  return {.manifeste = {.nom = "sav",
                        .titre = "Service après-vente",
                        .version = "1.0.0",
                        .icone = "headset",
                        .couleur = "#4a4a9c",
                        .description = "Suivi des interventions après-vente (Quorvel) — nécessite "
                                       "une connexion Internet",
                        .permissions = {{"sav.acces", "Ouvrir le service après-vente"}},
                        .menu = {{"Service après-vente", "sav.accueil"}}},
          .charger = charger};
}

}  // namespace suite::sav
