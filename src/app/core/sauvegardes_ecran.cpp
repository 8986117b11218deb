// Écrans des sauvegardes : liste, sauvegarde immédiate, second dossier, téléchargement,
// restauration confirmée par RESTAURER.
#include <algorithm>

#include "app/application.hpp"
#include "app/core/administration.hpp"
#include "app/core/parametres.hpp"
#include "app/core/sauvegardes.hpp"
#include "app/core/securite.hpp"
#include "app/horloge.hpp"
#include "app/ressources.hpp"
#include "app/texte.hpp"

namespace suite {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string libelle_type(const std::string& nom) {
  // Takes the text before the first underscore, so "avant" covers avant_restauration. An unknown
  // prefix is shown as is; a name without an underscore is shown whole, since substr up to npos
  // keeps everything.
  const auto premier = nom.substr(0, nom.find('_'));
  if (premier == "auto") return "Automatique";
  if (premier == "manuelle") return "Manuelle";
  if (premier == "avant") return "Avant clôture / restauration";
  return premier;
}

// A missing folder gives an empty array. Each entry is a regular .db file, and the list is sorted
// newest modification first. The file clock time is converted to the system clock so heure_locale
// can format it.
json fichiers(const fs::path& dossier) {
  std::vector<std::pair<fs::file_time_type, json>> liste;
  if (fs::is_directory(dossier))
    for (const auto& f : fs::directory_iterator(dossier)) {
      auto nom = f.path().filename().string();
      if (!f.is_regular_file() || !nom.ends_with(".db")) continue;
      auto modifie = std::chrono::file_clock::to_sys(f.last_write_time());
      auto instant = std::chrono::time_point_cast<std::chrono::system_clock::duration>(modifie);
      liste.emplace_back(f.last_write_time(), json{{"nom", nom},
                                                   {"taille", f.file_size()},
                                                   {"date", heure_locale("%Y-%m-%d %H:%M:%S", instant)},
                                                   {"heure", heure_locale("%H:%M", instant)},
                                                   {"type", libelle_type(nom)}});
    }
  std::sort(liste.begin(), liste.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  auto resultat = json::array();
  for (auto& [t, f] : liste) resultat.push_back(std::move(f));
  return resultat;
}

// Le nom de l'adresse réduit à son dernier composant : aucun autre dossier n'est atteignable.
fs::path fichier_demande(Requete& rq) {
  auto nom = fs::path(rq.params.at("nom")).filename().string();
  auto chemin = dossier_sauvegardes(rq.app.config().base) / nom;
  // A bare ".db", a name without that suffix or anything that is not a regular file answers 404.
  // For example, "../x.db" has already been reduced to "x.db" inside the backup folder.
  if (!nom.ends_with(".db") || nom == ".db" || !fs::is_regular_file(chemin)) throw ErreurHttp(404);
  return chemin;
}

// Only ErreurSauvegarde becomes a message; other exceptions propagate. A second-folder warning is
// flashed as an error after the success message.
void sauvegarder_maintenant(Requete& rq) {
  try {
    auto faite = faire_sauvegarde(rq.db(), rq.app.config().base, "manuelle");
    const auto nom = faite.chemin.filename().string();
    audit(rq, "sauvegarde_manuelle", nom);
    rq.flash("ok", "Sauvegarde créée : " + nom);
    if (faite.avertissement) rq.flash("erreur", *faite.avertissement);
  } catch (const ErreurSauvegarde& e) {
    rq.flash("erreur", e.what());
  }
}

// An empty value switches the second copy off. A non-empty value must already be a directory,
// otherwise nothing is stored.
void changer_dossier(Requete& rq) {
  const auto cible = nettoyer(rq.form.get("dossier_copie"));
  if (!cible.empty() && !fs::is_directory(cible)) {
    rq.flash("erreur", "Le dossier " + cible + " n'existe pas.");
    return;
  }
  definir(rq.db(), "dossier_copie", cible);
  audit(rq, "parametre_dossier_copie", cible);
  rq.flash("ok", cible.empty() ? "Copie vers un second dossier désactivée." : "Dossier de copie enregistré.");
}

}  // namespace

Reponse sauvegardes(Requete& rq) {
  // Every POST redirects back to this page; an unknown action just redirects.
  if (rq.methode == "POST") {
    const auto action = rq.form.get("action");
    if (action == "maintenant") sauvegarder_maintenant(rq);
    else if (action == "dossier") changer_dossier(rq);
    return redirection(rq.url_for("core.sauvegardes"));
  }
  const auto& base = rq.app.config().base;
  std::error_code ec;
  // When the base size cannot be read, the error code is set and the page shows 0.
  auto taille = fs::file_size(base, ec);
  auto liste = fichiers(dossier_sauvegardes(base));
  const bool a_fichiers = !liste.empty();
  return rq.rendre("core/sauvegardes.html",
                   {{"titre", "Sauvegardes"},
                    {"fichiers", std::move(liste)},
                    {"a_fichiers", a_fichiers},
                    {"dossier", dossier_sauvegardes(base).string()},
                    {"dossier_copie", parametre(rq.db(), "dossier_copie")},
                    {"avertissement", parametre(rq.db(), "dernier_avertissement")},
                    {"taille_base", ec ? 0 : taille}});
}

// The download is audited before the response is built; the whole file is read into memory.
Reponse sauvegarde_telecharger(Requete& rq) {
  auto chemin = fichier_demande(rq);
  const auto nom = chemin.filename().string();
  audit(rq, "telechargement_sauvegarde", nom);
  return piece_jointe(lire_fichier(chemin), "application/octet-stream", nom);
}

// GET only asks for confirmation. On POST the typed word is checked first, then the file's
// integrity, and nothing is written until both pass.
Reponse sauvegarde_restaurer(Requete& rq) {
  auto chemin = fichier_demande(rq);
  const auto fichier = chemin.filename().string();
  if (rq.methode == "GET")
    return rq.rendre("core/restaurer.html", {{"titre", "Restaurer une sauvegarde"}, {"nom", fichier}});
  if (nettoyer(rq.form.get("confirmation")) != "RESTAURER") {
    rq.flash("erreur", "Tapez RESTAURER en majuscules pour confirmer.");
    return redirection(rq.url_for("core.sauvegarde_restaurer", {{"nom", fichier}}));
  }
  if (!integre(chemin)) {
    rq.flash("erreur", "Cette sauvegarde est endommagée : restauration refusée.");
    return redirection(rq.url_for("core.sauvegardes"));
  }
  // The identifier is read before the restore, and the journal line is inserted directly instead
  // of through audit.
  const auto identifiant = (*rq.utilisateur)["identifiant"];
  auto& db = rq.db();
  // A copy of the current state is taken first; a corrupt one throws ErreurSauvegarde and nothing
  // is restored.
  auto avant = faire_sauvegarde(db, rq.app.config().base, "avant_restauration");
  if (avant.avertissement) rq.flash("erreur", *avant.avertissement);
  const auto nom_avant = avant.chemin.filename().string();
  restaurer_depuis(db, chemin);
  // Migrations run on the restored content, core first and then the active modules, before the
  // journal line and the commit.
  migrer(db, "core", DossierEmbarque{"core"});
  migrer_actifs(rq.app, db);
  db.executer("INSERT INTO journal_audit (utilisateur, action, detail) VALUES (?, 'restauration', ?)",
              {identifiant, fichier + " (état précédent : " + nom_avant + ")"});
  db.commit();
  // Pending messages are taken out before the session is emptied and are put back afterwards, so
  // warnings such as the safety copy's survive the forced logout.
  auto messages = rq.prendre_messages();
  rq.session = json::object();
  for (const auto& m : messages) rq.flash(m["categorie"], m["texte"]);
  rq.flash("ok", "Base restaurée depuis " + fichier + ". L'état précédent est conservé dans " + nom_avant +
                     ". Reconnectez-vous.");
  return redirection(rq.url_for("core.connexion"));
}

}  // namespace suite
