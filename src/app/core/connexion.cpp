// Installation (une seule fois), connexion avec verrou après échecs répétés, déconnexion, accueil.
#include "app/core/connexion.hpp"

#include <fmt/core.h>


#include "app/application.hpp"
#include "app/core/securite.hpp"
#include "app/identifiants.hpp"
#include "app/texte.hpp"

namespace suite {

using json = nlohmann::json;

namespace {

// The query yields null only when the table has no row, which is the "not installed" state.
bool aucun_utilisateur(Connexion& db) { return db.valeur("SELECT 1 FROM utilisateurs LIMIT 1").is_null(); }

// Every check runs, so the user sees all problems at once. The length is counted in UTF-8
// characters: eight "é" are 16 bytes but count as 8 against MDP_MIN.
std::vector<std::string> erreurs_installation(const Requete& rq) {
  std::vector<std::string> erreurs;
  if (nettoyer(rq.form.get("raison_sociale")).empty()) erreurs.push_back("Indiquez la raison sociale.");
  if (nettoyer(rq.form.get("identifiant")).empty())
    erreurs.push_back("Choisissez un identifiant administrateur.");
  if (longueur_utf8(rq.form.get("mdp")) < MDP_MIN) erreurs.push_back(message_mdp_court());
  if (rq.form.get("mdp") != rq.form.get("mdp2"))
    erreurs.push_back("Les deux mots de passe ne correspondent pas.");
  return erreurs;
}

void creer_societe_et_admin(Requete& rq) {
  auto identifiant = nettoyer(rq.form.get("identifiant"));
  auto nom = nettoyer(rq.form.get("nom_complet"));
  auto empreinte = hacher_mot_de_passe(rq.form.get("mdp"));  // avant de prendre le verrou d'écriture
  auto& db = rq.db();
  db.executer("INSERT INTO societe (id, raison_sociale, nif, stat) VALUES (1, ?, ?, ?)",
              {nettoyer(rq.form.get("raison_sociale")), nettoyer(rq.form.get("nif")),
               nettoyer(rq.form.get("stat"))});
  // When the full name is left empty, the identifier is used in its place.
  db.executer("INSERT INTO utilisateurs (id, identifiant, nom_complet, mot_de_passe, role) "
              "VALUES (?, ?, ?, ?, ?)",
              {nouvel_id(), identifiant, nom.empty() ? identifiant : nom, empreinte, ADMIN});
  // The single commit makes the company and the admin user appear together.
  db.commit();
}

Reponse page_connexion(Requete& rq) {
  // Posting back to rq.cible keeps any ?suivant= from the original address.
  return rq.rendre("core/connexion.html", {{"titre", "Connexion"}, {"action", rq.cible}});
}

bool bloque(Connexion& db, const std::string& identifiant) {
  // This counts failed logins for the identifier over the last BLOCAGE_MINUTES, comparing
  // case-insensitively. The modifier passed to datetime is "-15 minutes".
  auto echecs = db.valeur(
      "SELECT count(*) FROM journal_audit WHERE action = 'echec_connexion' "
      "AND lower(detail) = lower(?) AND horodatage > datetime('now', ?)",
      {identifiant, fmt::format("-{} minutes", BLOCAGE_MINUTES)});
  // Blocking starts at the fifth failure within the window, ECHECS_MAX being 5.
  return echecs.get<int>() >= ECHECS_MAX;
}

void ouvrir_session(Requete& rq, json utilisateur) {
  // The session is replaced entirely, so keys set before login are dropped. _permanente makes each
  // later page request renew the cookie.
  rq.session = json::object();
  rq.session["_permanente"] = true;
  rq.session["uid"] = utilisateur["id"];
  rq.db().executer("UPDATE utilisateurs SET derniere_cnx = datetime('now') WHERE id = ?", {utilisateur["id"]});
  rq.db().commit();
  // The row is moved only after its id has been used for the update.
  rq.utilisateur = std::move(utilisateur);
}

json disponibles(Requete& rq) {
  // Non-admins get an empty list. For each inactive module, "avec" lists the titles of its
  // dependencies that are also inactive. rq.app.module(d) throws out_of_range if a dependency is
  // not installed.
  if (!est_admin(rq)) return json::array();
  std::vector<json> inactifs;
  for (const auto& m : rq.app.modules()) {
    if (est_actif(rq.db(), m.manifeste.nom)) continue;
    std::vector<std::string> avec;
    for (const auto& d : m.manifeste.depend)
      if (!est_actif(rq.db(), d)) avec.push_back(rq.app.module(d).manifeste.titre);
    auto copie = en_json(m.manifeste);
    copie["avec"] = avec;
    copie["avec_texte"] = joindre(avec, ", ");
    inactifs.push_back(std::move(copie));
  }
  return trier_par_titre(std::move(inactifs));
}

}  // namespace

std::string message_mdp_court() {
  return "Le mot de passe doit contenir au moins " + std::to_string(MDP_MIN) + " caractères.";
}

bool suivant_sur(const std::string& suivant) {
  // "/" and "/contacts" pass. "", "contacts", "//hote" and "/\hote" are refused.
  return !suivant.empty() && suivant[0] == '/' &&
         (suivant.size() == 1 || (suivant[1] != '/' && suivant[1] != '\\'));
}

std::optional<Reponse> redirection_installation(Requete& rq) {
  // The installation page itself and the static files are exempt, so the form and its styles can
  // load.
  if (rq.endpoint == "core.installation" || rq.endpoint == "static") return std::nullopt;
  if (!aucun_utilisateur(rq.db())) return std::nullopt;
  return redirection(rq.url_for("core.installation"));
}

Reponse installation(Requete& rq) {
  // Once any user exists, this route only redirects to login, so installation cannot run twice.
  if (!aucun_utilisateur(rq.db())) return redirection(rq.url_for("core.connexion"));
  json contexte = {{"titre", "Installation"}, {"f", json::object()}};
  if (rq.methode == "GET") return rq.rendre("core/installation.html", contexte);
  if (auto erreurs = erreurs_installation(rq); !erreurs.empty()) {
    for (const auto& e : erreurs) rq.flash("erreur", e);
    // The form is rendered again with the submitted values and the flashed errors.
    contexte["f"] = rq.formulaire_soumis();
    return rq.rendre("core/installation.html", contexte);
  }
  creer_societe_et_admin(rq);
  audit(rq, "installation", nettoyer(rq.form.get("raison_sociale")));
  // La comptabilité n'est activée que si cet exécutable la livre.
  if (rq.app.a_module("comptabilite")) activer(rq.app, rq.db(), "comptabilite");
  rq.flash("ok", "Installation terminée. Connectez-vous avec votre compte administrateur.");
  return redirection(rq.url_for("core.connexion"));
}

Reponse connexion(Requete& rq) {
  if (rq.methode == "GET") return page_connexion(rq);
  const auto ident = nettoyer(rq.form.get("identifiant"));
  // The block check comes before the user lookup, so even the right password is refused while
  // blocked.
  if (bloque(rq.db(), ident)) {
    rq.flash("erreur", "Trop d'essais pour cet identifiant : réessayez dans " +
                           std::to_string(BLOCAGE_MINUTES) + " minutes.");
    return page_connexion(rq);
  }
  auto utilisateur = rq.db().ligne("SELECT * FROM utilisateurs WHERE identifiant = ? AND actif = 1", {ident});
  // An unknown identifier, an inactive account and a wrong password all take the same path and get
  // the same message.
  if (utilisateur && verifier_mot_de_passe((*utilisateur)["mot_de_passe"], rq.form.get("mdp"))) {
    ouvrir_session(rq, std::move(*utilisateur));
    audit(rq, "connexion");
    auto suivant = rq.args.get("suivant");
    return redirection(suivant_sur(suivant) ? suivant : rq.url_for("core.accueil"));
  }
  // The identifier is stored as the detail, which is the value bloque counts later.
  audit(rq, "echec_connexion", ident);
  rq.flash("erreur", "Identifiant ou mot de passe incorrect.");
  return page_connexion(rq);
}

Reponse deconnexion(Requete& rq) {
  audit(rq, "deconnexion");
  // Emptying the session makes ecrire_cookie_session send an expired cookie.
  rq.session = json::object();
  return redirection(rq.url_for("core.connexion"));
}

Reponse accueil(Requete& rq) {
  auto liste = disponibles(rq);
  const bool a_disponibles = !liste.empty();
  return rq.rendre("core/accueil.html",
                   {{"titre", "Accueil"}, {"disponibles", std::move(liste)}, {"a_disponibles", a_disponibles}});
}

}  // namespace suite
