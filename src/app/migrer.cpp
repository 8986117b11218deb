// Application des migrations numérotées d'un propriétaire (le noyau ou un module).
#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "app/db.hpp"
#include "app/ressources.hpp"

namespace suite {
namespace fs = std::filesystem;

namespace {

struct FichierMigration {
  std::string nom;
  std::string texte;
};

// Files come in listing order; migrer sorts them afterwards. Names lose the owner prefix, e.g.
// "migrations/stock/001_init.sql" becomes "001_init.sql".
std::vector<FichierMigration> fichiers(const Dossier& dossier) {
  std::vector<FichierMigration> liste;
  if (auto embarque = std::get_if<DossierEmbarque>(&dossier)) {
    auto prefixe = "migrations/" + embarque->proprietaire + "/";
    for (const auto& r : ressources_sous(prefixe))
      if (r.nom.ends_with(".sql"))
        liste.push_back({std::string(r.nom.substr(prefixe.size())), std::string(r.contenu)});
    return liste;
  }
  auto dossier_sql = std::get<fs::path>(dossier) / "migrations";
  // A module without a migrations directory simply has nothing to apply.
  if (!fs::is_directory(dossier_sql)) return liste;
  for (const auto& e : fs::directory_iterator(dossier_sql))
    if (e.is_regular_file() && e.path().extension() == ".sql")
      liste.push_back({e.path().filename().string(), lire_fichier(e.path())});
  return liste;
}

std::string echec(const std::string& module, const std::string& fichier, const std::string& e) {
  return "Migration " + module + "/" + fichier + " impossible : " + e;
}

// Les chiffres avant le premier « _ » ; un nom qui n'en a pas ne peut pas être ordonné.
long long version(const std::string& module, const std::string& nom) {
  // For "012_ajout.sql" the digits "012" give version 12; "init.sql" has no underscore and
  // "_x.sql" has no digits, so both throw.
  auto souligne = nom.find('_');
  bool chiffres = souligne != std::string::npos && souligne > 0 &&
                  std::all_of(nom.begin(), nom.begin() + static_cast<long>(souligne), ::isdigit);
  // Capping the prefix at 15 digits keeps stoll within long long.
  if (!chiffres || souligne > 15)
    throw ErreurMigration(echec(module, nom, "le nom doit commencer par un numéro suivi de « _ »"));
  return std::stoll(nom.substr(0, souligne));
}

void appliquer(Connexion& db, const std::string& module, long long v, const FichierMigration& f) {
  // Closing any open transaction first lets the script's own BEGIN start a fresh one.
  db.commit();
  try {
    // The script opens the transaction, so its statements and the schema_migrations row below
    // share it; the trailing ";" ends a last statement written without one.
    db.executer_script("BEGIN;\n" + f.texte + "\n;");
    db.executer("INSERT INTO schema_migrations (module, version) VALUES (?, ?)", {module, v});
    db.commit();
  } catch (const std::exception& e) {
    // The rollback removes both the partial script and the record, so the file is attempted again
    // on the next migration run.
    db.rollback();
    throw ErreurMigration(echec(module, f.nom, e.what()));
  }
}

}  // namespace

void migrer(Connexion& db, const std::string& module, const Dossier& dossier) {
  // The table is created outside any pending transaction, so the commit comes first.
  db.commit();
  db.executer_script(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " module TEXT NOT NULL, version INTEGER NOT NULL,"
      " applique_le TEXT NOT NULL DEFAULT (datetime('now')),"
      " PRIMARY KEY (module, version))");
  std::vector<std::pair<long long, FichierMigration>> a_faire;
  // Every name is checked before any file runs, so one badly named file blocks all migrations of
  // this owner.
  for (auto& f : fichiers(dossier)) a_faire.emplace_back(version(module, f.nom), std::move(f));
  std::sort(a_faire.begin(), a_faire.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::set<long long> appliquees;
  for (const auto& l : db.lignes("SELECT version FROM schema_migrations WHERE module = ?", {module}))
    appliquees.insert(l["version"].get<long long>());
  // Each number absent from schema_migrations runs, even one lower than versions already applied.
  for (const auto& [v, f] : a_faire)
    if (!appliquees.count(v)) appliquer(db, module, v, f);
}

}  // namespace suite
