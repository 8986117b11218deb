// Les utilisateurs : création, modification, désactivation ; jamais de suppression, et personne
// ne se retire à lui-même les droits d'administrateur.
#include <sqlite3.h>

#include "app/application.hpp"
#include "app/core/administration.hpp"
#include "app/core/connexion.hpp"
#include "app/core/securite.hpp"
#include "app/identifiants.hpp"
#include "app/texte.hpp"

namespace suite {

using json = nlohmann::json;

namespace {

// Marks the chosen role so the selection list keeps it when the form is shown again.
json choix_roles(Connexion& db, const std::string& choisi) {
  auto liste = json::array();
  for (const auto& [code, libelle] : roles(db))
    liste.push_back({{"code", code}, {"libelle", libelle}, {"choisi", code == choisi}});
  return liste;
}

Reponse formulaire(Requete& rq, const std::optional<json>& u, json f) {
  json contexte = {{"titre", u ? "Utilisateur " + (*u)["identifiant"].get<std::string>() : "Nouvel utilisateur"},
                   {"f", f},
                   {"roles_choix", choix_roles(rq.db(), f.value("role", ""))},
                   {"action", rq.cible}};
  if (u) contexte["u"] = *u;
  return rq.rendre("core/utilisateur_form.html", contexte);
}

std::vector<std::string> verifier(Requete& rq, const std::optional<json>& u) {
  std::vector<std::string> erreurs;
  const auto role = rq.form.get("role");
  // The role must exist in the roles table.
  if (rq.db().valeur("SELECT 1 FROM roles WHERE code = ?", {role}).is_null()) erreurs.push_back("Rôle invalide.");
  if (nettoyer(rq.form.get("nom_complet")).empty()) erreurs.push_back("Indiquez le nom complet.");
  if (!u && nettoyer(rq.form.get("identifiant")).empty()) erreurs.push_back("Indiquez un identifiant.");
  const auto mdp = rq.form.get("mdp");
  // A password is required on creation. On edit an empty one keeps the current password, and only
  // a non-empty one is checked against MDP_MIN through longueur_utf8.
  if ((!u || !mdp.empty()) && longueur_utf8(mdp) < MDP_MIN) erreurs.push_back(message_mdp_court());
  const bool soi_meme = u && (*u)["id"] == (*rq.utilisateur)["id"];
  // Editing one's own account must keep the ADMIN role and the active box ticked.
  if (soi_meme && (role != ADMIN || !rq.form.coche("actif")))
    erreurs.push_back("Vous ne pouvez pas retirer vos propres droits administrateur.");
  return erreurs;
}

// Renvoie faux si l'identifiant est déjà pris.
bool creer(Requete& rq) {
  // The password is hashed before the insert. A unique violation, meaning the identifier is taken,
  // rolls back and returns false; any other error propagates.
  const auto identifiant = nettoyer(rq.form.get("identifiant"));
  auto empreinte = hacher_mot_de_passe(rq.form.get("mdp"));
  try {
    rq.db().executer(
        "INSERT INTO utilisateurs (id, identifiant, nom_complet, mot_de_passe, role) VALUES (?, ?, ?, ?, ?)",
        {nouvel_id(), identifiant, nettoyer(rq.form.get("nom_complet")), empreinte, rq.form.get("role")});
  } catch (const SQLite::Exception& e) {
    if (!est_violation(e, SQLITE_CONSTRAINT_UNIQUE)) throw;
    rq.db().rollback();
    return false;
  }
  audit(rq, "creation_utilisateur", identifiant);
  return true;
}

void modifier(Requete& rq, const json& u) {
  auto& db = rq.db();
  const auto mdp = rq.form.get("mdp");
  // A null hash makes coalesce keep the stored password.
  auto empreinte = mdp.empty() ? json() : json(hacher_mot_de_passe(mdp));
  db.executer("UPDATE utilisateurs SET nom_complet = ?, role = ?, actif = ?, "
              "mot_de_passe = coalesce(?, mot_de_passe) WHERE id = ?",
              {nettoyer(rq.form.get("nom_complet")), rq.form.get("role"), rq.form.coche("actif") ? 1 : 0,
               empreinte, u["id"]});
  audit(rq, "modif_utilisateur", u["identifiant"].get<std::string>());
}

}  // namespace

Reponse utilisateurs(Requete& rq) {
  // Active users come first, then by name. The LEFT JOIN keeps a user whose role code has no row
  // in roles, with a null label.
  auto liste = rq.db().lignes(
      "SELECT u.id, u.identifiant, u.nom_complet, u.role, u.actif, u.derniere_cnx, r.libelle AS role_libelle "
      "FROM utilisateurs u LEFT JOIN roles r ON r.code = u.role ORDER BY u.actif DESC, u.nom_complet");
  for (auto& l : liste) l["inactif"] = l["actif"] == 0;
  return rq.rendre("core/utilisateurs.html", {{"titre", "Utilisateurs"}, {"utilisateurs", liste}});
}

Reponse utilisateur(Requete& rq) {
  std::optional<json> u;
  if (rq.params.count("uid")) {
    u = rq.db().ligne("SELECT id, identifiant, nom_complet, role, actif FROM utilisateurs WHERE id = ?",
                      {rq.params.at("uid")});
    if (!u) {
      rq.flash("erreur", "Utilisateur introuvable.");
      return redirection(rq.url_for("core.utilisateurs"));
    }
  }
  if (rq.methode == "GET") {
    // A new user starts with an empty role and the active box ticked; an existing one starts from
    // its stored row.
    json f = u ? *u : json{{"role", ""}};
    f["actif"] = !u || (*u)["actif"] == 1;
    return formulaire(rq, u, f);
  }
  auto f = rq.formulaire_soumis({"actif"});
  // On validation errors the form is shown again with the submitted values instead of redirecting.
  if (auto erreurs = verifier(rq, u); !erreurs.empty()) {
    for (const auto& e : erreurs) rq.flash("erreur", e);
    return formulaire(rq, u, f);
  }
  if (u) {
    modifier(rq, *u);
  } else if (!creer(rq)) {
    rq.flash("erreur", "Cet identifiant existe déjà.");
    return formulaire(rq, u, f);
  }
  rq.flash("ok", "Utilisateur enregistré.");
  return redirection(rq.url_for("core.utilisateurs"));
}

}  // namespace suite
