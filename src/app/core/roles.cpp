// Les rôles et leurs permissions, regroupées par module actif. Les permissions des modules
// inactifs ne sont ni montrées ni perdues : elles réapparaissent à la réactivation.
#include <sqlite3.h>

#include <regex>
#include <set>

#include "app/application.hpp"
#include "app/core/administration.hpp"
#include "app/core/securite.hpp"
#include "app/texte.hpp"

namespace suite {

using json = nlohmann::json;

namespace {

// Collects the code of every permission declared by any manifest that permissions_declarees
// returns. enregistrer_permissions treats this set as the permissions this screen owns, so a right
// outside it survives a save untouched.
std::set<std::string> connues(Requete& rq) {
  std::set<std::string> permissions;
  for (const auto& [manifeste, liste] : permissions_declarees(rq.app, rq.db()))
    for (const auto& [p, libelle] : liste) permissions.insert(p);
  return permissions;
}

// Builds one group per manifest with its title, its colour and its permissions, each flagged as
// ticked when it is in `cochees`. A ticked code that no manifest declares gets no entry here.
json declarees(Requete& rq, const std::set<std::string>& cochees) {
  auto groupes = json::array();
  for (const auto& [manifeste, liste] : permissions_declarees(rq.app, rq.db())) {
    auto permissions = json::array();
    for (const auto& [p, libelle] : liste)
      permissions.push_back({{"code", p}, {"libelle", libelle}, {"cochee", cochees.count(p) > 0}});
    groupes.push_back({{"titre", manifeste->titre}, {"couleur", manifeste->couleur}, {"permissions", permissions}});
  }
  return groupes;
}

// Without a role row the title reads "Nouveau rôle" and no "r" key is set, which lets the template
// tell creation from editing. `cochees` is passed twice: as flags inside the groups and as a plain
// sorted list.
Reponse formulaire(Requete& rq, const std::optional<json>& r, json f, const std::set<std::string>& cochees) {
  json contexte = {{"titre", r ? "Rôle " + (*r)["libelle"].get<std::string>() : "Nouveau rôle"},
                   {"f", std::move(f)},
                   {"declarees", declarees(rq, cochees)},
                   {"cochees", std::vector<std::string>(cochees.begin(), cochees.end())},
                   {"action", rq.cible}};
  if (r) contexte["r"] = *r;
  return rq.rendre("core/role_form.html", contexte);
}

// Reads the stored permissions of the role, including codes no longer declared, so the edit form
// starts from what the table holds.
std::set<std::string> permissions_du_role(Connexion& db, const std::string& code) {
  std::set<std::string> p;
  for (const auto& l : db.lignes("SELECT permission FROM role_permissions WHERE role = ?", {code}))
    p.insert(l["permission"].get<std::string>());
  return p;
}

// Accepts 2 to 30 lowercase ASCII letters, digits or underscores. The second test refuses a code
// made only of underscores: "__" matches the pattern but is rejected, while "a_" passes.
bool code_valide(const std::string& code) {
  static const std::regex forme("^[a-z0-9_]{2,30}$");
  return std::regex_match(code, forme) && code.find_first_not_of('_') != std::string::npos;
}

// The SELECT 1 ... LIMIT 1 is null only when no user holds the role; otherwise deletion is refused
// and the user is sent back to the role form. The delete is committed before audit, which commits
// its own line separately.
Reponse supprimer(Requete& rq, const json& r) {
  const auto code = r["code"].get<std::string>();
  if (!rq.db().valeur("SELECT 1 FROM utilisateurs WHERE role = ? LIMIT 1", {code}).is_null()) {
    rq.flash("erreur", "Des utilisateurs ont ce rôle : attribuez-leur-en un autre d'abord.");
    return redirection(rq.url_for("core.role_form", {{"code", code}}));
  }
  rq.db().executer("DELETE FROM roles WHERE code = ?", {code});
  rq.db().commit();
  audit(rq, "suppression_role", code);
  rq.flash("ok", "Rôle « " + r["libelle"].get<std::string>() + " » supprimé.");
  return redirection(rq.url_for("core.roles_liste"));
}

// Les permissions connues du rôle sont remplacées par celles cochées ; les autres restent.
void enregistrer_permissions(Requete& rq, const std::string& code, const std::set<std::string>& cochees,
                             const std::set<std::string>& permises) {
  // Every known permission is deleted first and only the ticked ones are inserted again, so
  // unticking removes a right while codes outside `permises` are never touched. INSERT OR IGNORE
  // keeps a duplicate from failing, and a ticked code outside `permises` is dropped.
  for (const auto& p : permises)
    rq.db().executer("DELETE FROM role_permissions WHERE role = ? AND permission = ?", {code, p});
  for (const auto& p : cochees)
    if (permises.count(p))
      rq.db().executer("INSERT OR IGNORE INTO role_permissions (role, permission) VALUES (?, ?)", {code, p});
}

// For an existing role the code comes from the stored row and cannot change. Only a new role reads
// the submitted code in lowercase, and only then is its form checked.
Reponse enregistrer(Requete& rq, const std::optional<json>& r) {
  const auto code = r ? (*r)["code"].get<std::string>() : minuscules(nettoyer(rq.form.get("code")));
  const auto libelle = nettoyer(rq.form.get("libelle"));
  auto coches = rq.form.getlist("permission");
  std::set<std::string> cochees(coches.begin(), coches.end());
  std::vector<std::string> erreurs;
  if (!r && !code_valide(code))
    erreurs.push_back("Le code doit contenir 2 à 30 lettres minuscules, chiffres ou _ (ex. serveur).");
  if (libelle.empty()) erreurs.push_back("Indiquez un libellé.");
  if (!erreurs.empty()) {
    for (const auto& e : erreurs) rq.flash("erreur", e);
    return formulaire(rq, r, rq.formulaire_soumis(), cochees);
  }
  try {
    if (r) rq.db().executer("UPDATE roles SET libelle = ? WHERE code = ?", {libelle, code});
    else rq.db().executer("INSERT INTO roles (code, libelle) VALUES (?, ?)", {code, libelle});
  } catch (const SQLite::Exception& e) {
    // A primary-key clash means the code is taken: the write is rolled back and the form is shown
    // again with the submitted values. Any other SQLite error propagates.
    if (!est_violation(e, SQLITE_CONSTRAINT_PRIMARYKEY)) throw;
    rq.db().rollback();
    rq.flash("erreur", "Le rôle " + code + " existe déjà.");
    return formulaire(rq, r, rq.formulaire_soumis(), cochees);
  }
  // The permissions go into the same implicit transaction as the role row, and audit commits both
  // together.
  enregistrer_permissions(rq, code, cochees, connues(rq));
  audit(rq, r ? "modif_role" : "creation_role", code);
  rq.flash("ok", "Rôle « " + libelle + " » enregistré.");
  return redirection(rq.url_for("core.roles_liste"));
}

}  // namespace

// Counts users and stored permissions per role with correlated subqueries, system roles first
// (systeme DESC) and then by label. est_systeme turns the stored integer into a boolean for the
// template.
Reponse roles_liste(Requete& rq) {
  auto liste = rq.db().lignes(
      "SELECT r.code, r.libelle, r.systeme, "
      "(SELECT count(*) FROM utilisateurs u WHERE u.role = r.code) AS nb_utilisateurs, "
      "(SELECT count(*) FROM role_permissions p WHERE p.role = r.code) AS nb_permissions "
      "FROM roles r ORDER BY r.systeme DESC, r.libelle");
  for (auto& l : liste) l["est_systeme"] = l["systeme"] == 1;
  return rq.rendre("core/roles.html", {{"titre", "Rôles"}, {"liste", liste}});
}

// Serves creation when there is no "code" parameter, and editing otherwise. An unknown code or the
// system role redirects to the list before the form is read.
Reponse role_form(Requete& rq) {
  std::optional<json> r;
  if (rq.params.count("code")) {
    r = rq.db().ligne("SELECT code, libelle, systeme FROM roles WHERE code = ?", {rq.params.at("code")});
    if (!r) {
      rq.flash("erreur", "Rôle introuvable.");
      return redirection(rq.url_for("core.roles_liste"));
    }
    if ((*r)["systeme"] == 1) {
      rq.flash("erreur", "Le rôle administrateur a tous les droits : il ne se modifie pas.");
      return redirection(rq.url_for("core.roles_liste"));
    }
  }
  // GET shows the stored row and its stored permissions. A POST with action "supprimer" deletes,
  // but only for an existing role; any other POST saves.
  if (rq.methode == "GET")
    return formulaire(rq, r, r ? *r : json::object(),
                      r ? permissions_du_role(rq.db(), (*r)["code"]) : std::set<std::string>{});
  if (r && rq.form.get("action") == "supprimer") return supprimer(rq, *r);
  return enregistrer(rq, r);
}

}  // namespace suite
