// Routes du noyau, fichiers statiques servis depuis la mémoire, variables de page.
#include "app/core/core.hpp"

#include "app/application.hpp"
#include "app/core/administration.hpp"
#include "app/core/connexion.hpp"
#include "app/core/securite.hpp"

namespace suite {

using json = nlohmann::json;

namespace {

struct EntreeParametres {
  const char* libelle;
  const char* endpoint;
  bool admin_seulement;
};

// PARAMETRES : le menu des paramètres du noyau, dans cet ordre.
constexpr EntreeParametres PARAMETRES[] = {
    {"Société", "core.societe", false},
    {"Utilisateurs", "core.utilisateurs", true},
    {"Rôles", "core.roles_liste", true},
    {"Modules", "core.modules", true},
    {"Sauvegardes", "core.sauvegardes", true},
};

// Une adresse versionnée est immuable : le navigateur la garde un an. Sans version, il
// revalide par l'ETag.
Reponse servir_statique(Requete& rq) {
  // "fichier" comes from the <fichier> segment of the route; an unknown name answers 404.
  auto fichier = rq.app.vues().statique(rq.params.at("fichier"));
  if (!fichier) throw ErreurHttp(404);
  Reponse r;
  r.type = fichier->type;
  const auto etag = "\"" + fichier->empreinte + "\"";
  r.ajouter_entete("ETag", etag);
  // Only a "v" equal to the file's current hash gets the one-year immutable cache; a stale or
  // missing v gets no-cache.
  r.ajouter_entete("Cache-Control", rq.args.get("v") == fichier->empreinte
                                        ? "public, max-age=31536000, immutable"
                                        : "no-cache");
  // The comparison is an exact string match with the quoted hash, so only the tag sent earlier
  // yields a 304 with no body.
  if (auto deja = entete(rq.entetes, "If-None-Match"); deja && *deja == etag) {
    r.statut = 304;
    return r;
  }
  r.corps = std::string(fichier->contenu);
  return r;
}

json liste_roles(Requete& rq) {
  json liste = json::array();
  // Without a user, the role query is skipped.
  if (!rq.utilisateur) return liste;
  for (const auto& [code, libelle] : roles(rq.db())) liste.push_back({{"code", code}, {"libelle", libelle}});
  return liste;
}

}  // namespace

void enregistrer_noyau(Application& app) {
  // Le point d'entrée des fichiers statiques s'appelle « static », sans nom de groupe.
  Groupe(app.routeur(), "", "", "").route("GET", "/static/<fichier>", "static", servir_statique);
  // One admin guard is built once and shared by the admin routes.
  const auto admin = role_requis({ADMIN});
  // Endpoints get the "core." prefix. "utilisateur" and "role_form" each name two paths, the
  // creation address and the address with a parameter.
  Groupe(app.routeur(), "core", "", "")
      .route("GET,POST", "/installation", "installation", installation)
      .route("GET,POST", "/connexion", "connexion", connexion)
      .route("POST", "/deconnexion", "deconnexion", deconnexion, login_requis())
      .route("GET", "/", "accueil", accueil, login_requis())
      .route("GET,POST", "/societe", "societe", societe, login_requis())
      .route("GET", "/utilisateurs", "utilisateurs", utilisateurs, admin)
      .route("GET,POST", "/utilisateurs/nouveau", "utilisateur", utilisateur, admin)
      .route("GET,POST", "/utilisateurs/<uid>", "utilisateur", utilisateur, admin)
      .route("GET", "/roles", "roles_liste", roles_liste, admin)
      .route("GET,POST", "/roles/nouveau", "role_form", role_form, admin)
      .route("GET,POST", "/roles/<code>", "role_form", role_form, admin)
      .route("GET,POST", "/modules", "modules", modules, admin)
      .route("GET,POST", "/sauvegardes", "sauvegardes", sauvegardes, admin)
      .route("GET", "/sauvegardes/<nom>/telecharger", "sauvegarde_telecharger", sauvegarde_telecharger, admin)
      .route("GET,POST", "/sauvegardes/<nom>/restaurer", "sauvegarde_restaurer", sauvegarde_restaurer, admin);
}

json app_parametres(Requete& rq) {
  json menu = json::array();
  for (const auto& e : PARAMETRES)
    if (!e.admin_seulement || est_admin(rq))
      menu.push_back({{"libelle", e.libelle}, {"url", rq.url_for(e.endpoint)}});
  return {{"nom", "core"}, {"titre", "Paramètres"}, {"icone", "settings"}, {"couleur", "#4b5563"},
          {"menu", menu}};
}

json variables_noyau(Requete& rq) {
  const auto& vues = rq.app.vues();
  // This is built for each rendered page through variables_page. Before installation "societe" is
  // null, because no row with id 1 exists yet.
  json v = {
      {"csrf", jeton_csrf(rq)},
      {"est_admin", est_admin(rq)},
      {"utilisateur", rq.utilisateur ? *rq.utilisateur : json()},
      {"ROLES", liste_roles(rq)},
      {"societe", rq.db().ligne("SELECT * FROM societe WHERE id = 1").value_or(json())},
      {"modules_menu", json::array()},
      {"statique",
       {{"style", vues.url_statique("style.css")},
        {"modal", vues.url_statique("modal.js")},
        {"icones", vues.url_statique("icones.svg")}}},
      {"messages", rq.prendre_messages()},
  };
  // The settings menu is added only for a logged-in user.
  if (rq.utilisateur) v["parametres"] = app_parametres(rq);
  return v;
}

}  // namespace suite
