// Le service après-vente : garde, menu, cadre autorisé, et rien d'autre en base que son état.
#include <gtest/gtest.h>

#include "app/modules_dispo/sav/module.hpp"
#include "outils/serveur_test.hpp"

namespace suite {
namespace {

using test::ServeurTest;

// Tout le contenu de la base, table par table, pour voir ce qu'une opération a touché.
std::map<std::string, std::vector<json>> contenu(Connexion& db) {
  std::map<std::string, std::vector<json>> tables;
  for (const auto& t : db.lignes("SELECT name FROM sqlite_master WHERE type = 'table'")) {
    auto nom = t["name"].get<std::string>();
    if (nom != "modules_actifs") tables[nom] = db.lignes("SELECT * FROM \"" + nom + "\"");
  }
  return tables;
}

TEST(Sav, GardeMenuEtCadre) {
  ServeurTest s;
  auto admin = s.navigateur();
  s.connecter(admin, s.admin_id());
  EXPECT_EQ(admin.get("/sav/").statut, 404);

  auto db = s.db();
  activer(s.app(), db, "sav");
  auto page = admin.get("/sav/");
  EXPECT_EQ(page.statut, 200);
  EXPECT_NE(page.corps.find(std::string("src=\"") + sav::URL_QUORVEL + "\""), std::string::npos);
  EXPECT_NE(page.corps.find("Service après-vente"), std::string::npos);
  EXPECT_NE(page.entete("Content-Security-Policy").find("frame-src https://app.quorvel.com"), std::string::npos);

  db.executer("INSERT INTO roles (code, libelle) VALUES ('vendeur', 'Vendeur')");
  db.commit();
  auto vendeur = s.navigateur();
  s.connecter(vendeur, s.creer_utilisateur("vendeur", "vendeur"));
  EXPECT_EQ(vendeur.get("/sav/").statut, 403);
  EXPECT_EQ(vendeur.get("/nexiste").corps.find("/sav/"), std::string::npos);  // pas d'entrée de menu
}

TEST(Sav, ActivationEtDesactivationNeTouchentQueSonEtat) {
  ServeurTest s;
  auto db = s.db();
  auto avant = contenu(db);
  activer(s.app(), db, "sav");
  EXPECT_TRUE(est_actif(db, "sav"));
  desactiver(s.app(), db, "sav");
  EXPECT_FALSE(est_actif(db, "sav"));
  EXPECT_EQ(contenu(db), avant);
  EXPECT_EQ(db.valeur("SELECT count(*) FROM schema_migrations WHERE module = 'sav'"), 0);
}

}  // namespace
}  // namespace suite
