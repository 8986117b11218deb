// Le catalogue : règle de prix, lecture des entiers, fiche article, codes, catégories, plafond.
#include <gtest/gtest.h>

#include "app/modules_dispo/articles/articles.hpp"
#include "app/texte.hpp"
#include "outils/serveur_test.hpp"

namespace suite {
namespace {

using test::Navigateur;
using test::ServeurTest;

// Each case lists TTC, rate and the expected HT, where HT = TTC·100/(100+rate) with ties going to
// the even neighbour. For example, 1000 at 20 gives 833.33, so 833. 3 at 20 gives 2.5, so 2. 9 at
// 20 gives 7.5, so 8. 1 at 100 gives 0.5, so 0. -3 at 20 gives -2.5, so -2.
TEST(PrixHt, DemiAuVoisinPairEtTvaParDifference) {
  struct Cas {
    int64_t ttc, taux, ht;
  };
  for (auto [ttc, taux, ht] : {Cas{1200, 20, 1000}, Cas{1000, 20, 833}, Cas{3, 20, 2}, Cas{9, 20, 8},
                               Cas{0, 20, 0}, Cas{100, 0, 100}, Cas{-1200, 20, -1000}, Cas{-3, 20, -2},
                               Cas{1250000, 20, 1041667}, Cas{105, 5, 100}, Cas{1, 100, 0}, Cas{3, 100, 2}})
    EXPECT_EQ(articles::prix_ht(ttc, taux), ht) << ttc << " à " << taux << " %";
}

// Plain, no-break and narrow no-break spaces are all treated as thousands separators and removed.
// Blank input yields the default 7. Signs, decimal marks, trailing letters, a non-ASCII digit and
// a value too large for int64 all yield nullopt.
TEST(Entier, SaisiesDeMontants) {
  const std::pair<std::string, std::optional<int64_t>> cas[] = {
      {"1 250 000", 1250000}, {"1\u202F250\u202F000", 1250000}, {"1\u00A0250", 1250}, {" 42 ", 42},
      {"", 7}, {"   ", 7}, {"0", 0}, {"12,5", std::nullopt}, {"12.5", std::nullopt}, {"-5", std::nullopt},
      {"+5", std::nullopt}, {"5a", std::nullopt}, {"99999999999999999999", std::nullopt}, {"٣", std::nullopt},
  };
  for (const auto& [saisie, attendu] : cas) EXPECT_EQ(_entier(saisie, 7), attendu) << saisie;
}

// The server runs with only the articles module. The constructor loads the new-article form first,
// so the browser already holds a form token when creer posts.
struct Catalogue : test::AvecModules {
  explicit Catalogue(test::OptionsServeur options = {}) : AvecModules({"articles"}, std::move(options)) {
    nav.get("/articles/nouveau");
  }
  test::Page creer(test::Formulaire champs) { return nav.post("/articles/nouveau", std::move(champs)); }
  json valeur(const std::string& sql) { return s.db().valeur(sql); }
};

TEST(Articles, PrixEtTauxSaisisDeToutesLesFacons) {
  Catalogue c;
  struct Cas {
    std::string prix, taux;
    std::optional<int64_t> prix_stocke, taux_stocke;
    std::string message;
  };
  // An empty rate is stored as 20 and an empty price as 0. A rejected case stores no row and shows
  // its message on the re-rendered form.
  const Cas cas[] = {
      {"1 250 000", "", 1250000, 20, ""},
      {"1\u202F250\u202F000", "5", 1250000, 5, ""},
      {"", "0", 0, 0, ""},
      {"12,5", "20", {}, {}, "Prix invalide (Ariary sans décimale)."},
      {"-5", "20", {}, {}, "Prix invalide (Ariary sans décimale)."},
      {"100", "101", {}, {}, "Taux de TVA invalide (0 à 100)."},
      {"100", "2.5", {}, {}, "Taux de TVA invalide (0 à 100)."},
  };
  int n = 0;
  for (const auto& k : cas) {
    // Each case gets its own code, so the lookup that follows finds only that case's row.
    const auto code = "P" + std::to_string(++n);
    auto p = c.creer({{"code", code}, {"libelle", "Riz"}, {"prix_ttc", k.prix}, {"taux_tva", k.taux}});
    auto ligne = c.s.db().ligne("SELECT prix_ttc, taux_tva FROM articles WHERE code = ?", {code});
    if (k.prix_stocke) {
      ASSERT_TRUE(ligne) << k.prix;
      EXPECT_EQ((*ligne)["prix_ttc"], *k.prix_stocke) << k.prix;
      EXPECT_EQ((*ligne)["taux_tva"], *k.taux_stocke) << k.taux;
    } else {
      EXPECT_FALSE(ligne) << k.prix;
      EXPECT_TRUE(p.contient(k.message)) << k.prix << " / " << k.taux;
    }
  }
}

TEST(Articles, CodesMajusculesEtNumerotation) {
  Catalogue c;
  // Seeds A0001 to A0012, plus B7 and a lowercase a99.
  c.s.db().executer_script(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
      "INSERT INTO articles (id, code, libelle) SELECT 'a' || i, printf('A%04d', i), 'x' FROM n;"
      "INSERT INTO articles (id, code, libelle) VALUES ('b', 'B7', 'x'), ('c', 'a99', 'minuscule');");
  c.creer({{"code", ""}, {"libelle", "Sucre"}});
  // Automatic numbering gives A0013, not A0100, so the lowercase a99 is not counted among the A
  // codes.
  EXPECT_EQ(c.valeur("SELECT code FROM articles WHERE libelle = 'Sucre'"), "A0013");
  // The entered code is trimmed and upper-cased before it is stored.
  c.creer({{"code", " a12x "}, {"libelle", "Huile"}});
  EXPECT_EQ(c.valeur("SELECT code FROM articles WHERE libelle = 'Huile'"), "A12X");
  // "b7" collides with the existing B7 once upper-cased. The form comes back with the entered
  // values still filled in.
  auto p = c.creer({{"code", "b7"}, {"libelle", "Doublon"}});
  EXPECT_TRUE(p.contient("Le code B7 est déjà utilisé."));
  EXPECT_TRUE(p.contient("value=\"Doublon\""));
  // A 31-character code and an empty label are reported together, so validation collects every
  // error instead of stopping at the first.
  p = c.creer({{"code", std::string(31, 'X')}, {"libelle", ""}});
  EXPECT_TRUE(p.contient("Indiquez le libellé."));
  EXPECT_TRUE(p.contient("Code trop long (30 caractères au plus)."));
  // Only the two successful creations are audited, in order, each as code then label.
  EXPECT_EQ(c.valeur("SELECT group_concat(detail, '|') FROM journal_audit WHERE action = 'creation_article'"),
            "A0013 Sucre|A12X Huile");
}

TEST(Articles, CategorieDesactiveeRefuseeEtModification) {
  Catalogue c;
  c.s.db().executer_script("INSERT INTO article_categories (id, nom, actif) VALUES ('k1', 'Boissons', 1);"
                           "INSERT INTO articles (id, code, libelle, categorie_id) VALUES ('a1', 'A0001', 'Jus', 'k1');"
                           "UPDATE article_categories SET actif = 0;");
  auto p = c.nav.get("/articles/a1");
  // Keeping the same, now inactive, category on an existing article is still refused.
  p = c.nav.post("/articles/a1", {{"libelle", "Jus"}, {"categorie_id", "k1"}, {"actif", "1"}});
  EXPECT_TRUE(p.contient("Catégorie invalide."));
  // actif and achete are not sent and end up 0, since an absent checkbox counts as unchecked. An
  // empty category is stored as NULL, and the unit gets its default.
  p = c.nav.post("/articles/a1", {{"libelle", "Jus de coco"}, {"categorie_id", ""}, {"nature", "service"},
                                  {"prix_ttc", "1200"}, {"vendu", "1"}});
  EXPECT_TRUE(c.nav.suivre(p).contient("Article A0001 enregistré."));
  EXPECT_EQ(c.s.db().ligne("SELECT libelle, categorie_id, nature, unite, actif, vendu, achete FROM articles"),
            (json{{"libelle", "Jus de coco"}, {"categorie_id", nullptr}, {"nature", "service"},
                  {"unite", "unité"}, {"actif", 0}, {"vendu", 1}, {"achete", 0}}));
  // 1200 TTC at the default 20 % is 1000 HT, which is what the list shows.
  EXPECT_TRUE(c.nav.get("/articles/").contient("1\u202F000"));  // prix HT affiché
}

TEST(Articles, NouvelArticleDepuisUneListeFiltree) {
  Catalogue c;
  c.s.db().executer_script("INSERT INTO article_categories (id, nom) VALUES ('k1', 'Épicerie sèche')");
  // The categorie parameter preselects that category, and the rate field is prefilled with 20.
  auto p = c.nav.get("/articles/nouveau?categorie=k1");
  EXPECT_TRUE(p.contient("<option value=\"k1\" selected>"));
  EXPECT_TRUE(p.contient("value=\"20\""));
}

TEST(Articles, SuppressionRefuseeQuandUtilise) {
  Catalogue c;
  // The table referencing a1 exists only in this test, yet it is enough for deleting a1 to be
  // refused while a2 is removed.
  c.s.db().executer_script("INSERT INTO articles (id, code, libelle) VALUES ('a1', 'A0001', 'Vendu'), ('a2', 'A0002', 'Libre');"
                           "CREATE TABLE lignes_essai (article_id TEXT REFERENCES articles (id));"
                           "INSERT INTO lignes_essai VALUES ('a1');");
  auto p = c.nav.post("/articles/a1", {{"action", "supprimer"}});
  ASSERT_EQ(p.statut, 302) << p.corps;
  EXPECT_TRUE(c.nav.suivre(p).contient("Cet article est utilisé ailleurs (commandes, factures...) : désactivez-le plutôt."));
  p = c.nav.post("/articles/a2", {{"action", "supprimer"}});
  EXPECT_TRUE(c.nav.suivre(p).contient("Article A0002 supprimé."));
  EXPECT_EQ(c.valeur("SELECT group_concat(code) FROM articles"), "A0001");
}

TEST(Articles, EcouteurEnEchecLaisseLArticleEnregistre) {
  // The listener always throws, standing in for a module that cannot handle the new article.
  Catalogue c({.preparer = [](Application& app) {
    app.bus().ecouter("articles.article_enregistre", "", [](Connexion&, const json&) -> json {
      throw std::runtime_error("stock indisponible");
    });
  }});
  auto p = c.creer({{"libelle", "Savon"}, {"prix_ttc", "500"}});
  auto page = c.nav.suivre(p);
  // The article is still saved. The page shows the listener's error, with its apostrophe escaped,
  // next to the usual confirmation.
  EXPECT_TRUE(page.contient("Article enregistré, mais un module n&apos;a pas pu le prendre en compte : stock indisponible"));
  EXPECT_TRUE(page.contient("Article A0001 enregistré."));
  EXPECT_EQ(c.valeur("SELECT libelle FROM articles"), "Savon");
}

TEST(Articles, CategoriesEtPlafondDeLaListe) {
  Catalogue c;
  c.nav.get("/articles/categories");
  // The name is trimmed, and a non-numeric order is stored as 0, as the row checked below shows.
  auto p = c.nav.post("/articles/categories", {{"nom", " Boissons "}, {"ordre", "x"}});
  EXPECT_TRUE(c.nav.suivre(p).contient("Catégorie Boissons enregistrée."));
  // The duplicate name is refused even though its order differs.
  p = c.nav.post("/articles/categories", {{"nom", "Boissons"}, {"ordre", "2"}});
  EXPECT_TRUE(c.nav.suivre(p).contient("La catégorie Boissons existe déjà."));
  p = c.nav.post("/articles/categories", {{"nom", ""}});
  EXPECT_TRUE(c.nav.suivre(p).contient("Indiquez le nom de la catégorie."));
  EXPECT_EQ(c.s.db().ligne("SELECT nom, ordre, actif FROM article_categories"),
            (json{{"nom", "Boissons"}, {"ordre", 0}, {"actif", 1}}));

  // With 1001 articles the list stops at 1000 rows and shows the truncation notice.
  c.s.db().executer_script("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
                           "INSERT INTO articles (id, code, libelle) SELECT 'a' || i, 'C' || i, 'Article ' || i FROM n");
  EXPECT_TRUE(c.nav.get("/articles/").contient("1000 article(s) — seuls les 1000 premiers sont affichés"));
}

}  // namespace
}  // namespace suite
