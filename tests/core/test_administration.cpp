// Écrans d'administration : société, utilisateurs, rôles et modules, à travers le vrai serveur.
#include <gtest/gtest.h>

#include "app/core/securite.hpp"
#include "outils/serveur_test.hpp"

namespace suite {
namespace {

using test::Navigateur;
using test::Page;
using test::ServeurTest;

// Opens a database handle through the test server and runs a possibly multi-statement script to
// set up rows before requests.
void executer(ServeurTest& s, const std::string& sql) {
  auto db = s.db();
  db.executer_script(sql);
}

// A non-admin user can read the company page but not change it, and each admin screen answers 403.
// The apostrophe appears HTML-escaped as &apos; in the page.
TEST(Administration, UnUtilisateurOrdinaireLitLaSocieteSansLaModifier) {
  ServeurTest s;
  executer(s, "INSERT INTO roles (code, libelle) VALUES ('vendeur', 'Vendeur')");
  auto nav = s.navigateur();
  s.connecter(nav, s.creer_utilisateur("vendeur", "vendeur"));
  auto p = nav.get("/societe");
  EXPECT_EQ(p.statut, 200);
  EXPECT_TRUE(p.contient("Société d&apos;essai"));
  // The refusal is a redirect, so suivre loads the next page to read its flash message. The
  // database check below proves nothing was written.
  p = nav.post("/societe", {{"raison_sociale", "Piratée"}});
  EXPECT_TRUE(nav.suivre(p).contient("Seul un administrateur peut modifier la fiche société."));
  EXPECT_EQ(s.db().valeur("SELECT raison_sociale FROM societe"), "Société d'essai");
  for (auto cible : {"/utilisateurs", "/utilisateurs/nouveau", "/roles", "/roles/nouveau", "/modules"})
    EXPECT_EQ(nav.get(cible).statut, 403) << cible;
}

// A blank name is refused. Saved values are trimmed, so " Hôtel Ravinala " is stored as "Hôtel
// Ravinala", and exactly one audit row is written.
TEST(Administration, FicheSocieteEnregistreeEtRaisonSocialeObligatoire) {
  ServeurTest s;
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  nav.get("/societe");
  auto p = nav.post("/societe", {{"raison_sociale", " "}});
  EXPECT_TRUE(p.contient("La raison sociale est obligatoire."));
  p = nav.post("/societe", {{"raison_sociale", " Hôtel Ravinala "}, {"ville", " Toamasina "}, {"assujetti_tva", "1"}});
  EXPECT_TRUE(nav.suivre(p).contient("Fiche société enregistrée."));
  EXPECT_EQ(s.db().ligne("SELECT raison_sociale, ville, assujetti_tva FROM societe"),
            (json{{"raison_sociale", "Hôtel Ravinala"}, {"ville", "Toamasina"}, {"assujetti_tva", 1}}));
  EXPECT_EQ(s.db().valeur("SELECT count(*) FROM journal_audit WHERE action = 'modif_societe'"), 1);
}

// The first form keeps the admin role but omits actif, which would deactivate; the second keeps
// actif but changes the role to comptable. Both are refused and the row stays admin and active.
TEST(Administration, PersonneNeSeRetireSesDroitsAdministrateur) {
  ServeurTest s;
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  executer(s, "INSERT INTO roles (code, libelle) VALUES ('comptable', 'Comptable')");
  const auto moi = "/utilisateurs/" + s.admin_id();
  nav.get(moi);
  for (const auto& champs : {test::Formulaire{{"nom_complet", "Moi"}, {"role", "admin"}},
                             test::Formulaire{{"nom_complet", "Moi"}, {"role", "comptable"}, {"actif", "1"}}}) {
    auto p = nav.post(moi, champs);
    EXPECT_TRUE(p.contient("Vous ne pouvez pas retirer vos propres droits administrateur."));
  }
  EXPECT_EQ(s.db().ligne("SELECT role, actif FROM utilisateurs WHERE id = ?", {s.admin_id()}),
            (json{{"role", "admin"}, {"actif", 1}}));

  // For another user the same form is accepted. The missing actif field is stored as 0, which
  // shows an absent checkbox means inactive.
  auto autre = s.creer_utilisateur("autre_admin");
  nav.post("/utilisateurs/" + autre, {{"nom_complet", "Autre"}, {"role", "comptable"}});
  EXPECT_EQ(s.db().ligne("SELECT role, actif FROM utilisateurs WHERE id = ?", {autre}),
            (json{{"role", "comptable"}, {"actif", 0}}));
}

// Covers creation with a trimmed identifier, a duplicate identifier, and several errors reported
// in one response. It then edits the user: a 7-character password is refused, and an empty
// password keeps the stored hash unchanged.
TEST(Administration, CreationEtModificationDUtilisateurs) {
  ServeurTest s;
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  nav.get("/utilisateurs/nouveau");
  const test::Formulaire nouveau = {{"identifiant", " rabe "}, {"nom_complet", "Rabe"}, {"role", "admin"},
                                    {"mdp", "huitcars"}, {"actif", "1"}};
  EXPECT_TRUE(nav.suivre(nav.post("/utilisateurs/nouveau", nouveau)).contient("Utilisateur enregistré."));
  auto p = nav.post("/utilisateurs/nouveau", nouveau);
  EXPECT_TRUE(p.contient("Cet identifiant existe déjà."));
  p = nav.post("/utilisateurs/nouveau", {{"identifiant", ""}, {"nom_complet", ""}, {"role", "inconnu"}, {"mdp", "court"}});
  for (auto message : {"Rôle invalide.", "Indiquez le nom complet.", "Indiquez un identifiant.",
                       "Le mot de passe doit contenir au moins 8 caractères."})
    EXPECT_TRUE(p.contient(message)) << message;

  auto db = s.db();
  auto rabe = db.ligne("SELECT id, mot_de_passe FROM utilisateurs WHERE identifiant = 'rabe'");
  ASSERT_TRUE(rabe);
  const auto fiche = "/utilisateurs/" + (*rabe)["id"].get<std::string>();
  nav.get(fiche);
  EXPECT_TRUE(nav.post(fiche, {{"nom_complet", "Rabe N."}, {"role", "admin"}, {"mdp", "7lettre"}, {"actif", "1"}}).contient("Le mot de passe doit contenir au moins 8 caractères."));
  nav.post(fiche, {{"nom_complet", "Rabe N."}, {"role", "admin"}, {"mdp", ""}, {"actif", "1"}});
  EXPECT_EQ(db.ligne("SELECT nom_complet, mot_de_passe FROM utilisateurs WHERE identifiant = 'rabe'"),
            (json{{"nom_complet", "Rabe N."}, {"mot_de_passe", (*rabe)["mot_de_passe"]}}));
  // Exactly two audit rows exist, in this order: the refused attempts wrote none.
  EXPECT_EQ(db.valeur("SELECT group_concat(action || ':' || detail) FROM journal_audit"),
            "creation_utilisateur:rabe,modif_utilisateur:rabe");
  EXPECT_TRUE(nav.suivre(nav.get("/utilisateurs/inconnu")).contient("Utilisateur introuvable."));
}

// " Serveur_1 " is trimmed and lowercased to "serveur_1". The refused codes are one character, an
// accented letter, "__" (refused although both characters are allowed), a space, and 31
// characters. The admin role page redirects with a message instead of opening.
TEST(Administration, CodesDeRoleNormalisesOuRefuses) {
  ServeurTest s;
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  nav.get("/roles/nouveau");
  EXPECT_TRUE(nav.suivre(nav.post("/roles/nouveau", {{"code", " Serveur_1 "}, {"libelle", "Serveur"}})).contient("Rôle « Serveur » enregistré."));
  EXPECT_EQ(s.db().valeur("SELECT code FROM roles WHERE libelle = 'Serveur'"), "serveur_1");
  const std::string refus = "Le code doit contenir 2 à 30 lettres minuscules, chiffres ou _ (ex. serveur).";
  for (const std::string code : {"a", "café", "__", "un code", "x234567890123456789012345678901"})
    EXPECT_TRUE(nav.post("/roles/nouveau", {{"code", code}, {"libelle", "X"}}).contient(refus)) << code;
  EXPECT_TRUE(nav.post("/roles/nouveau", {{"code", "serveur_1"}, {"libelle", "Bis"}}).contient("Le rôle serveur_1 existe déjà."));
  EXPECT_TRUE(nav.post("/roles/nouveau", {{"code", "ok"}, {"libelle", ""}}).contient("Indiquez un libellé."));
  EXPECT_TRUE(nav.suivre(nav.get("/roles/admin")).contient("Le rôle administrateur a tous les droits : il ne se modifie pas."));
}

// Saving a role only replaces permissions of active modules. After activating sav, the unchecked
// sav.acces is removed, the unknown "inconnue.x" is ignored, and restauration.servir stays.
// Checking sav.acces again brings the count to 2, and each save logs one modif_role.
TEST(Administration, PermissionsDesModulesInactifsConservees) {
  ServeurTest s;
  executer(s, "INSERT INTO roles (code, libelle) VALUES ('serveur', 'Serveur');"
              "INSERT INTO role_permissions VALUES ('serveur', 'restauration.servir'), ('serveur', 'sav.acces');");
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  auto db = s.db();
  activer(s.app(), db, "sav");
  nav.get("/roles/serveur");
  // sav.acces n'est pas cochée : elle part ; la permission du module absent reste.
  nav.post("/roles/serveur", {{"libelle", "Serveur"}, {"permission", "inconnue.x"}});
  EXPECT_EQ(db.valeur("SELECT group_concat(permission) FROM role_permissions WHERE role = 'serveur'"),
            "restauration.servir");
  nav.post("/roles/serveur", {{"libelle", "Serveur"}, {"permission", "sav.acces"}});
  EXPECT_EQ(db.valeur("SELECT count(*) FROM role_permissions WHERE role = 'serveur'"), 2);
  EXPECT_EQ(db.valeur("SELECT group_concat(action) FROM journal_audit"), "modif_role,modif_role");
}

// A role still held by a user cannot be deleted. Once the user is moved to admin, deletion
// succeeds and also removes the role's permission rows.
TEST(Administration, RoleDetenuNonSupprimable) {
  ServeurTest s;
  executer(s, "INSERT INTO roles (code, libelle) VALUES ('serveur', 'Serveur');"
              "INSERT INTO role_permissions VALUES ('serveur', 'sav.acces');");
  auto uid = s.creer_utilisateur("rabe", "serveur");
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  nav.get("/roles/serveur");
  auto p = nav.post("/roles/serveur", {{"action", "supprimer"}, {"libelle", "Serveur"}});
  EXPECT_TRUE(nav.suivre(p).contient("Des utilisateurs ont ce rôle : attribuez-leur-en un autre d&apos;abord."));
  executer(s, "UPDATE utilisateurs SET role = 'admin' WHERE id = '" + uid + "'");
  p = nav.post("/roles/serveur", {{"action", "supprimer"}});
  EXPECT_TRUE(nav.suivre(p).contient("Rôle « Serveur » supprimé."));
  EXPECT_EQ(s.db().valeur("SELECT count(*) FROM role_permissions"), 0);
}

// Builds three fake installed modules in which epicerie depends on articles and contacts.
ModulesInstalles trois_modules() {
  auto m = [](std::string nom, std::string titre, std::vector<std::string> depend = {}) {
    return Module{.manifeste = {.nom = nom, .titre = titre, .version = "1", .icone = "package",
                                .couleur = "#000000", .description = titre, .depend = depend}};
  };
  ModulesInstalles installes;
  installes.emplace("articles", m("articles", "Articles"));
  installes.emplace("contacts", m("contacts", "Contacts"));
  installes.emplace("epicerie", m("epicerie", "Épicerie", {"articles", "contacts"}));
  return installes;
}

// With retour=accueil, activating epicerie from the home page redirects to "/" and also activates
// its two dependencies, which are listed in the flash and the audit detail. Deactivating articles
// is refused while epicerie needs it and writes no audit row.
TEST(Administration, ActivationDepuisLAccueilEtDesactivationRefusee) {
  ServeurTest s({.modules = trois_modules()});
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  nav.get("/");
  auto p = nav.post("/modules", {{"nom", "epicerie"}, {"action", "activer"}, {"retour", "accueil"}});
  EXPECT_EQ(p.location(), "/");
  EXPECT_TRUE(nav.get("/").contient("Module « Épicerie » activé, avec Articles, Contacts dont il a besoin."));
  EXPECT_EQ(s.db().valeur("SELECT detail FROM journal_audit WHERE action = 'activation_module'"),
            "epicerie (+ Articles, Contacts)");

  p = nav.post("/modules", {{"nom", "articles"}, {"action", "desactiver"}});
  EXPECT_EQ(p.location(), "/modules");
  EXPECT_TRUE(nav.get("/modules").contient("Désactivez d&apos;abord « Épicerie » qui en dépend."));
  EXPECT_EQ(s.db().valeur("SELECT count(*) FROM journal_audit WHERE action = 'desactivation_module'"), 0);

  nav.post("/modules", {{"nom", "epicerie"}, {"action", "desactiver"}});
  EXPECT_TRUE(nav.get("/modules").contient("Module « Épicerie » désactivé. Ses données sont conservées."));
  // An unknown module name adds no row, so the count stays at 3.
  nav.post("/modules", {{"nom", "inconnu"}, {"action", "activer"}});
  EXPECT_EQ(s.db().valeur("SELECT count(*) FROM modules_actifs"), 3);
}

}  // namespace
}  // namespace suite
