// Le système de modules avec des modules inventés : ordre, activation, droits, désactivation,
// garde et menus.
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/securite.hpp"
#include "outils/serveur_test.hpp"

namespace suite {
namespace {

using test::ServeurTest;
namespace fs = std::filesystem;

// Builds the smallest valid manifest; the title and description repeat the name, and depend
// defaults to empty.
Manifeste manifeste(std::string nom, std::vector<std::string> depend = {}) {
  return {.nom = nom, .titre = nom, .version = "1.0.0", .icone = "package", .couleur = "#000000",
          .description = nom, .depend = std::move(depend)};
}

TEST(Ordonner, OrdreDuRegistreEtMessages) {
  std::vector<Manifeste> installes = {
      manifeste("articles"),     manifeste("comptabilite", {"contacts"}), manifeste("contacts"),
      manifeste("crm", {"contacts"}), manifeste("epicerie", {"articles", "contacts"}),
      manifeste("hotel", {"articles", "contacts"}), manifeste("restauration", {"articles", "contacts"}),
      manifeste("sav")};
  // Modules keep their registry order except that each dependency is pulled ahead of its
  // dependents: contacts moves in front of comptabilite because comptabilite depends on it.
  EXPECT_EQ(ordonner(installes),
            (std::vector<std::string>{"articles", "contacts", "comptabilite", "crm", "epicerie", "hotel",
                                      "restauration", "sav"}));
  try {
    ordonner({manifeste("a", {"b"}), manifeste("b", {"a"})});
    FAIL();
  } catch (const ErreurModule& e) {
    // The cycle is reported as the path that leads back to its starting module.
    EXPECT_STREQ(e.what(), "Dépendance circulaire entre modules : a -> b -> a");
  }
  try {
    ordonner({manifeste("a", {"z"})});
    FAIL();
  } catch (const ErreurModule& e) {
    // A dependency on a module that is not installed is rejected with both names in the message.
    EXPECT_STREQ(e.what(), "Le module « a » dépend de « z », qui n'est pas installé.");
  }
}

// Trois modules à la manière de l'épicerie, chacun avec sa migration dans un vrai dossier,
// et un écouteur du noyau qui note les activations.
struct Banc {
  // Each module's folder, with its migrations subfolder, lives under this temporary directory,
  // which is removed along with the Banc.
  test::DossierTemporaire sources;
  // Filled in order by the core listener on noyau.module_active, so tests can check both which
  // modules were activated and in what sequence.
  std::vector<std::string> activations;

  Module module(std::string nom, std::string titre, std::vector<std::string> depend = {}) {
    auto dossier = sources.chemin() / nom;
    fs::create_directories(dossier / "migrations");
    // Each module gets one migration that creates t_<nom>, so the presence of that table proves
    // the module's migrations ran.
    std::ofstream(dossier / "migrations" / ("001_" + nom + ".sql")) << "CREATE TABLE t_" + nom + " (x);";
    Module m{.manifeste = manifeste(nom, std::move(depend)), .dossier = dossier};
    // The title is set after construction because manifeste copies the name into the title.
    m.manifeste.titre = std::move(titre);
    return m;
  }

  ModulesInstalles modules() {
    auto epicerie = module("epicerie", "Épicerie", {"articles", "contacts"});
    // Activation is expected to create the caissier role with epicerie.acces only;
    // epicerie.receptionner is declared but not granted to it.
    epicerie.manifeste.permissions = {{"epicerie.acces", "Ouvrir"}, {"epicerie.receptionner", "Réceptionner"}};
    epicerie.manifeste.roles = {{"caissier", "Caissier", {"epicerie.acces"}}};
    // The third field is the permission needed to see the entry; an empty one adds no requirement
    // beyond access to the module.
    epicerie.manifeste.menu = {{"Caisse", "epicerie.caisse", ""},
                               {"Réceptions", "epicerie.receptions", "epicerie.receptionner"}};
    // The lambda captures this, so the Banc has to outlive the server; the listener is registered
    // with an empty module name, which makes it a core listener.
    epicerie.charger = [this](Application& app, Groupe& routes) {
      routes.route("GET", "/caisse", "caisse", [](Requete&) { return Reponse{.corps = "caisse"}; }, login_requis());
      routes.route("GET", "/receptions", "receptions", [](Requete&) { return Reponse{}; }, login_requis());
      app.bus().ecouter("noyau.module_active", "", [this](Connexion&, const json& charge) {
        activations.push_back(charge["nom"]);
        return json();
      });
    };
    auto crm = module("crm", "CRM");
    crm.manifeste.menu = {{"Tableau", "crm.tableau", ""}};
    // Declaring a header fragment is what makes the entete-module block appear on this module's
    // pages.
    crm.manifeste.entete = "core/_messages.html";  // un fragment existant suffit à le voir dans la barre
    crm.charger = [](Application&, Groupe& routes) {
      routes.route("GET", "/", "tableau", [](Requete& rq) { return rq.rendre("core/erreur.html", {{"titre", "CRM"}}); });
    };
    auto hotel = module("hotel", "Hôtel");
    hotel.manifeste.menu = {{"Planning", "hotel.planning", ""}};
    hotel.charger = [](Application&, Groupe& routes) {
      routes.route("GET", "/", "planning", [](Requete& rq) { return rq.rendre("core/erreur.html", {{"titre", "Hôtel"}}); });
    };
    ModulesInstalles m;
    // Keys are taken from each manifest's name; the startup test later swaps a key to check that
    // it must match the manifest.
    for (auto* mod : {&epicerie, &crm, &hotel}) m.emplace(mod->manifeste.nom, std::move(*mod));
    m.emplace("articles", module("articles", "Articles"));
    m.emplace("contacts", module("contacts", "Contacts"));
    return m;
  }
};

TEST(Activation, DependancesDAbordEvenementsEtTitres) {
  Banc banc;
  ServeurTest s({.modules = banc.modules()});
  auto db = s.db();
  // activer returns the titles of the dependencies it had to switch on, in activation order, and
  // the event fires for each of them before epicerie.
  EXPECT_EQ(activer(s.app(), db, "epicerie"), (std::vector<std::string>{"Articles", "Contacts"}));
  EXPECT_EQ(banc.activations, (std::vector<std::string>{"articles", "contacts", "epicerie"}));
  for (auto nom : {"articles", "contacts", "epicerie"}) {
    EXPECT_TRUE(est_actif(db, nom)) << nom;
    // The query counts the module's table in sqlite_master, which shows its migration was applied.
    EXPECT_EQ(db.valeur("SELECT count(*) FROM sqlite_master WHERE name = ?", {std::string("t_") + nom}), 1);
  }
  // The caissier role and its single permission come from epicerie's manifest.
  EXPECT_EQ(db.valeur("SELECT group_concat(role || ':' || permission) FROM role_permissions"), "caissier:epicerie.acces");

  // Une seconde activation réémet, sans créer de rôle deux fois ; un rôle supprimé ne revient pas.
  EXPECT_TRUE(activer(s.app(), db, "epicerie").empty());
  // A second activation reports no new dependencies but still emits the event once more, bringing
  // the count to 4, without duplicating permissions.
  EXPECT_EQ(banc.activations.size(), 4u);
  EXPECT_EQ(db.valeur("SELECT count(*) FROM role_permissions"), 1);
  db.executer("DELETE FROM roles WHERE code = 'caissier'");
  // The deletion is committed so that it is persisted before the deactivation and reactivation
  // that follow.
  db.commit();
  desactiver(s.app(), db, "epicerie");
  activer(s.app(), db, "epicerie");
  // Roles declared by a manifest are not recreated once an administrator has deleted them, even
  // after a full deactivate and reactivate cycle.
  EXPECT_EQ(db.valeur("SELECT count(*) FROM roles WHERE code = 'caissier'"), 0);
}

TEST(Activation, DesactivationRefuseeTantQuUnModuleActifDepend) {
  Banc banc;
  ServeurTest s({.modules = banc.modules()});
  auto db = s.db();
  activer(s.app(), db, "epicerie");
  try {
    desactiver(s.app(), db, "contacts");
    FAIL();
  } catch (const ErreurModule& e) {
    // The refusal names the dependent module by its title, not by its code.
    EXPECT_STREQ(e.what(), "Désactivez d'abord « Épicerie » qui en dépend.");
  }
  EXPECT_TRUE(est_actif(db, "contacts"));
  desactiver(s.app(), db, "epicerie");
  desactiver(s.app(), db, "contacts");
  EXPECT_FALSE(est_actif(db, "contacts"));
  // Deactivation keeps the module's data; the query would fail if t_contacts had been dropped.
  EXPECT_EQ(db.valeur("SELECT count(*) FROM t_contacts"), 0);  // les tables restent
}

TEST(Activation, MigrationEnEchecLaisseLeModuleInactif) {
  Banc banc;
  auto modules = banc.modules();
  // dossier is dereferenced, so it has to be set for these on-disk modules; 002 fails because its
  // target table does not exist.
  std::ofstream(*modules.at("crm").dossier / "migrations" / "002_casse.sql") << "INSERT INTO absente VALUES (1);";
  ServeurTest s({.modules = std::move(modules)});
  auto db = s.db();
  EXPECT_THROW(activer(s.app(), db, "crm"), ErreurMigration);
  EXPECT_FALSE(est_actif(db, "crm"));
  // A failed migration leaves no row in modules_actifs at all, not even an inactive one.
  EXPECT_EQ(db.valeur("SELECT count(*) FROM modules_actifs"), 0);
}

TEST(Demarrage, NomDuManifesteVerifie) {
  Banc banc;
  auto modules = banc.modules();
  auto crm = std::move(modules.at("crm"));
  modules.erase("crm");
  modules.emplace("gestion", std::move(crm));
  try {
    ServeurTest s({.modules = std::move(modules)});
    FAIL();
  } catch (const ErreurDemarrage& e) {
    // The check runs when the server is built, comparing the registry key with the name in the
    // manifest.
    EXPECT_STREQ(e.what(), "Module gestion : MANIFESTE['nom'] doit valoir « gestion ».");
  }
}

TEST(Demarrage, LesDependancesManquantesDesActifsSontActivees) {
  Banc banc;
  ServeurTest s({.modules = banc.modules()});
  auto db = s.db();
  // epicerie is marked active directly, bypassing activer, so its dependencies and migrations are
  // both missing.
  db.executer("INSERT INTO modules_actifs (nom, actif) VALUES ('epicerie', 1)");
  db.commit();
  migrer_actifs(s.app(), db);
  EXPECT_TRUE(est_actif(db, "articles"));
  EXPECT_TRUE(est_actif(db, "contacts"));
  EXPECT_EQ(db.valeur("SELECT count(*) FROM t_epicerie"), 0);
  // migrer_actifs activates the missing dependencies and runs every migration but emits no
  // activation events.
  EXPECT_TRUE(banc.activations.empty());  // aucun événement ici
}

TEST(GardeEtMenus, AccesPermissionsEtTri) {
  Banc banc;
  ServeurTest s({.modules = banc.modules()});
  auto db = s.db();
  auto caisse = s.navigateur();
  auto admin = s.navigateur();
  s.connecter(admin, s.admin_id());
  // Routes of a module that was never activated answer 404 even for the administrator.
  EXPECT_EQ(admin.get("/epicerie/caisse").statut, 404);  // jamais activé

  for (auto nom : {"epicerie", "crm", "hotel"}) activer(s.app(), db, nom);
  // A role with no permissions at all.
  db.executer("INSERT INTO roles (code, libelle) VALUES ('sans', 'Sans droit')");
  db.commit();
  auto sans = s.navigateur();
  s.connecter(sans, s.creer_utilisateur("sans", "sans"));
  s.connecter(caisse, s.creer_utilisateur("caisse", "caissier"));

  // The outcome depends on the caller: logged in without the permission gives 403, anonymous is
  // redirected with 302, and the caissier gets 200.
  EXPECT_EQ(sans.get("/epicerie/caisse").statut, 403);
  EXPECT_EQ(s.navigateur().get("/epicerie/caisse").statut, 302);  // anonyme : vers la connexion
  auto page = caisse.get("/epicerie/caisse");
  EXPECT_EQ(page.statut, 200);

  // A bare request is built without going through the server so that modules_menu can be called
  // with chosen roles and permissions.
  Requete rq(s.app(), RequeteBrute{});
  rq.utilisateur = json{{"role", "caissier"}};
  rq.permissions = {"epicerie.acces"};
  auto menu = modules_menu(rq);
  ASSERT_EQ(menu.size(), 1u);
  // With only epicerie.acces the caissier sees one module, and inside it only Caisse, because
  // Réceptions needs epicerie.receptionner.
  EXPECT_EQ(menu[0]["menu"].size(), 1u);  // « Réceptions » masqué sans epicerie.receptionner
  rq.utilisateur = json{{"role", "admin"}};
  std::vector<std::string> titres;
  for (const auto& m : modules_menu(rq)) titres.push_back(m["titre"]);
  // The administrator sees all three active modules, listed by title.
  EXPECT_EQ(titres, (std::vector<std::string>{"CRM", "Épicerie", "Hôtel"}));
  EXPECT_NE(admin.get("/crm/").corps.find("<div class=\"entete-module\">"), std::string::npos);
  EXPECT_EQ(admin.get("/hotel/").corps.find("<div class=\"entete-module\">"), std::string::npos);
  rq.utilisateur.reset();
  // With no user on the request the menu is empty.
  EXPECT_TRUE(modules_menu(rq).empty());
}

TEST(Evenements, ModulesInactifsIgnoresEtErreurQuiArrete) {
  Banc banc;
  ServeurTest s({.modules = banc.modules()});
  auto& bus = s.app().bus();
  std::vector<std::string> appels;
  bus.ecouter("essai.fait", "crm", [&](Connexion&, const json&) { appels.push_back("crm"); return json(1); });
  bus.ecouter("essai.fait", "hotel", [&](Connexion&, const json&) -> json { appels.push_back("hotel"); throw std::runtime_error("refus"); });
  bus.ecouter("essai.fait", "", [&](Connexion&, const json&) { appels.push_back("noyau"); return json(3); });
  bus.ecouter("essai.service", "crm", [](Connexion&, const json& c) { return c["x"]; });
  auto db = s.db();
  EXPECT_FALSE(bus.disponible(db, "essai.service"));
  EXPECT_TRUE(bus.emettre(db, "essai.service", {{"x", 1}}).empty());
  EXPECT_TRUE(bus.emettre(db, "personne.ecoute", {}).empty());
  // Listeners of inactive modules are skipped, while the core listener (empty module name) always
  // runs, so only its value 3 comes back.
  EXPECT_EQ(bus.emettre(db, "essai.fait", {}), (std::vector<json>{3}));  // crm et hotel inactifs

  activer(s.app(), db, "crm");
  activer(s.app(), db, "hotel");
  // A service counts as available only once a module that listens to it is active.
  EXPECT_TRUE(bus.disponible(db, "essai.service"));
  EXPECT_EQ(bus.emettre(db, "essai.service", {{"x", 7}}), (std::vector<json>{7}));
  appels.clear();
  EXPECT_THROW(bus.emettre(db, "essai.fait", {}), std::runtime_error);
  // An exception from one listener propagates out of emettre and stops the remaining ones, so the
  // core listener registered after hotel is never reached.
  EXPECT_EQ(appels, (std::vector<std::string>{"crm", "hotel"}));  // le noyau n'est pas appelé
  // The declared list reports the core listener as "noyau", in registration order.
  EXPECT_EQ(bus.evenements_declares()["essai.fait"], (std::vector<std::string>{"crm", "hotel", "noyau"}));
}

}  // namespace
}  // namespace suite
