// Sauvegardes : rotation, cohérence sous écritures, second dossier, téléchargement borné au
// dossier des sauvegardes, restauration aller-retour.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/core/parametres.hpp"
#include "app/core/sauvegardes.hpp"
#include "app/horloge.hpp"
#include "outils/serveur_test.hpp"

namespace suite {
namespace {

namespace fs = std::filesystem;
using test::DossierTemporaire;
using test::ServeurTest;

// Returns the entry names of a directory as a sorted set, used both to count files and to pick one
// by name.
std::set<std::string> noms(const fs::path& dossier) {
  std::set<std::string> n;
  for (const auto& f : fs::directory_iterator(dossier)) n.insert(f.path().filename().string());
  return n;
}

TEST(Rotation, QuatorzeJoursEtLeDernierDeDouzeMois) {
  struct Cas {
    const char* nom;
    std::vector<std::string> fichiers;
    size_t restants;
  };
  std::vector<std::string> vingt_jours, dix_huit_mois;
  char nom[64];
  for (int j = 1; j <= 20; ++j) {
    // Names follow auto_YYYYMMDD_HHMMSS.db; these are twenty days within a single month.
    std::snprintf(nom, sizeof nom, "auto_202609%02d_080000.db", j);
    vingt_jours.push_back(nom);
  }
  for (int m = 0; m < 18; ++m) {
    // Monthly files from January 2025 on: m/12 gives the year offset and m%12+1 the month, so m =
    // 13 gives 20260201.
    std::snprintf(nom, sizeof nom, "auto_%04d%02d01_080000.db", 2025 + m / 12, m % 12 + 1);
    dix_huit_mois.push_back(nom);
  }
  // Both cases leave 14: within a single month the month's latest is already among the 14 newest,
  // and over 18 months the 14 newest already cover the 12 most recent months.
  for (const auto& c : {Cas{"20 jours d'un mois", vingt_jours, 14}, Cas{"18 mois", dix_huit_mois, 14}}) {
    DossierTemporaire d;
    for (const auto& f : c.fichiers) std::ofstream(d.chemin() / f) << "x";
    // Files that are not auto_*.db are never touched by rotation, hence the +3 below.
    for (auto autre : {"manuelle_20200101_000000.db", "avant_restauration_20200101_000000.db", "auto.txt"})
      std::ofstream(d.chemin() / autre) << "x";
    rotation(d.chemin());
    auto restants = noms(d.chemin());
    EXPECT_EQ(restants.size(), c.restants + 3) << c.nom;
    std::vector<std::string> tries = c.fichiers;
    // The timestamps are zero-padded, so a descending string sort puts the newest first and the
    // first 14 are the ones expected to survive.
    std::sort(tries.rbegin(), tries.rend());
    for (size_t i = 0; i < tries.size(); ++i) EXPECT_EQ(restants.count(tries[i]), i < 14 ? 1u : 0u) << tries[i];
  }
  // Des mois creux : le plus récent de chacun des 12 derniers mois reste, au-delà des 14.
  DossierTemporaire d;
  std::vector<std::string> fichiers;
  for (int j = 1; j <= 20; ++j) {
    std::snprintf(nom, sizeof nom, "auto_202612%02d_080000.db", j);
    fichiers.push_back(nom);
  }
  fichiers.push_back("auto_20261115_080000.db");
  fichiers.push_back("auto_20261101_080000.db");
  for (const auto& f : fichiers) std::ofstream(d.chemin() / f) << "x";
  rotation(d.chemin());
  // 14 December files are kept, plus 15 November as that month's latest, making 15; 1 November
  // goes.
  EXPECT_EQ(noms(d.chemin()).size(), 15u);
  EXPECT_EQ(noms(d.chemin()).count("auto_20261115_080000.db"), 1u);
}

TEST(Sauvegarde, CoherenteAlorsQueDAutresEcrivent) {
  DossierTemporaire d;
  auto base = d.chemin() / "suite.db";
  {
    Connexion db(base);
    db.executer_script("CREATE TABLE vente (id INTEGER PRIMARY KEY, nb INTEGER);"
                       "CREATE TABLE ligne (vente INTEGER, n INTEGER);");
  }
  // Each writer stops at 5000 sales, or earlier once the backups are done and fin is set.
  std::atomic<bool> fin = false;
  std::vector<std::thread> ecrivains;
  for (int t = 0; t < 2; ++t)
    ecrivains.emplace_back([&] {
      Connexion db(base);
      for (int i = 0; !fin && i < 5000; ++i) {
        db.executer("INSERT INTO vente (nb) VALUES (3)");
        for (int n = 0; n < 3; ++n)
          db.executer("INSERT INTO ligne VALUES (last_insert_rowid() - ?, ?)", {n == 0 ? 0 : n, n});
        // Committing each sale with its three lines makes them atomic, so a consistent backup sees
        // either all four rows or none.
        db.commit();
      }
    });
  std::vector<fs::path> copies;
  {
    Connexion lecteur(base);
    for (int i = 0; i < 5; ++i) {
      // The backups are taken through a separate reader connection while both writers keep
      // committing.
      auto copie = sauvegarder(lecteur, base, "essai" + std::to_string(i));
      copies.push_back(copie);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  fin = true;
  for (auto& e : ecrivains) e.join();
  for (const auto& copie : copies) {
    EXPECT_TRUE(integre(copie)) << copie;
    Connexion c(copie);
    // A copy taken in the middle of a transaction would break the invariant of exactly three lines
    // per sale.
    EXPECT_EQ(c.valeur("SELECT count(*) FROM ligne"), c.valeur("SELECT 3 * count(*) FROM vente")) << copie;
  }
}

TEST(Sauvegarde, SecondDossierAbsentAvertitSansEmpecher) {
  ServeurTest s;
  auto db = s.db();
  definir(db, "dossier_copie", "/nulle/part");
  auto faite = faire_sauvegarde(db, s.config().base, "manuelle");
  EXPECT_TRUE(fs::exists(faite.chemin));
  // A missing second folder only yields a warning; the main backup is still written.
  EXPECT_EQ(faite.avertissement, "Dossier de copie introuvable : /nulle/part (clé USB débranchée ?)");

  DossierTemporaire cle;
  definir(db, "dossier_copie", cle.chemin().string());
  faite = faire_sauvegarde(db, s.config().base, "manuelle");
  // With a reachable second folder there is no warning, and the copy keeps the original's
  // modification time.
  EXPECT_FALSE(faite.avertissement);
  auto copie = cle.chemin() / faite.chemin.filename();
  ASSERT_TRUE(fs::exists(copie));
  EXPECT_EQ(fs::last_write_time(copie), fs::last_write_time(faite.chemin));
}

TEST(Sauvegarde, AutomatiqueUneFoisParJourEtEchecNote) {
  ServeurTest s;
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  nav.get("/");
  nav.get("/");
  auto db = s.db();
  auto dossier = dossier_sauvegardes(s.config().base);
  // Two page loads by a logged-in user on the same day produce a single automatic backup.
  EXPECT_EQ(noms(dossier).size(), 1u);
  EXPECT_EQ(parametre(db, "derniere_sauvegarde_auto"), aujourdhui());
  EXPECT_EQ(parametre(db, "dernier_avertissement", "absent"), "");

  // Le dossier des sauvegardes remplacé par un fichier : la copie échoue, la requête continue.
  fs::remove_all(dossier);
  // With a plain file where the folder should be, the backup cannot be written.
  std::ofstream(dossier) << "x";
  // Setting the date back forces the next request to try another automatic backup.
  definir(db, "derniere_sauvegarde_auto", "2000-01-01");
  EXPECT_EQ(nav.get("/").statut, 200);
  EXPECT_EQ(parametre(db, "dernier_avertissement").rfind("Échec de la sauvegarde automatique du " + aujourdhui() + " : ", 0), 0u);
  // The date is updated even after a failure, so no retry happens on the same day.
  EXPECT_EQ(parametre(db, "derniere_sauvegarde_auto"), aujourdhui());
}

TEST(Telechargement, JamaisHorsDuDossierDesSauvegardes) {
  ServeurTest s;
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  nav.get("/");  // la sauvegarde automatique du jour crée le dossier
  auto dossier = dossier_sauvegardes(s.config().base);
  auto nom = *noms(dossier).begin();
  auto p = nav.get("/sauvegardes/" + nom + "/telecharger");
  EXPECT_EQ(p.statut, 200);
  EXPECT_EQ(p.entete("Content-Type"), "application/octet-stream");
  EXPECT_EQ(p.entete("Cache-Control"), "no-store");
  EXPECT_NE(p.entete("Content-Disposition").find("attachment; filename=\"" + nom + "\""), std::string::npos);
  // The download is the raw database file, which starts with the SQLite header.
  EXPECT_EQ(p.corps.substr(0, 15), "SQLite format 3");
  EXPECT_EQ(s.db().valeur("SELECT detail FROM journal_audit WHERE action = 'telechargement_sauvegarde'"), nom);

  // Encoded and plain traversal attempts, absolute paths and names that match no backup all answer
  // 404.
  for (auto cible : {"..%2Fsuite.db", "..%2F..%2Fsuite.db", "%2Fetc%2Fpasswd", "suite", ".db", "..", "%2E%2E"})
    EXPECT_EQ(nav.get(std::string("/sauvegardes/") + cible + "/telecharger").statut, 404) << cible;
  std::ofstream(dossier / "suite.db") << "copie rangée ici";
  p = nav.get("/sauvegardes/..%2Fsuite.db/telecharger");
  // The same request now serves the file stored inside the backups folder, so only the final name
  // part is looked up there and the live database outside it is never reached.
  EXPECT_EQ(p.statut, 200);
  EXPECT_EQ(p.corps, "copie rangée ici");
}

TEST(Restauration, AllerRetour) {
  ServeurTest s;
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  nav.get("/sauvegardes");
  nav.post("/sauvegardes", {{"action", "maintenant"}});
  auto dossier = dossier_sauvegardes(s.config().base);
  std::string manuelle;
  for (const auto& n : noms(dossier))
    if (n.starts_with("manuelle_")) manuelle = n;
  ASSERT_FALSE(manuelle.empty());
  {
    auto db = s.db();
    db.executer("UPDATE societe SET raison_sociale = 'Changée'");
    db.commit();
  }
  const auto page = "/sauvegardes/" + manuelle + "/restaurer";
  ASSERT_EQ(nav.get(page).statut, 200);
  auto p = nav.post(page, {{"confirmation", "restaurer"}});
  ASSERT_EQ(p.statut, 302) << p.corps;
  // Lowercase confirmation is refused with a flash message, and the base is left unchanged.
  EXPECT_TRUE(nav.suivre(p).contient("Tapez RESTAURER en majuscules pour confirmer."));
  EXPECT_EQ(s.db().valeur("SELECT raison_sociale FROM societe"), "Changée");

  // Surrounding spaces are tolerated, but the word itself has to be in capitals.
  p = nav.post(page, {{"confirmation", " RESTAURER "}});
  EXPECT_EQ(p.location(), "/connexion");
  auto db = s.db();
  EXPECT_EQ(db.valeur("SELECT raison_sociale FROM societe"), "Société d'essai");
  auto trace = db.ligne("SELECT utilisateur, detail FROM journal_audit WHERE action = 'restauration'");
  ASSERT_TRUE(trace);
  EXPECT_EQ((*trace)["utilisateur"], "admin");
  std::string avant;
  for (const auto& n : noms(dossier))
    if (n.starts_with("avant_restauration_")) avant = n;
  // Before restoring, the current state is saved as avant_restauration_*, and the audit entry
  // names both files.
  EXPECT_EQ((*trace)["detail"], manuelle + " (état précédent : " + avant + ")");
  Connexion etat_avant(dossier / avant);
  EXPECT_EQ(etat_avant.valeur("SELECT raison_sociale FROM societe"), "Changée");
  auto connexion = nav.get("/connexion");
  EXPECT_TRUE(connexion.contient("Base restaurée depuis " + manuelle));
  // After a restore the session is no longer valid, so the user is sent back to log in.
  EXPECT_EQ(nav.get("/").statut, 302);  // il faut se reconnecter
}

TEST(Restauration, SauvegardeEndommageeRefusee) {
  ServeurTest s;
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  nav.get("/");
  auto dossier = dossier_sauvegardes(s.config().base);
  // A file of 8192 'z' bytes has no valid SQLite header, so the integrity check has to reject it.
  std::ofstream(dossier / "abimee.db") << std::string(8192, 'z');
  nav.get("/sauvegardes/abimee.db/restaurer");
  auto p = nav.post("/sauvegardes/abimee.db/restaurer", {{"confirmation", "RESTAURER"}});
  EXPECT_TRUE(nav.suivre(p).contient("Cette sauvegarde est endommagée : restauration refusée."));
  // The single user row is still there, so the live base was not replaced.
  EXPECT_EQ(s.db().valeur("SELECT count(*) FROM utilisateurs"), 1);
}

}  // namespace
}  // namespace suite
