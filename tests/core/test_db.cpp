// Connexion, transaction implicite et migrations, sur de vrais fichiers SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "app/db.hpp"
#include "outils/dossier_temporaire.hpp"

namespace suite {
namespace {

using test::DossierTemporaire;
namespace fs = std::filesystem;

// Creates any missing parent directories first, so a nested migrations folder can be built inside
// a bare temporary directory in one call.
void ecrire(const fs::path& chemin, const std::string& texte) {
  fs::create_directories(chemin.parent_path());
  // The unnamed ofstream is destroyed at the end of the statement, which flushes and closes the
  // file before migrer or any other reader opens it.
  std::ofstream(chemin) << texte;
}

TEST(Base, ReglagesEtTransactionImplicite) {
  DossierTemporaire d;
  {
    Connexion db(d.chemin() / "t.db");
    // Every new connection is expected to use WAL journaling, enforce foreign keys and run
    // synchronous at level 2 (FULL); valeur returns json, so it compares equal to either a string
    // or an integer.
    EXPECT_EQ(db.valeur("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db.valeur("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(db.valeur("PRAGMA synchronous"), 2);
    db.executer("CREATE TABLE t (x INTEGER)");
    // After the CREATE TABLE no transaction is reported open, but the first INSERT opens one
    // implicitly, and it stays open until commit is called.
    EXPECT_FALSE(db.en_transaction());
    db.executer("INSERT INTO t VALUES (1)");
    EXPECT_TRUE(db.en_transaction());
    db.commit();
    // This insert opens a new implicit transaction that is never committed; the closing brace
    // below is what discards it.
    db.executer("INSERT INTO t VALUES (2)");
    // Un autre lecteur ne voit que ce qui est validé.
    Connexion autre(d.chemin() / "t.db");
    // In WAL mode this second connection can read while the first holds an open write, and it sees
    // only the committed row, so the count is 1, not 2.
    EXPECT_EQ(autre.valeur("SELECT count(*) FROM t"), 1);
  }  // fermeture sans commit : la deuxième ligne est perdue
  // Both earlier connections are destroyed by now, so this reopening shows what actually reached
  // the file.
  Connexion db(d.chemin() / "t.db");
  EXPECT_EQ(db.valeur("SELECT group_concat(x) FROM t"), "1");
}

TEST(Migrations, NoyauSurUneBaseNeuvePuisRienAuDeuxiemePassage) {
  DossierTemporaire d;
  Connexion db(d.chemin() / "suite.db");
  // The core migrations come from the embedded "core" folder rather than from a directory on disk.
  migrer(db, "core", DossierEmbarque{"core"});
  auto versions = db.lignes("SELECT version FROM schema_migrations WHERE module = 'core' ORDER BY rowid");
  // The core module has three migrations, and ordering by rowid checks that they are recorded 1,
  // 2, 3 in the order they were applied.
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0]["version"], 1);
  EXPECT_EQ(versions[2]["version"], 3);
  // On a fresh base the only seeded role is admin, flagged as a system role.
  EXPECT_EQ(db.lignes("SELECT code, systeme FROM roles"),
            (std::vector<json>{{{"code", "admin"}, {"systeme", 1}}}));
  for (auto table : {"utilisateurs", "societe", "parametres", "journal_audit", "modules_actifs"})
    EXPECT_EQ(db.valeur(std::string("SELECT count(*) FROM ") + table), 0) << table;

  // Joining the timestamp to the version fingerprints every row; a second pass that re-applied a
  // migration or rewrote its timestamp would change this string.
  auto avant = db.valeur("SELECT group_concat(applique_le || version) FROM schema_migrations");
  migrer(db, "core", DossierEmbarque{"core"});
  EXPECT_EQ(db.valeur("SELECT group_concat(applique_le || version) FROM schema_migrations"), avant);
}

TEST(Migrations, ParametresEtPermissionsSansDoublon) {
  DossierTemporaire d;
  Connexion db(d.chemin() / "suite.db");
  migrer(db, "core", DossierEmbarque{"core"});
  const char* upsert = "INSERT INTO parametres (cle, valeur) VALUES (?, ?) "
                       "ON CONFLICT (cle) DO UPDATE SET valeur = excluded.valeur";
  db.executer(upsert, {"k", "1"});
  db.executer(upsert, {"k", "2"});
  EXPECT_EQ(db.lignes("SELECT valeur FROM parametres"), (std::vector<json>{{{"valeur", "2"}}}));
  const char* ignore = "INSERT OR IGNORE INTO role_permissions (role, permission) VALUES ('admin', 'x.y')";
  db.executer(ignore);
  // executer returns the number of rows changed, so the ignored duplicate reports 0 and the table
  // still holds a single row.
  EXPECT_EQ(db.executer(ignore), 0);
  EXPECT_EQ(db.valeur("SELECT count(*) FROM role_permissions"), 1);
}

TEST(Migrations, OrdreNumeriqueEtDossierAbsent) {
  DossierTemporaire d;
  auto module = d.chemin() / "m";
  // The files are written out of order on purpose; the .txt file has to be skipped because only
  // .sql files count as migrations.
  ecrire(module / "migrations" / "010_c.sql", "INSERT INTO ordre VALUES ('010');");
  ecrire(module / "migrations" / "002_a.sql", "CREATE TABLE ordre (v TEXT);");
  ecrire(module / "migrations" / "009_b.sql", "INSERT INTO ordre VALUES ('009');");
  ecrire(module / "migrations" / "lisez-moi.txt", "pas du SQL");
  Connexion db(d.chemin() / "suite.db");
  migrer(db, "m", module);
  // 002 creates the table, so it has to run before 009 and 010 for their inserts to succeed.
  EXPECT_EQ(db.valeur("SELECT group_concat(v) FROM ordre"), "009,010");
  // Versions are stored as numbers parsed from the prefix, so "002" is recorded as 2.
  EXPECT_EQ(db.valeur("SELECT group_concat(version) FROM schema_migrations"), "2,9,10");

  // A module with no migrations folder is accepted silently and leaves no trace in
  // schema_migrations.
  migrer(db, "sav", d.chemin() / "sav");
  EXPECT_EQ(db.valeur("SELECT count(*) FROM schema_migrations WHERE module = 'sav'"), 0);
}

TEST(Migrations, EchecAMiCheminNeLaisseNiTableNiTrace) {
  DossierTemporaire d;
  auto module = d.chemin() / "m";
  ecrire(module / "migrations" / "001_bon.sql", "CREATE TABLE a (x);");
  ecrire(module / "migrations" / "002_casse.sql", "CREATE TABLE b (x);\nINSERT INTO inconnue VALUES (1);");
  ecrire(module / "migrations" / "003_apres.sql", "CREATE TABLE c (x);");
  Connexion db(d.chemin() / "suite.db");
  try {
    migrer(db, "m", module);
    FAIL() << "la migration aurait dû échouer";
  } catch (const ErreurMigration& e) {
    EXPECT_EQ(std::string(e.what()), "Migration m/002_casse.sql impossible : no such table: inconnue");
  }
  EXPECT_FALSE(db.en_transaction());
  // Table b, created earlier in the failing file, was rolled back with it, and 003 never ran; only
  // the work of 001 survives.
  EXPECT_EQ(db.valeur("SELECT group_concat(name) FROM sqlite_master WHERE type = 'table' AND name IN ('a','b','c')"), "a");
  // Only 001 is recorded, so a later run starts again from 002.
  EXPECT_EQ(db.valeur("SELECT group_concat(version) FROM schema_migrations"), "1");

  ecrire(module / "migrations" / "002_casse.sql", "CREATE TABLE b (x);");
  // Once the file is repaired, a second run applies only the missing versions 2 and 3.
  migrer(db, "m", module);
  EXPECT_EQ(db.valeur("SELECT group_concat(version) FROM schema_migrations"), "1,2,3");
}

TEST(Migrations, NomSansNumeroArreteLeTour) {
  DossierTemporaire d;
  auto module = d.chemin() / "m";
  ecrire(module / "migrations" / "initial.sql", "CREATE TABLE a (x);");
  Connexion db(d.chemin() / "suite.db");
  // A .sql file whose name has no numeric prefix aborts the whole run instead of being skipped.
  EXPECT_THROW(migrer(db, "m", module), ErreurMigration);
}

TEST(Base, ViolationReconnueParSonCodeEtendu) {
  DossierTemporaire d;
  Connexion db(d.chemin() / "t.db");
  db.executer("CREATE TABLE t (x INTEGER UNIQUE)");
  db.executer("INSERT INTO t VALUES (1)");
  try {
    db.executer("INSERT INTO t VALUES (1)");
    FAIL();
  } catch (const SQLite::Exception& e) {
    // est_violation matches the extended result code, so a UNIQUE violation can be told apart from
    // other constraint failures.
    EXPECT_TRUE(est_violation(e, SQLITE_CONSTRAINT_UNIQUE));
  }
}

}  // namespace
}  // namespace suite
