// Mesure les listes des contacts (20 000, avec une recherche) et des articles (5 000) : le temps
// d'une requête complète dans le vrai pipeline, et son rapport à la requête SQLite brute qu'elle
// exécute, sur la même base et dans le même passage.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "app/application.hpp"
#include "app/modules.hpp"
#include "app/texte.hpp"
#include "app/web/session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace suite;

// ?1 is bound to the "contains" pattern and reused for nom, telephone and email; only nif is
// matched against ?2, the "starts with" pattern. requete_brute binds both from the same search
// text.
constexpr const char* SQL_CONTACTS =
    "SELECT * FROM contacts WHERE 1 AND (nom LIKE ?1 OR nif LIKE ?2 OR telephone LIKE ?1 OR email LIKE ?1) "
    "ORDER BY actif DESC, nom LIMIT 500";
// It takes no parameter. Sorting on `a.categorie_id IS NOT NULL` puts articles without a category
// (value 0) before those with one (value 1) inside each actif group. LIMIT 1000 keeps a fifth of
// the 5 000 generated rows.
constexpr const char* SQL_ARTICLES =
    "SELECT a.*, c.nom AS categorie FROM articles a LEFT JOIN article_categories c ON c.id = a.categorie_id "
    "WHERE 1 ORDER BY a.actif DESC, a.categorie_id IS NOT NULL, c.ordre, c.nom, a.libelle LIMIT 1000";

// The shared fixture holds a temporary data directory, an Application built on it and filled with
// generated rows, and a signed admin session cookie sent with every page request.
struct Banc {
  fs::path dossier;
  std::unique_ptr<Application> app;
  std::string cookie;

  Banc() {
    std::string modele = (fs::temp_directory_path() / "suite-bench-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX of the template in place with unique characters and creates the
    // directory.
    dossier = ::mkdtemp(modele.data());
    // The lookup answers only SUITE_DATA_DIR, returning nullptr for every other name. The static
    // string keeps the returned pointer valid after the lambda returns.
    auto config = lire_config([this](const char* nom) -> const char* {
      static std::string d;
      d = dossier.string();
      return std::string(nom) == "SUITE_DATA_DIR" ? d.c_str() : nullptr;
    });
    app = create_app(config);
    remplir();
    // The cookie is signed with the same secret as the application's config, so traiter accepts
    // it. Its uid "admin" matches the user inserted by remplir, and 28800 seconds is eight hours.
    cookie = std::string(NOM_COOKIE_SESSION) + "=" +
             signer_session({{"uid", "admin"}, {"_permanente", true}}, config.cle_secrete, 28800,
                            std::chrono::system_clock::now());
  }
  // This removes the whole temporary directory, database included.
  ~Banc() { fs::remove_all(dossier); }

  void remplir() {
    Connexion db(app->config().base);
    // The contacts and articles modules are activated first so their tables exist before the
    // script inserts into them.
    activer(*app, db, "contacts");
    activer(*app, db, "articles");
    // The admin user makes redirection_installation let pages through. The generated rows are
    // inserted in one transaction. Names are scrambled (i = 1 gives "Contact 7919") so ORDER BY
    // nom has real sorting to do. i = 1 gives the phone "034 01 001 01", so the search "034 01"
    // matches every i with i % 97 == 1, about 207 contacts.
    db.executer_script(
        "INSERT INTO societe (id, raison_sociale) VALUES (1, 'Banc');"
        "INSERT INTO utilisateurs (id, identifiant, nom_complet, mot_de_passe, role) "
        "  VALUES ('admin', 'admin', 'Admin', 'x', 'admin');"
        "INSERT INTO parametres (cle, valeur) VALUES ('derniere_sauvegarde_auto', date('now', 'localtime'));"
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO contacts (id, nom, telephone, email, nif, ville, est_client) "
        "  SELECT 'c' || i, 'Contact ' || (i * 7919 % 20000), printf('034 %02d %03d %02d', i % 97, i % 1000, i % 89), "
        "  'contact' || i || '@exemple.mg', printf('%010d', i * 31), 'Antananarivo', i % 2 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
        "INSERT INTO article_categories (id, nom, ordre) SELECT 'k' || i, 'Catégorie ' || i, i FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO articles (id, code, libelle, categorie_id, prix_ttc, taux_tva) "
        "  SELECT 'a' || i, printf('A%04d', i), 'Article ' || (i * 7 % 5000), 'k' || (i % 20 + 1), i * 150, 20 FROM n;"
        "COMMIT;");
  }

  // Each call goes through the whole traiter pipeline with the admin cookie, as a browser request
  // would.
  Reponse get(const std::string& cible) {
    return app->traiter(RequeteBrute{.methode = "GET", .cible = cible, .entetes = {{"Cookie", cookie}}, .corps = ""});
  }
};

Banc& banc() {
  // The fixture is built on the first call and then reused by all four benchmarks for the rest of
  // the run.
  static Banc b;
  return b;
}

// La requête brute : préparer, lier, parcourir toutes les lignes en lisant chaque colonne.
void requete_brute(sqlite3* db, const char* sql, const char* parametre) {
  // The statement is prepared and finalized on every call, so preparation is part of the measured
  // time.
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  const std::string contient = parametre ? motif_contient(parametre) : "";
  const std::string debut = parametre ? motif_commence(parametre) : "";
  if (parametre) {
    // SQLITE_STATIC is enough because `contient` and `debut` outlive the statement, which is
    // finalized before they go out of scope.
    sqlite3_bind_text(st, 1, contient.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, debut.c_str(), -1, SQLITE_STATIC);
  }
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int i = 0; i < sqlite3_column_count(st); ++i) benchmark::DoNotOptimize(sqlite3_column_text(st, i));
  sqlite3_finalize(st);
}

void page(benchmark::State& etat, const std::string& cible) {
  for (auto _ : etat) {
    auto r = banc().get(cible);
    // A status other than 200 marks the benchmark as failed instead of timing it. For example, a
    // redirect to installation returns 302, and a 302 would otherwise be timed as if it were the
    // page.
    if (r.statut != 200) etat.SkipWithError(("statut " + std::to_string(r.statut)).c_str());
    benchmark::DoNotOptimize(r.corps.data());
  }
}

void brute(benchmark::State& etat, const char* sql, const char* parametre) {
  sqlite3* db = nullptr;
  // A separate read-only connection opens on the same database file the application uses, and one
  // connection serves all iterations.
  sqlite3_open_v2(banc().app->config().base.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : etat) requete_brute(db, sql, parametre);
  sqlite3_close(db);
}

// Garde les temps de chaque mesure pour imprimer les rapports page / requête brute.
class Rapports : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Times are stored by benchmark name; a later run with the same name overwrites the earlier
    // one.
    for (const auto& r : runs) temps_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A ratio is printed only when both members of a pair ran, so a filter that keeps just one of
    // them prints nothing extra. The times are in microseconds: a page at 2500 and a raw query at
    // 500 prints "2.5 ms par requête, 5 fois".
    for (auto [page, brute] : {std::pair{"contacts_q_20000", "contacts_q_20000_sqlite"},
                               std::pair{"articles_5000", "articles_5000_sqlite"}})
      if (temps_.count(page) && temps_.count(brute))
        std::cout << page << " : " << temps_[page] / 1000.0 << " ms par requête, " << temps_[page] / temps_[brute]
                  << " fois la requête SQLite brute\n";
  }

 private:
  std::map<std::string, double> temps_;
};

}  // namespace

int main(int argc, char** argv) {
  // %20 decodes to a space, so the page searches the same "034 01" that the raw benchmark binds.
  benchmark::RegisterBenchmark("contacts_q_20000", page, "/contacts/?q=034%2001")->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("contacts_q_20000_sqlite", brute, SQL_CONTACTS, "034 01")->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("articles_5000", page, "/articles/")->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("articles_5000_sqlite", brute, SQL_ARTICLES, nullptr)->Unit(benchmark::kMicrosecond);
  // Initialize runs after registration so that command-line filters apply to these four
  // benchmarks.
  benchmark::Initialize(&argc, argv);
  Rapports rapports;
  benchmark::RunSpecifiedBenchmarks(&rapports);
  benchmark::Shutdown();
}
