// Copie, contrôle, second dossier, rotation et sauvegarde automatique quotidienne.
#include "app/core/sauvegardes.hpp"

#include <sqlite3.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>

#include "app/application.hpp"
#include "app/core/parametres.hpp"
#include "app/horloge.hpp"
#include "app/texte.hpp"

namespace suite {

namespace fs = std::filesystem;

namespace {

const std::string MESSAGE_CORROMPUE =
    "La sauvegarde produite est corrompue : elle a été supprimée. Contactez le support.";

// Copie toute la base `source` dans `destination` par l'interface de sauvegarde en ligne.
void copier_base(sqlite3* destination, sqlite3* source) {
  // Copies every page in one step (-1). An init failure reports the destination handle's error
  // code; errors from the step surface through sqlite3_backup_finish.
  sqlite3_backup* copie = sqlite3_backup_init(destination, "main", source, "main");
  if (!copie) throw SQLite::Exception(destination, sqlite3_errcode(destination));
  sqlite3_backup_step(copie, -1);
  if (int rc = sqlite3_backup_finish(copie); rc != SQLITE_OK) throw SQLite::Exception(destination, rc);
}

// Owns a raw sqlite3 handle, separate from Connexion. On a failed open the handle is closed before
// throwing, because sqlite3_open_v2 can allocate one even when it fails; otherwise the destructor
// closes it.
struct BaseBrute {
  sqlite3* base = nullptr;
  BaseBrute(const fs::path& chemin, int options) {
    if (sqlite3_open_v2(chemin.c_str(), &base, options, nullptr) != SQLITE_OK) {
      std::string message = base ? sqlite3_errmsg(base) : "ouverture impossible";
      sqlite3_close(base);
      throw std::runtime_error(message);
    }
  }
  ~BaseBrute() { sqlite3_close(base); }
};

}  // namespace

fs::path dossier_sauvegardes(const fs::path& base) { return base.parent_path() / "sauvegardes"; }

fs::path sauvegarder(Connexion& db, const fs::path& base, const std::string& prefixe) {
  auto dossier = dossier_sauvegardes(base);
  fs::create_directories(dossier);
  // The timestamp has one-second resolution and orders names as text in time order, which rotation
  // relies on.
  auto chemin = dossier / (prefixe + "_" + heure_locale("%Y%m%d_%H%M%S") + ".db");
  fs::remove(chemin);  // même préfixe dans la même seconde : la seconde copie remplace la première
  BaseBrute copie(chemin, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  copier_base(copie.base, db.handle());
  // La copie hérite du mode WAL de la base vivante ; un journal classique la garde en un seul
  // fichier, qu'on peut télécharger ou copier sur une clé sans ses fichiers -wal et -shm.
  sqlite3_exec(copie.base, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  return chemin;
}

// True only when integrity_check's first row reads exactly "ok". A failed open, which BaseBrute
// throws, or a failed prepare gives false.
bool integre(const fs::path& chemin) {
  try {
    BaseBrute base(chemin, SQLITE_OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(base.base, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
              sqlite3_step(st) == SQLITE_ROW &&
              std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

// No warning when no second folder is set. A missing folder or a failed copy returns a message
// instead of throwing. The modification time is carried over so the copy keeps the backup's date.
std::optional<std::string> copier_vers_second_dossier(Connexion& db, const fs::path& chemin) {
  const auto cible = parametre(db, "dossier_copie");
  if (cible.empty()) return std::nullopt;
  if (!fs::is_directory(cible)) return "Dossier de copie introuvable : " + cible + " (clé USB débranchée ?)";
  std::error_code ec;
  auto destination = fs::path(cible) / chemin.filename();
  fs::copy_file(chemin, destination, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::last_write_time(destination, fs::last_write_time(chemin), ec);
  if (ec) return "Copie vers " + cible + " impossible : " + ec.message();
  return std::nullopt;
}

// The copy is checked before anything else. A corrupt file is removed so it cannot be listed or
// restored, and the second-folder copy is tried only for a sound file.
SauvegardeFaite faire_sauvegarde(Connexion& db, const fs::path& base, const std::string& prefixe) {
  auto chemin = sauvegarder(db, base, prefixe);
  if (!integre(chemin)) {
    fs::remove(chemin);
    throw ErreurSauvegarde(MESSAGE_CORROMPUE);
  }
  return {chemin, copier_vers_second_dossier(db, chemin)};
}

// Only auto_ files take part. Names are sorted newest first; the first GARDER_JOURS are kept, plus
// the newest file of each of the first GARDER_MOIS distinct months met, where months reached
// within the first GARDER_JOURS already count.
void rotation(const fs::path& dossier) {
  std::vector<std::string> noms;
  for (const auto& f : fs::directory_iterator(dossier)) {
    auto nom = f.path().filename().string();
    if (f.is_regular_file() && nom.starts_with("auto_") && nom.ends_with(".db")) noms.push_back(nom);
  }
  std::sort(noms.rbegin(), noms.rend());
  std::set<std::string> mois;
  for (size_t i = 0; i < noms.size(); ++i) {
    // After the five characters of "auto_", the next six are the AAAAMM part of
    // auto_AAAAMMJJ_HHMMSS.db.
    auto le_mois = noms[i].substr(5, 6);
    bool nouveau_mois = !mois.count(le_mois) && mois.size() < GARDER_MOIS;
    if (nouveau_mois) mois.insert(le_mois);
    if (i < GARDER_JOURS || nouveau_mois) continue;
    fs::remove(dossier / noms[i]);
  }
}

void sauvegarde_auto_si_besoin(Requete& rq) {
  auto& db = rq.db();
  const auto auj = aujourdhui();
  // The day is marked as done before the backup runs, so a failing backup is not retried on every
  // request that day. The failure is stored as the warning instead; on success the warning is
  // overwritten, with empty text when there is none.
  if (parametre(db, "derniere_sauvegarde_auto") == auj) return;
  try {
    definir(db, "derniere_sauvegarde_auto", auj);
    auto faite = faire_sauvegarde(db, rq.app.config().base, "auto");
    rotation(faite.chemin.parent_path());
    if (faite.avertissement) spdlog::warn("Sauvegarde automatique : {}", *faite.avertissement);
    definir(db, "dernier_avertissement", faite.avertissement.value_or(""));
  } catch (const std::exception& e) {
    spdlog::error("Sauvegarde automatique : {}", e.what());
    // Discards any implicit transaction left open before definir writes the failure warning.
    db.rollback();
    definir(db, "dernier_avertissement", "Échec de la sauvegarde automatique du " + auj + " : " + e.what());
  }
}

void restaurer_depuis(Connexion& db, const fs::path& fichier) {
  // Pending writes are committed so that no transaction is open on the connection the backup API
  // overwrites. The source file is opened read-only.
  db.commit();
  BaseBrute source(fichier, SQLITE_OPEN_READONLY);
  copier_base(db.handle(), source.base);
}

}  // namespace suite
