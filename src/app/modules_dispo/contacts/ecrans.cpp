// La liste des contacts (500 au plus) et la fiche d'un contact.
#include <sqlite3.h>

#include "app/application.hpp"
#include "app/core/securite.hpp"
#include "app/modules_dispo/contacts/contacts.hpp"
#include "app/modules_dispo/contacts/ecrans.hpp"
#include "app/identifiants.hpp"
#include "app/texte.hpp"

namespace suite::contacts {

using json = nlohmann::json;

namespace {

// Compared with the row count in liste to flag a result that may be truncated.
constexpr int LIMITE_LISTE = 500;

// An unknown or empty role adds no filter.
std::vector<json> chercher(Connexion& db, const std::string& role, const std::string& q) {
  std::string sql = "SELECT * FROM contacts WHERE 1";
  Params params;
  if (role == "client") sql += " AND est_client = 1";
  if (role == "fournisseur") sql += " AND est_fournisseur = 1";
  if (!q.empty()) {
    // ?1, the contains pattern, is reused for nom, telephone and email, while nif uses ?2, a
    // prefix match.
    sql += " AND (nom LIKE ?1 OR nif LIKE ?2 OR telephone LIKE ?1 OR email LIKE ?1)";
    params.push_back(motif_contient(q));
    params.push_back(motif_commence(q));
  }
  sql += " ORDER BY actif DESC, nom LIMIT " + std::to_string(LIMITE_LISTE);
  return db.lignes(sql, params);
}

// Checkbox columns become booleans and particulier is added for the template. c is the stored row,
// absent for a new contact.
Reponse formulaire(Requete& rq, const std::optional<json>& c, json f) {
  json contexte = {{"titre", c ? (*c)["nom"].get<std::string>() : "Nouveau contact"},
                   {"f", cases_en_booleens(std::move(f), {"est_client", "est_fournisseur", "actif"})},
                   {"action", rq.cible}};
  contexte["f"]["particulier"] = contexte["f"]["nature"] == "particulier";
  if (c) contexte["c"] = *c;
  return rq.rendre("contacts/fiche.html", contexte);
}

Reponse supprimer(Requete& rq, const json& c) {
  // Refused when the contact is still referenced elsewhere. The user is then sent back to its
  // fiche and nothing is audited.
  if (!supprimer_si_libre(rq.db(), "DELETE FROM contacts WHERE id = ?", {c["id"]})) {
    rq.flash("erreur", "Ce contact est utilisé ailleurs (écritures, commandes...) : désactivez-le plutôt.");
    return redirection(rq.url_for("contacts.fiche", {{"cid", c["id"]}}));
  }
  audit(rq, "suppression_contact", c["nom"].get<std::string>());
  rq.flash("ok", "Contact " + c["nom"].get<std::string>() + " supprimé.");
  return redirection(rq.url_for("contacts.liste"));
}

// Values follow the column order of both statements. Creation puts the new id first; an update
// appends actif and then the id for the WHERE clause. Each path writes its own audit entry and
// returns the contact's id.
std::string enregistrer(Requete& rq, const std::optional<json>& c, const json& v) {
  const auto client = rq.form.coche("est_client") ? 1 : 0;
  const auto fournisseur = rq.form.coche("est_fournisseur") ? 1 : 0;
  Params valeurs = {v["nom"],    v["nature"], v["nif"],   v["stat"],  v["telephone"],
                    v["email"], v["adresse"], v["ville"], v["notes"], client, fournisseur};
  if (!c) {
    const auto id = nouvel_id();
    valeurs.insert(valeurs.begin(), id);
    rq.db().executer("INSERT INTO contacts (id, nom, nature, nif, stat, telephone, email, adresse, ville, notes, "
                     "est_client, est_fournisseur) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     valeurs);
    audit(rq, "creation_contact", v["nom"].get<std::string>());
    return id;
  }
  valeurs.push_back(rq.form.coche("actif") ? 1 : 0);
  valeurs.push_back((*c)["id"]);
  rq.db().executer("UPDATE contacts SET nom = ?, nature = ?, nif = ?, stat = ?, telephone = ?, email = ?, "
                   "adresse = ?, ville = ?, notes = ?, est_client = ?, est_fournisseur = ?, actif = ?, "
                   "modifie_le = datetime('now') WHERE id = ?",
                   valeurs);
  audit(rq, "modif_contact", v["nom"].get<std::string>());
  return (*c)["id"];
}

}  // namespace

Reponse liste(Requete& rq) {
  const auto role = rq.args.get("role");
  const auto q = nettoyer(rq.args.get("q"));
  auto lignes = chercher(rq.db(), role, q);
  for (auto& l : lignes) l["inactif"] = l["actif"] == 0;
  json a = {{"q", q}, {"role", role}, {"client", role == "client"}, {"fournisseur", role == "fournisseur"}};
  const auto nb = lignes.size();
  return rq.rendre("contacts/liste.html", {{"titre", "Contacts"},
                                           {"contacts", std::move(lignes)},
                                           {"a", a},
                                           {"nb", nb},
                                           {"plafond_atteint", nb == LIMITE_LISTE},
                                           {"peut_gerer", a_permission(rq, {"contacts.gerer"})}});
}

// Shared by /nouveau and /<cid>; an unknown cid redirects to the list. A POST either deletes an
// existing contact, or validates, saves and announces through prevenir before redirecting.
Reponse fiche(Requete& rq) {
  std::optional<json> c;
  if (rq.params.count("cid")) {
    c = rq.db().ligne("SELECT * FROM contacts WHERE id = ?", {rq.params.at("cid")});
    if (!c) {
      rq.flash("erreur", "Contact introuvable.");
      return redirection(rq.url_for("contacts.liste"));
    }
  }
  if (rq.methode == "GET")
    return formulaire(rq, c, c ? *c : json{{"nature", "societe"}, {"est_client", true}, {"actif", true}});
  if (c && rq.form.get("action") == "supprimer") return supprimer(rq, *c);
  auto lu = lire_formulaire(rq.form);
  if (!lu.erreurs.empty()) {
    for (const auto& e : lu.erreurs) rq.flash("erreur", e);
    // On error the submitted values are shown again, keeping the three checkbox states.
    return formulaire(rq, c, rq.formulaire_soumis({"est_client", "est_fournisseur", "actif"}));
  }
  const auto id = enregistrer(rq, c, lu.valeurs);
  prevenir(rq, id);
  rq.flash("ok", "Contact " + lu.valeurs["nom"].get<std::string>() + " enregistré.");
  return redirection(rq.url_for("contacts.liste"));
}

}  // namespace suite::contacts
